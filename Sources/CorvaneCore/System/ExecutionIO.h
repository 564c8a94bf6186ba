#pragma once

#include "CorvaneCore/System/OutputBuffer.h"
#include "model/Bytes.h"

#include <functional>
#include <optional>
#include <utility>

namespace corvane::core {

// The terminal side of a running execution, as a terminal view sees it: its output, the bytes
// the user types, the view's size, and the history that a tmux server may keep for it.
class ExecutionIO {
public:
    virtual ~ExecutionIO() = default;

    // The execution's terminal output in order; it ends when the output has ended for good. One
    // consumer.
    virtual OutputStream &output() = 0;
    // Bytes the user typed or pasted, for the program's input.
    virtual void send(Bytes bytes) = 0;
    // The view's size in character cells.
    virtual void resize(int columns, int rows) = 0;
    // The size the program was last given, columns first; absent when unknown.
    virtual std::optional<std::pair<int, int>> size() const { return std::nullopt; }

    // Whether the scrollback lives in a tmux server; only then do the three below reach it.
    virtual bool historyIsHosted() const { return false; }
    // Positive lines scroll back into the history, negative towards the present.
    virtual void scrollHistory(int lines) { (void)lines; }
    // Leaves the history view for the live screen.
    virtual void leaveHistory() {}
    // Whether the program in the terminal has mouse tracking on; absent when unknown.
    virtual std::optional<bool> programTracksMouse() { return std::nullopt; }
};

// The three actions that reach the tmux server holding an execution's history. Each blocks until
// the server has answered.
struct HistoryControl {
    std::function<void(int lines)> scroll;
    std::function<void()> leave;
    std::function<std::optional<bool>()> tracksMouse;
};

} // namespace corvane::core
