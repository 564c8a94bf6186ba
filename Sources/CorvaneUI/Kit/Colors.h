#pragma once

#include <QColor>
#include <QPalette>

namespace corvane::ui::Colors {

// Colours come from the palette of the running desktop, so that light and dark themes both hold.
bool isDark(const QPalette &palette);
QColor accent(const QPalette &palette);
QColor secondaryText(const QPalette &palette);
// Fainter still: hints beside a control, edges that only mark a border, the faintest grounds.
QColor tertiaryText(const QPalette &palette);
QColor quaternaryText(const QPalette &palette);
QColor separator(const QPalette &palette);
// A colour for states that wait for the person (a permission or an answer).
QColor attention(const QPalette &palette);

} // namespace corvane::ui::Colors
