#pragma once

#include "model/Date.h"
#include "model/ReportedActivity.h"
#include "model/SessionKey.h"

#include <optional>
#include <string>
#include <unordered_set>

namespace corvane::ui {

// One run of the session runner as the phone console sees it.
struct ConsoleRunningSession {
    SessionKey key;
    std::optional<std::string> remoteControlName{};
    std::string displayName{};
    std::optional<ReportedActivity> activity{};
    Date launchedAt{};
    std::unordered_set<std::string> bridges{};
    std::optional<std::string> rejoining{};
    bool isLive = false;
    // The application itself holds the run (not a view onto a pane of the person's own tmux).
    bool isCorvanes = false;
    // The run has been seen live.
    bool isRegistered = false;

    // `isRegistered` absent: seen live when it has a bridge or a reported activity.
    static ConsoleRunningSession make(SessionKey key, std::optional<std::string> remoteControlName,
                                      std::string displayName,
                                      std::optional<ReportedActivity> activity, Date launchedAt,
                                      std::unordered_set<std::string> bridges, bool isLive,
                                      std::optional<std::string> rejoining, bool isCorvanes,
                                      std::optional<bool> isRegistered = std::nullopt);

    bool hasBridge() const { return !bridges.empty(); }
    std::optional<std::string> bridge() const;
    bool rejoinsEntry() const { return rejoining.has_value(); }
    std::optional<std::string> entry() const;

    bool operator==(const ConsoleRunningSession &) const = default;
};

} // namespace corvane::ui
