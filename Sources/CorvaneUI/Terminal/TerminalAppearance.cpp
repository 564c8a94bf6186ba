/*
 * Scales the background's channels from 0-255 to 0-1 and weighs them to decide whether emphasised
 * text moves towards white or black.
 */
#include "CorvaneUI/Terminal/TerminalAppearance.h"

namespace corvane::ui {

bool TerminalAppearance::isDark() const {
    const double luminance = 0.2126 * background.red / 255.0 + 0.7152 * background.green / 255.0 +
                             0.0722 * background.blue / 255.0;
    return luminance < 0.5;
}

ThemeColor TerminalAppearance::emphasisedForeground() const {
    return foreground.blended(0.45, isDark() ? ThemeColor::white : ThemeColor::black);
}

} // namespace corvane::ui
