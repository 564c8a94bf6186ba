#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>

namespace corvane::core {

// Where the answer to one console request goes: filled at most once, from any thread, by the
// phone console's answer or by the end of the wait; the first fill decides.
class AnswerSlot {
public:
    // Only the first fill counts; nothing means no answer.
    void fill(std::optional<std::string> answer);

    // The answer, waiting at most `budget` on a clock that counts a suspended computer; nothing
    // when the budget ran out first (the slot is then filled with nothing, so that a later
    // answer is dropped) or a stop was requested.
    std::optional<std::string> wait(std::chrono::nanoseconds budget, std::stop_token stop = {});

private:
    std::mutex lock_;
    std::condition_variable_any changed_;
    bool done_ = false;
    std::optional<std::string> answer_;
};

} // namespace corvane::core
