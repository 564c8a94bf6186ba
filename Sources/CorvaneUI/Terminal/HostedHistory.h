#pragma once

#include <functional>
#include <optional>

namespace corvane::ui {

// What the terminal host asks of a tmux that holds an execution's history. Each call answers on
// the main thread through its callback once the server has answered; the calls themselves
// return at once.
class HostedHistory {
public:
    virtual ~HostedHistory() = default;
    virtual void programTracksMouse(std::function<void(std::optional<bool>)> answer) = 0;
    virtual void scrollHistory(int lines, std::function<void()> done) = 0;
    // Leaves the history for the live screen at once, however far up it was.
    virtual void leaveHistory(std::function<void()> done) = 0;
};

} // namespace corvane::ui
