/*
 * Holds a flag that goes from false to true once, and a queue of actions that this change runs and
 * empties.
 */
#include "CorvaneUI/App/IndexStatus.h"

namespace corvane::ui {

IndexStatus::IndexStatus(bool hasSettled, QObject *parent)
    : ObservableObject(parent), hasSettled_(hasSettled) {}

void IndexStatus::whenSettled(std::function<void()> action) {
    if (!hasSettled())
        waiting_.push_back(std::move(action));
}

void IndexStatus::settled() {
    if (hasSettled_)
        return;
    assign(hasSettled_, true, &IndexStatus::hasSettledChanged);
    // Moved out before the loop, so an action that calls back into this object cannot alter the
    // list being walked.
    const auto actions = std::move(waiting_);
    waiting_.clear();
    for (const auto &action : actions)
        action();
}

} // namespace corvane::ui
