#pragma once

#include <functional>

class QWidget;

namespace corvane::ui {

// The workspace's request that a terminal take the keyboard. It runs on a later turn of the
// event loop, once the terminal has been placed in its window: a terminal still there and shown
// takes the keyboard unless it has it, and `handled` is called in every case (also when the
// terminal is gone), so the window drops its request.
namespace TerminalFocus {

void request(QWidget *terminal, std::function<void()> handled);

} // namespace TerminalFocus

} // namespace corvane::ui
