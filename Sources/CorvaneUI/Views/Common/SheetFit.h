#pragma once

class QWidget;

namespace corvane::ui::SheetFit {

// Keeps a sheet or question at least as tall as its content needs at the width it has, so that
// a wrapped text shows every line at any length. Qt sizes a window for its content's preferred
// width and never asks how tall a wrapped text is at the width the window really gets (a fixed
// width, a screen too narrow), which cuts the first and last lines. Follows the content as it
// changes; the window's own layout stays in charge of everything else.
void follow(QWidget &window);

} // namespace corvane::ui::SheetFit
