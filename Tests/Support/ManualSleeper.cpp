/*
 * Parks coroutines until advance() moves the clock and wakes those that are due. Moving the shared
 * clock directly wakes none of them.
 */
#include "Support/ManualSleeper.h"

#include <algorithm>

namespace corvane::ui {

QCoro::Task<bool> ManualSleeper::sleep(Duration duration, const Token &given) {
    // Copied because the caller's reference may not outlive the suspension.
    const Token token = given;
    if (!token.alive())
        co_return false;
    Park wakeUp;
    waiting_.push_back({clock_.now() + std::chrono::duration_cast<Date::duration>(duration),
                        nextOrder_++, wakeUp, token});
    // Lets the sleep finish as soon as its token ends, without the clock moving; its entry stays
    // counted until the next wakeDue().
    const auto watcher = token.onEnd([wakeUp] { wakeUp.wake(); });
    co_await wakeUp;
    token.forget(watcher);
    co_return token.alive();
}

void ManualSleeper::advance(Duration by) {
    clock_.advance(by);
    wakeDue();
}

void ManualSleeper::wakeDue() {
    const Date now = clock_.now();
    std::vector<Waiting> due;
    // A sleep whose token ended is over, whatever its deadline: it wakes with the due ones.
    std::erase_if(waiting_, [&](Waiting &waiting) {
        if (waiting.deadline > now && waiting.token.alive())
            return false;
        due.push_back(waiting);
        return true;
    });
    std::stable_sort(due.begin(), due.end(), [](const Waiting &a, const Waiting &b) {
        // Deadlines 7, 3 and 3 wake as the two 3s in the order they began, then 7.
        return a.deadline != b.deadline ? a.deadline < b.deadline : a.order < b.order;
    });
    for (const Waiting &waiting : due)
        waiting.park.wake();
}

} // namespace corvane::ui
