#pragma once

#include "model/ThemeColor.h"

#include <QColor>

namespace corvane::ui {

// A theme's sRGB colour as the widgets paint it.
inline QColor colorOf(const ThemeColor &color) {
    return QColor(color.red, color.green, color.blue);
}

} // namespace corvane::ui
