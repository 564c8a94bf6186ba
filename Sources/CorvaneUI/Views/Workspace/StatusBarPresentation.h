#pragma once

#include "CorvaneUI/Views/Sidebar/MachineGitSegment.h"

#include "model/GitStatus.h"
#include "model/SessionSummary.h"

#include <optional>
#include <string>

namespace corvane::ui {

// What the status bar under the session in front shows, left to right; empty texts are absent.
struct StatusBarItems {
    std::string folder;
    std::string folderHelp;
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

// The git item: for a session on another computer (`computer` names it) the machine segment;
// for one here the live state of its folder, nothing while none is known.
MachineGitSegment git(const SessionSummary &session, const std::optional<std::string> &computer,
                      const std::optional<GitKeptReading> &kept,
                      const std::optional<GitObservation> &observation, Date now);

} // namespace StatusBarPresentation

} // namespace corvane::ui
