#pragma once

#include "CorvaneUI/Machines/MachineBadge.h"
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
    // The badge of the session's computer, its icon before the folder; none on this computer.
    std::optional<MachineBadge> machine;
    std::string folder;
    std::string folderHelp;
    bool folderMissing = false;
    // Absent without a runner, or for a session that does not run here and whose state elsewhere
    // can be told.
    std::optional<StatusRunState> run;
    std::string cost;
    std::string costHelp;
    std::string agent;
    ProviderID provider = ProviderID::claudeCode;
    bool operator==(const StatusBarItems &) const = default;
};

namespace StatusBarPresentation {

// The items the session itself tells: folder, missing folder and agent. The run state and the
// cost follow the runner (StatusBarRun).
StatusBarItems present(const SessionSummary &session, const std::string &home);

// The folder of a session on another computer: shortened by that computer's home (none while it
// has not been reported), its help naming the computer, with the computer's icon before it.
void onComputer(StatusBarItems &items, const SessionSummary &session, const MachineBadge &badge,
                const std::optional<std::string> &home);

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
