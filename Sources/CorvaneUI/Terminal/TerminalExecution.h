#pragma once

#include <functional>
#include <string>

namespace corvane::ui {

// The input side of an execution as the terminal connection drives it. Each call answers on the
// main thread through `done` once the execution took it; the connection waits for that before
// its next call, so input, resizes and leaving the history arrive in order.
class TerminalExecution {
public:
    virtual ~TerminalExecution() = default;
    virtual void send(std::string bytes, std::function<void()> done) = 0;
    virtual void resize(int columns, int rows, std::function<void()> done) = 0;
    virtual void leaveHistory(std::function<void()> done) = 0;
};

} // namespace corvane::ui
