#pragma once

#include <chrono>
#include <functional>
#include <thread>

namespace corvane::testing {

// Waits for work on another thread or in another process to get somewhere: true once the
// condition holds, false when it still does not at the deadline; it looks again after each
// pause. The deadline is generous because only a failing test waits it out.
inline bool eventually(const std::function<bool()> &condition,
                       std::chrono::milliseconds limit = std::chrono::seconds(30),
                       std::chrono::milliseconds pause = std::chrono::milliseconds(10)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(pause);
    }
    return true;
}

} // namespace corvane::testing
