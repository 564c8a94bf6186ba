#pragma once

class QFrame;

namespace corvane::ui {

// The line drawn across a view between two of its parts (under a row, over a footer), in the
// palette's mid colour.
QFrame *horizontalDivider();

} // namespace corvane::ui
