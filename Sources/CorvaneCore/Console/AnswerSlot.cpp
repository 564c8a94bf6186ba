#include "CorvaneCore/Console/AnswerSlot.h"

#include "model/OutputPace.h"

namespace corvane::core {

namespace {

// A wait never lasts longer than this before the budget is checked again on the clock that
// counts a suspended computer.
constexpr std::chrono::seconds longestWait{1};

} // namespace

void AnswerSlot::fill(std::optional<std::string> answer) {
    {
        std::lock_guard guard(lock_);
        if (done_)
            return;
        done_ = true;
        answer_ = std::move(answer);
    }
    changed_.notify_all();
}

std::optional<std::string> AnswerSlot::wait(std::chrono::nanoseconds budget, std::stop_token stop) {
    const auto end = ContinuousClock::now() + budget;
    std::unique_lock guard(lock_);
    while (!done_) {
        const auto remaining = end - ContinuousClock::now();
        if (remaining <= std::chrono::nanoseconds::zero() || stop.stop_requested()) {
            done_ = true;
            break;
        }
        changed_.wait_for(guard, stop, std::min<std::chrono::nanoseconds>(remaining, longestWait),
                          [this] { return done_; });
    }
    return answer_;
}

} // namespace corvane::core
