#include "model/ListTier.h"

#include "model/DateHashing.h"
#include "model/Hashing.h"

#include <algorithm>
#include <functional>
#include <set>

namespace corvane {

namespace {

// The start of the calendar day a moment falls in. A calendar fails only for moments far
// outside any date a prompt carries; such a moment then stands for its own day.
Date dayOf(Date moment, const Calendar &calendar) {
    return calendar.startOfDay(moment).value_or(moment);
}

} // namespace

WorkingDays::WorkingDays(std::vector<Date> promptTimes, const Calendar &calendar) {
    std::sort(promptTimes.begin(), promptTimes.end(), std::greater<>());
    std::set<Date> seen;
    for (Date moment : promptTimes) {
        Date start = dayOf(moment, calendar);
        if (seen.insert(start).second)
            starts_.push_back(start);
    }
}

std::optional<Date> WorkingDays::start(int ofNewest) const {
    if (ofNewest < 1 || static_cast<std::size_t>(ofNewest) > starts_.size())
        return std::nullopt;
    return starts_[static_cast<std::size_t>(ofNewest) - 1];
}

namespace ListTierRule {

ListTier tier(const SessionSummary &summary, const std::optional<ThreadActivity> &activity,
              const WorkingDays &days, bool isLive, const Calendar &calendar) {
    if (isLive || summary.isPinned())
        return ListTier::current;

    // Too few working days yet to call anything old.
    auto recentStart = days.start(recentWorkingDays);
    if (!recentStart)
        return ListTier::current;

    Date last = activity ? activity->lastPromptAt : summary.lastActivityAt();
    Date lastDay = dayOf(last, calendar);
    if (lastDay >= *recentStart)
        return ListTier::current;
    if (!activity || !activity->wasReturnedTo)
        return ListTier::earlier;

    auto returnedStart = days.start(returnedWorkingDays);
    if (!returnedStart || lastDay >= *returnedStart)
        return ListTier::current;
    return ListTier::earlier;
}

} // namespace ListTierRule

} // namespace corvane

std::size_t std::hash<corvane::ThreadActivity>::operator()(
    const corvane::ThreadActivity &activity) const noexcept {
    std::size_t seed = 0;
    corvane::hashDate(seed, activity.lastPromptAt);
    corvane::hashCombine(seed, activity.wasReturnedTo);
    return seed;
}

std::size_t
std::hash<corvane::ListActivity>::operator()(const corvane::ListActivity &activity) const noexcept {
    // Entries are summed so that the map's order does not matter.
    std::size_t threads = 0;
    for (const auto &[thread, entry] : activity.threads) {
        threads += corvane::hashValues(thread, entry);
    }
    std::size_t seed = corvane::hashValues(activity.threads.size(), threads);
    corvane::hashCombine(seed, activity.promptTimes.size());
    for (auto moment : activity.promptTimes)
        corvane::hashDate(seed, moment);
    return seed;
}

std::size_t
std::hash<corvane::WorkingDays>::operator()(const corvane::WorkingDays &days) const noexcept {
    std::size_t seed = days.starts().size();
    for (auto start : days.starts())
        corvane::hashDate(seed, start);
    return seed;
}
