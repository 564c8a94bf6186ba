#pragma once

#include "model/ThemeColor.h"

#include <QFont>

namespace corvane::ui {

// How a terminal looks, for the views drawn around it.
struct TerminalAppearance {
    ThemeColor background;
    ThemeColor foreground;
    QFont font;

    // Relative luminance (Rec. 709 weights) of the background below one half.
    bool isDark() const;
    // The foreground blended 0.45 of the way towards white on a dark background, towards black
    // on a light one.
    ThemeColor emphasisedForeground() const;
};

} // namespace corvane::ui
