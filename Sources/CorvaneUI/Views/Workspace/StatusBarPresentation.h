#pragma once

#include "CorvaneUI/Presentation/SessionPresentation.h"
#include "CorvaneUI/Views/Sidebar/MachineGitSegment.h"

#include "model/GitStatus.h"
#include "model/SessionSummary.h"

#include <optional>
#include <string>

namespace corvane::ui {

// The run state's label: whether the session runs, how it is doing, or that it is unknown.
struct StatusRunState {
    std::string title;
    std::string symbol;
    IndicatorColor color = IndicatorColor::secondary;
    std::string help;
    bool operator==(const StatusRunState &) const = default;
};

// What the status bar under the session in front shows, left to right; empty texts are absent.
struct StatusBarItems {
    std::string folder;
    std::string folderHelp;
    bool folderMissing = false;
    std::string runState;
    // The run state in full; when absent, `runState` alone is shown.
    std::optional<StatusRunState> run;
    std::string cost;
    std::string costHelp;
    std::string agent;
    ProviderID provider = ProviderID::claudeCode;
    bool operator==(const StatusBarItems &) const = default;
};

namespace StatusBarPresentation {

// `running` is whether the session runs here now; absent when there is no runner.
StatusBarItems present(const SessionSummary &session, const std::string &home,
                       std::optional<bool> running);

std::string agentName(ProviderID provider);

// What the runner knows of the session: unknown while its computer has not answered (named by
// `computer`, "its computer" without a badge), else its reported activity while it runs here,
// else nothing. `activity` is read only for a session that runs.
StatusRunState unknownRunState(const std::optional<std::string> &computer);
StatusRunState runningState(const std::optional<ReportedActivity> &activity);

// The git item: for a session on another computer (`computer` names it) the machine segment;
// for one here the live state of its folder, nothing while none is known.
MachineGitSegment git(const SessionSummary &session, const std::optional<std::string> &computer,
                      const std::optional<GitKeptReading> &kept,
                      const std::optional<GitObservation> &observation, Date now);

} // namespace StatusBarPresentation

} // namespace corvane::ui
