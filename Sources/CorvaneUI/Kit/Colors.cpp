/*
 * Derives the interface's colours from the palette passed in: the fainter text shades and the
 * separator are the window text colour at a lower alpha, so they follow the theme, while attention
 * picks one of two fixed colours through isDark.
 */
#include "CorvaneUI/Kit/Colors.h"

namespace corvane::ui {

bool Colors::isDark(const QPalette &palette) {
    // A lightness of exactly 0.5 counts as light.
    return palette.color(QPalette::Window).lightnessF() < 0.5;
}

QColor Colors::accent(const QPalette &palette) {
    return palette.color(QPalette::Highlight);
}

QColor Colors::secondaryText(const QPalette &palette) {
    QColor text = palette.color(QPalette::WindowText);
    text.setAlphaF(0.6f);
    return text;
}

QColor Colors::tertiaryText(const QPalette &palette) {
    QColor text = palette.color(QPalette::WindowText);
    text.setAlphaF(0.42f);
    return text;
}

QColor Colors::quaternaryText(const QPalette &palette) {
    QColor text = palette.color(QPalette::WindowText);
    text.setAlphaF(0.1f);
    return text;
}

QColor Colors::separator(const QPalette &palette) {
    QColor text = palette.color(QPalette::WindowText);
    text.setAlphaF(0.15f);
    return text;
}

QColor Colors::attention(const QPalette &palette) {
    return isDark(palette) ? QColor(0xFF, 0xB3, 0x40) : QColor(0xC2, 0x6A, 0x00);
}

} // namespace corvane::ui
