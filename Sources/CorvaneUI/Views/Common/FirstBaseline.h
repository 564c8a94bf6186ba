#pragma once

#include <optional>

class QWidget;

namespace corvane::ui::FirstBaseline {

// Where a widget draws the baseline of its first line of text, in its own coordinates at the
// size it has: the top-most text any of its parts draws, children included, whatever style
// draws it. None when it draws no text. Qt's layouts align boxes, never text; this is what a row
// whose label and control must stand on one line is aligned by.
std::optional<int> of(QWidget &widget);

} // namespace corvane::ui::FirstBaseline
