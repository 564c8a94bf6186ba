#pragma once

#include "model/SessionSummary.h"

#include <optional>
#include <string>

namespace corvane::ui {

// What the status bar under the session in front shows, left to right; empty texts are absent.
struct StatusBarItems {
    std::string folder;
    std::string folderHelp;
    std::string git;
    bool folderMissing = false;
    std::string runState;
    std::string agent;
    ProviderID provider = ProviderID::claudeCode;
    bool operator==(const StatusBarItems &) const = default;
};

namespace StatusBarPresentation {

// `running` is whether the session runs here now; absent when there is no runner.
StatusBarItems present(const SessionSummary &session, const std::string &home,
                       std::optional<bool> running);

std::string agentName(ProviderID provider);

} // namespace StatusBarPresentation

} // namespace corvane::ui
