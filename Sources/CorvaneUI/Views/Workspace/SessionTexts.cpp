/*
 * Words the help texts, labels, refusals and overlays for sessions and shells from the app's state
 * at the moment of each call; nothing is kept between calls. Many answers start from the run held
 * for a session, because the computer it executes on takes precedence over the one recorded in the
 * session. The context's runner and machines may be null, and the wording then falls back to a
 * neutral name, an empty state or no text. Whether a tab can be closed is decided in one place,
 * and the close button's help builds on that answer.
 */
#include "CorvaneUI/Views/Workspace/SessionTexts.h"

#include "CorvaneUI/Browser/OpenSessions.h"
#include "CorvaneUI/Kit/Shortcuts.h"
#include "CorvaneUI/Machines/MachinesModel.h"
#include "CorvaneUI/Presentation/MachineWording.h"
#include "CorvaneUI/Presentation/RemoteSessionWording.h"
#include "CorvaneUI/Runner/RunHosting.h"
#include "CorvaneUI/Runner/RunStopping.h"
#include "CorvaneUI/Runner/SessionRunner.h"
#include "CorvaneUI/WindowModel/AppModel.h"
#include "CorvaneUI/WindowModel/WindowForeignViews.h"
#include "CorvaneUI/WindowModel/WindowMachines.h"

