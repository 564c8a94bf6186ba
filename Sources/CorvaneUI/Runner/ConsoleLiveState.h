#pragma once

#include "CorvaneCore/Execution/LaunchGuard.h"
#include "model/ProviderSessionID.h"
#include "model/ReportedActivity.h"

#include <optional>
#include <string>
#include <unordered_set>

namespace corvane::ui {

// What the last survey saw of one phone-console execution.
struct ConsoleLiveState {
    std::unordered_set<core::LiveConversation> writing;
    std::optional<ReportedActivity> activity;
    std::unordered_set<std::string> bridges;

    bool hasBridge() const { return !bridges.empty(); }
    // The one agent session the console's process writes; none when it writes none or several.
    std::optional<ProviderSessionID> sessionID() const;

    bool operator==(const ConsoleLiveState &) const = default;
};

} // namespace corvane::ui
