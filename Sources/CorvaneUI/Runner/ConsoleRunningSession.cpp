/*
 * Shapes one run for the phone console and answers which bridge or entry stands for it. `make`
 * settles `isRegistered` once, while `bridge` and `entry` work from the stored fields at each
 * call.
 */
#include "CorvaneUI/Runner/ConsoleRunningSession.h"

namespace corvane::ui {

ConsoleRunningSession
ConsoleRunningSession::make(SessionKey key, std::optional<std::string> remoteControlName,
                            std::string displayName, std::optional<ReportedActivity> activity,
                            Date launchedAt, std::unordered_set<std::string> bridges, bool isLive,
                            std::optional<std::string> rejoining, bool isCorvanes,
                            std::optional<bool> isRegistered) {
    // Must come before the moves below, which may empty `bridges`. A value given by the caller
    // wins, even false with a bridge present; without one, a single bridge and no activity gives
    // true.
    const bool registered = isRegistered.value_or(!bridges.empty() || activity.has_value());
    return ConsoleRunningSession{std::move(key),
                                 std::move(remoteControlName),
                                 std::move(displayName),
                                 std::move(activity),
                                 launchedAt,
                                 std::move(bridges),
                                 std::move(rejoining),
                                 isLive,
                                 isCorvanes,
                                 registered};
}

std::optional<std::string> ConsoleRunningSession::bridge() const {
    if (bridges.size() != 1)
        return std::nullopt;
    return *bridges.begin();
}

// A single bridge wins over `rejoining`. With none or several, `bridge()` is empty and the
// rejoined entry, if there is one, is the answer.
std::optional<std::string> ConsoleRunningSession::entry() const {
    if (auto single = bridge())
        return single;
    return rejoining;
}

} // namespace corvane::ui
