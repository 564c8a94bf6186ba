#pragma once

#include "CorvaneUI/Machines/MachineBadge.h"
#include "CorvaneUI/Presentation/RemoteSessionWording.h"

#include "model/Date.h"
#include "model/WallClock.h"

#include "model/Execution.h"
#include "model/MachineID.h"
#include "model/SessionSummary.h"
#include "model/TerminalTheme.h"

#include <optional>
#include <string>

namespace corvane::ui {

class ElsewhereSessions;
class MachinesModel;
class OpenSessions;
class RunHosting;
class RunLookup;
class RunReports;
class RunStopping;
class RunViews;
class SessionShells;
class ShellActions;
class WindowForeignViews;
class WindowMachines;

// The window's help, label and refusal texts about one session, read afresh from the runner,
// the open list and the computers each time, so that a view reading them follows their changes.
namespace SessionTexts {

// The runner's parts the texts read: which run a session has, what the tmux servers answered,
// whether a run can be stopped and the shells beside it; and what the session rows that carry
// the texts read beside them: the terminals' themes, the sessions running elsewhere, the unread
// turns. All null in a window without a runner.
struct RunParts {
    const RunLookup *lookup = nullptr;
    const RunHosting *hosting = nullptr;
    const RunStopping *stopping = nullptr;
    const SessionShells *shells = nullptr;
    const RunViews *views = nullptr;
    const ElsewhereSessions *elsewhere = nullptr;
    const RunReports *reports = nullptr;
};

// What the texts are read from: the window's side of the computers, the sessions it waits to
// hear of from their server, the runner's parts, the computers and the window's clock.
struct Sources {
    const WindowMachines &machines;
    const WindowForeignViews &foreignViews;
    // Where the shells beside a session are filed.
    const ShellActions &shells;
    RunParts runs;
    // Absent in reduced set-ups: then no computer is connected.
    MachinesModel *computers = nullptr;
    const WallClock *clock = nullptr;
    // The open sessions every window shares; absent in reduced set-ups.
    const OpenSessions *openSessions = nullptr;
};

// A badge for every computer (a placeholder for one not in Settings); none for this computer.
std::optional<MachineBadge> machineBadge(const Sources &from,
                                         const std::optional<MachineID> &machine);
// The computer of the session's live run, else the one its key names.
std::optional<MachineID> computerOf(const Sources &from, const SessionSummary &session);

// For a session held by its ssh connection alone: that it ends with the connection.
std::optional<std::string> connectionBoundNote(const Sources &from, const SessionSummary &session);
// The tab's tooltip: the name, and the connection-bound note when there is one.
std::string tabHelp(const Sources &from, const SessionSummary &session);
// An open-session row's tooltip: the listed row's help, and the connection-bound note.
std::string openRowHelp(const Sources &from, const SessionSummary &session);
std::string connectionDroppedSentence(const Sources &from, const SessionSummary &session);
// The close-or-stop button's accessibility label when it stops.
std::string stopLabel(const Sources &from, const SessionSummary &session);
// The stop question's title, naming the computer for a session on one.
std::string stopTitle(const Sources &from, const SessionSummary &session);
std::string stopHelp(const Sources &from, const SessionSummary &session);
// Why the session's tab can neither be closed nor stopped now; none when it can.
std::optional<std::string> closeRefusal(const Sources &from, const SessionSummary &session);
std::string closeButtonHelp(const Sources &from, const SessionSummary &session);

// What covers the session's terminal (or stands in for it) while its computer is away, or its
// sessions there have not been read; none when nothing needs saying. `moment` judges how long a
// connected computer has kept us waiting (the window's clock when none).
std::optional<RemoteSessionWording::Overlay>
remoteOverlay(const Sources &from, const SessionSummary &session, std::optional<Date> moment);

// What covers a shell's terminal while the computer whose tmux holds it is not connected.
std::optional<RemoteSessionWording::Overlay> shellOverlay(const Sources &from,
                                                          const Execution &shell);
// A shell tab's tooltip: its folder, and on another computer that computer's name first.
std::string shellHelp(const Sources &from, const Execution &shell);
// The help of a shell tab's close button: why it can't close now, or what closing does.
std::string shellCloseHelp(const Sources &from, const Execution &shell);

// The theme of the session's terminal, which its row's highlight is painted in: its run's, else
// the one its projects choose; the default without a runner.
TerminalTheme theme(const RunParts &runs, const SessionSummary &session);

} // namespace SessionTexts

} // namespace corvane::ui
