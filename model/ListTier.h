#pragma once

#include "model/ActivityThread.h"
#include "model/Calendar.h"
#include "model/Date.h"
#include "model/SessionSummary.h"

#include <chrono>
#include <optional>
#include <unordered_map>
#include <vector>

namespace corvane {

// The prompt activity of one thread.
struct ThreadActivity {
    Date lastPromptAt;
    // Two consecutive prompts of the thread lie at least the return gap apart.
    bool wasReturnedTo = false;

    bool operator==(const ThreadActivity &) const = default;
};

// The prompt activity of the whole list, as the session store reports it.
struct ListActivity {
    std::unordered_map<ActivityThread, ThreadActivity> threads;
    // Every prompt of every thread, rounded down to buckets of the prompt bucket's width.
    std::vector<Date> promptTimes;

    static const ListActivity empty;

    bool operator==(const ListActivity &) const = default;
};

inline const ListActivity ListActivity::empty{};

// The user's working days: the calendar days on which at least one prompt was typed to any
// agent. Sessions age by these, so days away from the computer do not push work out of view.
class WorkingDays {
public:
    // `calendar` decides where each day starts; the tier rule must be given the same one.
    WorkingDays(std::vector<Date> promptTimes, const Calendar &calendar);

    // Each working day's start, newest first, no two equal.
    const std::vector<Date> &starts() const { return starts_; }
    // The start of the n-th newest working day, counting from 1.
    std::optional<Date> start(int ofNewest) const;

    bool operator==(const WorkingDays &) const = default;

private:
    std::vector<Date> starts_;
};

enum class ListTier { current, earlier };

// Which tier of the session list a row falls in: the sessions the user works with now, or the
// rest.
namespace ListTierRule {

// A last prompt on one of this many newest working days keeps a session current.
inline constexpr int recentWorkingDays = 7;
// A thread the user came back to stays current back to this many working days.
inline constexpr int returnedWorkingDays = 14;
// The least pause between two consecutive prompts of a thread for it to count as returned to.
inline constexpr std::chrono::seconds returnGap{14400};
// The width of the buckets the session store rounds prompt times down to.
inline constexpr std::chrono::seconds promptBucket{900};

// `activity` is the list's entry for the row's activity thread, absent when the thread has
// none; `calendar` must be the one `days` was built with.
ListTier tier(const SessionSummary &summary, const std::optional<ThreadActivity> &activity,
              const WorkingDays &days, bool isLive, const Calendar &calendar);

} // namespace ListTierRule

} // namespace corvane

template <> struct std::hash<corvane::ThreadActivity> {
    std::size_t operator()(const corvane::ThreadActivity &activity) const noexcept;
};

template <> struct std::hash<corvane::ListActivity> {
    std::size_t operator()(const corvane::ListActivity &activity) const noexcept;
};

template <> struct std::hash<corvane::WorkingDays> {
    std::size_t operator()(const corvane::WorkingDays &days) const noexcept;
};
