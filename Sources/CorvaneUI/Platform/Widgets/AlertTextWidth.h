#pragma once

class QMessageBox;

namespace corvane::ui {

// A message box's texts wrap at a column the box chooses from its buttons, which for a short
// title and two buttons is under 200 pixels: a paragraph then runs down many short lines. This
// gives the title and the explanation a readable line length (up to `lineWidth` pixels, or the
// text's own width when it is shorter) before the box is shown.
namespace AlertTextWidth {

inline constexpr int lineWidth = 420;

void fit(QMessageBox &box);

} // namespace AlertTextWidth

} // namespace corvane::ui
