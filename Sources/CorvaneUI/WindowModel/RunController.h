#pragma once

#include "CorvaneUI/Kit/ObservableObject.h"
#include "CorvaneUI/Machines/MachineBadge.h"
#include "CorvaneUI/Terminal/TerminalAppearance.h"
#include "CorvaneUI/Runner/ActionTarget.h"
#include "CorvaneUI/WindowModel/FacetParts.h"

#include "model/ExitStatus.h"
#include "model/ReportedActivity.h"
#include "model/SessionKey.h"
#include "model/SessionReport.h"
#include "model/SessionSummary.h"

#include <filesystem>
#include <optional>
#include <string>

namespace corvane::ui {

class ElsewhereSessions;
class FrontSession;
class RunLookup;
class RunReports;
class RunResuming;
class RunViews;
class SessionRestart;
class SessionResuming;
class WindowMachines;
class WindowTabs;

// The run a window's workspace shows, for the views that draw it: the terminal, the status
// bar's run, the ended banner, the stand-in and its resume bar. It answers that run's state,
// title, exit, terminal and appearance and whether it can be resumed, and carries its resume, so
// that those views reach neither the runner nor the window's context.
//
// Its session is the window's front session, read afresh on every call. The answers go through
// the runner's parts it was handed (all null in a window without a runner: then it knows no
// run, no terminal and no appearance) and the window's facets. A view reading an answer watches
// `changed` alone, which the controller sends once a turn in which anything it answers from may
// have changed; the parts' own signals stay the controller's business. Main thread; it lives as
// long as the window's model, and the parts and facets it is handed outlive it.
class RunController : public ObservableObject {
    Q_OBJECT
public:
    // The runner's parts the answers are read from.
    struct Parts {
        const RunLookup *lookup = nullptr;
        const RunResuming *resuming = nullptr;
        RunViews *views = nullptr;
        const RunReports *reports = nullptr;
        const ElsewhereSessions *elsewhere = nullptr;
        // The computers, for the home folder of a session's one; absent without them.
        const MachinesModel *computers = nullptr;
    };

    // The window's facets: the front session and its latest report, the resumes under way,
    // the computers' badges.
    struct Facets {
        const WindowTabs &tabs;
        const FrontSession &front;
        SessionResuming &resuming;
        SessionRestart &restarts;
        const WindowMachines &machines;
    };

    RunController(Parts parts, Facets facets, QObject *parent = nullptr);

    // --- The session and its run ---

    const std::optional<SessionSummary> &session() const;
    // The session's name as shown; empty with none.
    std::string title() const;
    // The key the session's run and terminal are filed under: its held run's, else its own;
    // none without a runner.
    std::optional<SessionKey> runKey() const;
    // A run of the session is here, live or ended.
    bool isRunning() const;
    // Whether the run's state cannot be told now: its computer is away or silent, or, with no
    // run here, another instance holding it stays silent.
    bool isStateUnknown() const;
    std::optional<ReportedActivity> activity() const;
    // How the session's run ended; none while it lives or without a run.
    std::optional<ExitStatus> exit() const;

    // --- Its computer ---

    // Absent for this computer.
    std::optional<MachineBadge> machineBadge() const;
    std::optional<std::string> machineName() const;
    // The computer's home folder, once read there.
    std::optional<std::string> machineHome() const;

    // --- Reports ---

    std::optional<SessionReport> report() const;
    // Whether the report's agent is used on a plan; none while the plan usage is unknown.
    std::optional<bool> hasPlan() const;

    // --- Terminal ---

    // The run's terminal view; none without one.
    QObject *terminalView() const;
    // How the session's terminal looks (its projects' theme); none without a runner.
    std::optional<TerminalAppearance> appearance() const;

    // --- Resuming ---

    // Why the session cannot be resumed now; none when it can.
    std::optional<std::string> resumeBlockedReason() const;
    bool isRestarting() const;
    bool isResumeRequested() const;
    // Resumes the session shown now, in its own folder.
    void resume();
    // What a gesture on the shown session acts on, resolved as the runs stand now.
    ActionTarget target(const SessionSummary &session) const;
    // Resumes a gesture's session in `folder`, whatever is in front by then; nothing is started
    // beside a run that came for it since the gesture.
    void resume(const ActionTarget &target, std::filesystem::path folder);
    // Starts a new session in the folder of the shown session's ended run, whose conversation
    // never began.
    void startAgain();

Q_SIGNALS:
    void changed();

private:
    // Reads every answer under the caller's tracker, so that it learns what they depend on.
    void readAll() const;
    // Records a read of the controller's own signal with the caller's tracker.
    void noteRead() const;
    std::optional<SessionKey> runKeyNow() const;
    bool isStateUnknownNow() const;
    std::optional<ExitStatus> exitNow() const;
    QObject *terminalViewNow() const;
    std::optional<TerminalAppearance> appearanceNow() const;
    std::optional<std::string> resumeBlockedReasonNow() const;
    std::optional<SessionReport> reportNow() const;
    std::optional<bool> hasPlanNow() const;
    std::optional<std::string> machineHomeNow() const;

    Parts parts_;
    Facets facets_;
};

} // namespace corvane::ui