namespace corvane::ui::SessionTexts {

namespace {

// Needs two lookups, the held key and then the run under it. The result is empty when there is no
// runner, no held key or no run for that key, so callers treat these alike.
std::optional<SessionRunner::Running> heldRun(const AppModel &app, const SessionSummary &session) {
    const SessionRunner *runner = app.context().runner;
    if (!runner)
        return std::nullopt;
    const auto key = runner->heldKey(session);
    return key ? runner->running(*key) : std::nullopt;
}

// Gives a computer only for the three remote kinds. The local kinds are listed rather than caught
// by a default, so a compiler that checks enum switches can point out a kind added later.
std::optional<MachineID> remoteMachineOf(const ExecutionHost &host) {
    using Kind = ExecutionHost::Kind;
    switch (host.kind()) {
    case Kind::remoteTmux:
    case Kind::remoteForeignTmux:
    case Kind::remoteDirect:
        return host.machine();
    case Kind::inProcess:
    case Kind::tmux:
    case Kind::foreignTmux:
        break;
    }
    return std::nullopt;
}

std::string nameOr(const std::optional<MachineBadge> &badge, const std::string &fallback) {
    return badge ? badge->name : fallback;
}

// Without a machines model a computer counts as not connected.
bool isConnected(const AppModel &app, const MachineID &machine) {
    const MachinesModel *machines = app.context().machines;
    return machines && machines->isConnected(machine);
}

// A missing model and a computer without a badge both give an empty state, which is passed on to
// the wording functions as it is.
MachineWording::State stateOf(const AppModel &app, const MachineID &machine) {
    const MachinesModel *machines = app.context().machines;
    if (!machines)
        return std::nullopt;
    const auto found = machines->badges().find(machine);
    return found == machines->badges().end() ? std::nullopt : found->second.state;
}

std::string notConnectedClause(const AppModel &app, const MachineID &machine) {
    return MachineWording::notConnectedClause(nameOr(machineBadge(app, machine), "Its computer"),
                                              stateOf(app, machine));
}

bool isTmuxHostedRemote(const ExecutionHost &host) {
    return host.kind() == ExecutionHost::Kind::remoteTmux ||
           host.kind() == ExecutionHost::Kind::remoteForeignTmux;
}

// keptTab is true for a tab still waiting for its computer's sessions to be read, and false for a
// live run or shell.
RemoteSessionWording::Overlay overlayOn(const AppModel &app, const MachineID &machine,
                                        bool keptTab) {
    return RemoteSessionWording::overlay(nameOr(machineBadge(app, machine), "another computer"),
                                         stateOf(app, machine), keptTab);
}

// One unsafe folder line is enough. A checklist without any runtime folder line gives false, so
// its absence is not reported as a problem.
bool hasUnsafeRuntimeFolder(const core::MachineStatus &status) {
    for (const core::MachineCheck &line : status.checklist)
        if (const auto *folder = std::get_if<core::MachineCheck::RuntimeFolder>(&line.value()))
            if (!folder->terminalSafe)
                return true;
    return false;
}

// A kept tab on a connected computer whose sessions have not been read yet.
RemoteSessionWording::Overlay keptTabOverlay(const AppModel &app, const MachineID &machine,
                                             Date moment) {
    const std::string name = nameOr(machineBadge(app, machine), "another computer");
    // A computer that has answered is handled first: the folder and the waiting time explain a
    // missing answer and no longer matter. A recorded shortfall, if there is one, goes into the
    // wording.
    if (const SessionRunner *runner = app.context().runner;
        runner && runner->hosting().answeredMachines().contains(machine)) {
        const auto &shortfalls = runner->hosting().hostingShortfalls();
        const auto found = shortfalls.find(machine);
        return RemoteSessionWording::unreadServer(
            name, found == shortfalls.end() ? std::nullopt : std::optional(found->second));
    }
    const MachinesModel *machines = app.context().machines;
    const auto status = machines ? machines->status(machine) : std::nullopt;
    // Tested before the time limit, so this specific reason is shown straight away instead of the
    // general wording about an answer that has not come.
    if (status && hasUnsafeRuntimeFolder(*status))
        return {"Sessions on " + name + " can be listed but not opened live",
                "Corvane's folder there has a ' or \\ in its path, so whether this session is "
                "still running there can't be told from here.",
                std::nullopt, false};
    // The limit is strict: at exactly 30 seconds after connecting the text still says waiting, at
    // 31 it says not answered. Without a status or its facts there is no start time, so it stays
    // at waiting.
    if (status && status->facts && moment - status->facts->connectedAt > std::chrono::seconds(30))
        return RemoteSessionWording::notAnswered(name);
    return RemoteSessionWording::waitingForAnswer(name);
}

// The computer a stop reaches, by its badge's name: the one the held run executes on, else the
// session's own; none on this computer.
std::optional<std::string> stoppedComputerName(const AppModel &app, const SessionSummary &session) {
    const auto badge = app.machines().machineBadge(computerOf(app, session));
    return badge ? std::optional(badge->name) : std::nullopt;
}

std::string viewAwayKeys() {
    return Shortcuts::displayText("closeSessionView");
}

} // namespace

std::optional<MachineBadge> machineBadge(const AppModel &app,
                                         const std::optional<MachineID> &machine) {
    return app.machines().machineBadge(machine);
}

// A held run on a remote host wins over the session's record. A run on a local host yields no
// computer here, so the session's own is returned, and none comes back only if that is empty too.
std::optional<MachineID> computerOf(const AppModel &app, const SessionSummary &session) {
    if (const auto run = heldRun(app, session))
        if (auto machine = remoteMachineOf(run->execution.host()))
            return machine;
    return session.machine();
}

// Only remoteDirect runs depend on the connection in this way; runs hosted in tmux, or on this
// computer, get no note.
std::optional<std::string> connectionBoundNote(const AppModel &app, const SessionSummary &session) {
    const auto run = heldRun(app, session);
    if (!run || run->execution.host().kind() != ExecutionHost::Kind::remoteDirect)
        return std::nullopt;
    return "Not kept running: this session ends when the connection to " +
           nameOr(machineBadge(app, run->execution.host().machine()), "another computer") +
           " does.";
}

// The note goes on a line of its own below the name, and openRowHelp adds it to the row's help in
// the same way.
std::string tabHelp(const AppModel &app, const SessionSummary &session) {
    std::string help = session.displayName();
    if (const auto note = connectionBoundNote(app, session))
        help += "\n" + *note;
    return help;
}

std::string openRowHelp(const AppModel &app, const SessionSummary &session) {
    std::string help = app.machines().rowHelp(session);
    if (const auto note = connectionBoundNote(app, session))
        help += "\n" + *note;
    return help;
}

std::string connectionDroppedSentence(const AppModel &app, const SessionSummary &session) {
    const std::string name = nameOr(machineBadge(app, session.machine()), "its computer");
    return "The connection to " + name + " dropped. The agent may go on running there until " +
           name + " notices, which can take a while.";
}

// A session "Docs" on a computer named "studio" gives "Stop Docs on studio"; without a computer
// name it is just "Stop Docs".
std::string stopLabel(const AppModel &app, const SessionSummary &session) {
    const auto computer = stoppedComputerName(app, session);
    return "Stop " + session.displayName() + (computer ? " on " + *computer : "");
}

std::string stopTitle(const AppModel &app, const SessionSummary &session) {
    return RemoteSessionWording::stopTitle(session.displayName(),
                                           stoppedComputerName(app, session));
}

std::string stopHelp(const AppModel &app, const SessionSummary &session) {
    return RemoteSessionWording::stopHelp(stoppedComputerName(app, session));
}

// Returns the reason a close is refused, or nothing when it may go ahead. The waiting case comes
// first because it needs no runner; after that a refusal is possible only if the runner has a
// running key for the session.
std::optional<std::string> closeRefusal(const AppModel &app, const SessionSummary &session) {
    const SessionRunner *runner = app.context().runner;
    if (app.foreignViews().isAwaitingServer(session)) {
        const auto machine = session.machine();
        // No machine means the session belongs to this computer, and returning here also makes the
        // dereference below valid.
        if (!machine)
            return "Whether this session is still running is unknown until Corvane's sessions on "
                   "this computer can be read, so it stays listed.";
        return RemoteSessionWording::keptTabStays(
            nameOr(machineBadge(app, machine), "its computer"),
            runner && runner->hosting().answeredMachines().contains(*machine));
    }
    if (!runner)
        return std::nullopt;
    const auto running = runner->runningKey(session);
    // Nothing is running, so there is nothing a close would have to stop.
    if (!running)
        return std::nullopt;
    const auto run = runner->running(*running);
    // If the runner has a key but no run for it, canStop cannot be asked, and the code goes on to
    // a refusal.
    if (run && runner->stopping().canStop(*run))
        return std::nullopt;
    const auto machine = computerOf(app, session);
    // Being disconnected is named as the reason only for a known computer that is not connected;
    // otherwise the general sentence is used.
    if (!machine || isConnected(app, *machine))
        return "Corvane can't stop this session from here.";
    return notConnectedClause(app, *machine) + ", so this session can't be stopped now.";
}

std::string closeButtonHelp(const AppModel &app, const SessionSummary &session) {
    // The refusal has to be tested before the running key: a session that can't be stopped may
    // still be running, and stopHelp would then promise a stop that closeRefusal rules out.
    if (auto refusal = closeRefusal(app, session))
        return *refusal + " " + viewAwayKeys() + " only puts the view away.";
    const SessionRunner *runner = app.context().runner;
    if (runner && runner->runningKey(session))
        return stopHelp(app, session);
    return "Close this tab (" + viewAwayKeys() + "). Its process has ended.";
}

std::optional<RemoteSessionWording::Overlay>
remoteOverlay(const AppModel &app, const SessionSummary &session, std::optional<Date> moment) {
    // A held run settles the answer alone, with an overlay or with none; the waiting checks below
    // apply only to sessions without one. The overlay needs a run that is live, hosted in a remote
    // tmux and on a computer that is not connected, so a remoteDirect run gets none.
    if (const auto run = heldRun(app, session)) {
        const ExecutionHost &host = run->execution.host();
        if (run->isLive() && isTmuxHostedRemote(host) && host.machine() &&
            !isConnected(app, *host.machine()))
            return overlayOn(app, *host.machine(), false);
        return std::nullopt;
    }
    if (!app.foreignViews().isAwaitingServer(session))
        return std::nullopt;
    const auto machine = session.machine();
    // For this computer there is no connection to check, so the hosted shortfall, if the runner
    // knows one, is what explains the unread sessions.
    if (!machine) {
        const SessionRunner *runner = app.context().runner;
        return RemoteSessionWording::unreadThisComputer(runner ? runner->hosting().hostedShortfall()
                                                               : std::nullopt);
    }
    // Connection is checked before anything else about the computer, so keptTabOverlay can take a
    // connected one for granted.
    if (!isConnected(app, *machine))
        return overlayOn(app, *machine, true);
    // A moment passed by the caller wins over the clock; it matters only for the 30-second limit
    // in keptTabOverlay.
    const Date now = moment ? *moment : (app.context().clock ? app.context().clock->now() : Date{});
    return keptTabOverlay(app, *machine, now);
}

namespace {

// A shell still running in a computer's tmux while that computer is not connected.
std::optional<MachineID> unreachableHost(const AppModel &app, const Execution &shell) {
    const ExecutionHost &host = shell.host();
    // The order matters: host.machine() is tested before it is dereferenced. A shell that has
    // exited, or one that is not in a remote tmux, counts as reachable here.
    if (shell.exit() || !isTmuxHostedRemote(host) || !host.machine() ||
        isConnected(app, *host.machine()))
        return std::nullopt;
    return host.machine();
}

// The folder as a path key: no trailing "/" (the root stays "/").
std::string folderKey(const std::filesystem::path &folder) {
    std::string text = folder.string();
    // Stopping at one character is what saves the root: "/srv/app//" becomes "/srv/app", and "//"
    // becomes "/".
    while (text.size() > 1 && text.back() == '/')
        text.pop_back();
    return text;
}

} // namespace

std::optional<RemoteSessionWording::Overlay> shellOverlay(const AppModel &app,
                                                          const Execution &shell) {
    if (const auto machine = unreachableHost(app, shell))
        return overlayOn(app, *machine, false);
    return std::nullopt;
}

// A local shell shows its folder exactly as stored. A remote one shows the computer and the
// trimmed folder, such as "studio: /srv/app", and a remoteDirect shell adds the warning that it
// ends with the connection.
std::string shellHelp(const AppModel &app, const Execution &shell) {
    const auto machine = remoteMachineOf(shell.host());
    if (!machine)
        return shell.workingDirectory().string();
    const std::string name = nameOr(machineBadge(app, machine), "another computer");
    std::string help = name + ": " + folderKey(shell.workingDirectory());
    if (shell.host().kind() == ExecutionHost::Kind::remoteDirect)
        help += "\nNot kept running: this terminal ends when the connection to " + name + " does.";
    return help;
}

// Refuses under the same condition that makes shellOverlay return an overlay, so the button's help
// and the shell's overlay agree.
std::string shellCloseHelp(const AppModel &app, const Execution &shell) {
    if (const auto machine = unreachableHost(app, shell))
        return notConnectedClause(app, *machine) + ", so this terminal can't be closed now.";
    return "Close this terminal — it asks first while something runs in it";
}

} // namespace corvane::ui::SessionTexts
