/*
 * Holds ended executions by id until a claim takes them out, so one noted end is handed over at
 * most once; noting past the capacity drops the earliest launches, not the oldest arrivals.
 */
#include "CorvaneUI/Runner/PendingExits.h"

#include <algorithm>
#include <vector>

namespace corvane::ui {

void PendingExits::note(const Execution &execution) {
    exits_.insert_or_assign(execution.id(), execution);
    if (exits_.size() <= capacity)
        return;
    std::vector<Execution> byLaunch;
    byLaunch.reserve(exits_.size());
    for (const auto &[id, ended] : exits_)
        byLaunch.push_back(ended);
    // Latest launch first: with 33 ends held, the one launched earliest sorts last and is cut,
    // even if it has just arrived.
    std::stable_sort(byLaunch.begin(), byLaunch.end(), [](const Execution &a, const Execution &b) {
        return a.launchedAt() > b.launchedAt();
    });
    byLaunch.erase(byLaunch.begin() + capacity, byLaunch.end());
    exits_.clear();
    for (auto &kept : byLaunch)
        exits_.emplace(kept.id(), std::move(kept));
}

std::optional<Execution> PendingExits::claim(const ExecutionID &execution) {
    auto found = exits_.find(execution);
    if (found == exits_.end())
        return std::nullopt;
    Execution ended = std::move(found->second);
    exits_.erase(found);
    return ended;
}

} // namespace corvane::ui
