/*
 * Words what a window says about a session or a shell beside it: tooltips, stop labels, reasons a
 * tab cannot close and the overlays that cover a terminal. The usual path runs from the session to
 * the run held for it, to that run's host and machine, and then to the machine's badge and
 * connection state, which the wording helpers turn into text. Nothing is cached, so an answer is
 * as current as the sources passed in. The pointers among those sources may be null; each is
 * tested before use, and its absence leads to a simpler answer.
 */
#include "CorvaneUI/Views/Common/SessionTexts.h"

#include "CorvaneUI/Browser/OpenSessions.h"
#include "CorvaneUI/Kit/Shortcuts.h"
#include "CorvaneUI/Machines/MachinesModel.h"
#include "CorvaneUI/Presentation/MachineWording.h"
#include "CorvaneUI/Presentation/RemoteSessionWording.h"
#include "CorvaneUI/Runner/ElsewhereSessions.h"
#include "CorvaneUI/Runner/RunHosting.h"
#include "CorvaneUI/Runner/RunLookup.h"
#include "CorvaneUI/Runner/RunReports.h"
#include "CorvaneUI/Runner/RunStopping.h"
#include "CorvaneUI/Runner/RunViews.h"
#include "CorvaneUI/Terminal/SessionShells.h"
#include "CorvaneUI/WindowModel/ShellActions.h"
#include "CorvaneUI/WindowModel/WindowForeignViews.h"
#include "CorvaneUI/WindowModel/WindowMachines.h"

namespace corvane::ui::SessionTexts {

namespace {

// Takes two lookups, session to key and key to run, and is empty if either finds nothing or there
// is no lookup at all.
std::optional<RunTable::Running> heldRun(const Sources &from, const SessionSummary &session) {
    const RunLookup *lookup = from.runs.lookup;
    if (!lookup)
        return std::nullopt;
    const auto key = lookup->heldKey(session);
    return key ? lookup->running(*key) : std::nullopt;
}

// Kinds that run on this computer give none, even if the host could name a machine.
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

// Callers choose the fallback to fit their sentence: "Its computer" where it opens a clause, "its
// computer" or "another computer" further in.
std::string nameOr(const std::optional<MachineBadge> &badge, const std::string &fallback) {
    return badge ? badge->name : fallback;
}

bool isConnected(const Sources &from, const MachineID &machine) {
    const MachinesModel *machines = from.computers;
    return machines && machines->isConnected(machine);
}

// The state is empty both without a machines model and for a machine that has no badge in it.
MachineWording::State stateOf(const Sources &from, const MachineID &machine) {
    const MachinesModel *machines = from.computers;
    if (!machines)
        return std::nullopt;
    const auto found = machines->badges().find(machine);
    return found == machines->badges().end() ? std::nullopt : found->second.state;
}

std::string notConnectedClause(const Sources &from, const MachineID &machine) {
    return MachineWording::notConnectedClause(nameOr(machineBadge(from, machine), "Its computer"),
                                              stateOf(from, machine));
}

// The direct remote kind is left out: such a session ends with its connection, so nothing is held
// there to wait for.
bool isTmuxHostedRemote(const ExecutionHost &host) {
    return host.kind() == ExecutionHost::Kind::remoteTmux ||
           host.kind() == ExecutionHost::Kind::remoteForeignTmux;
}

// keptTab is true for a tab still waiting to hear from its server, and false for a run or shell
// already held here.
RemoteSessionWording::Overlay overlayOn(const Sources &from, const MachineID &machine,
                                        bool keptTab) {
    return RemoteSessionWording::overlay(nameOr(machineBadge(from, machine), "another computer"),
                                         stateOf(from, machine), keptTab);
}

// One unsafe runtime folder line is enough. Other kinds of check are skipped, and a checklist
// without such a line counts as having no problem.
bool hasUnsafeRuntimeFolder(const core::MachineStatus &status) {
    for (const core::MachineCheck &line : status.checklist)
        if (const auto *folder = std::get_if<core::MachineCheck::RuntimeFolder>(&line.value()))
            if (!folder->terminalSafe)
                return true;
    return false;
}

// A kept tab on a connected computer whose sessions have not been read yet.
RemoteSessionWording::Overlay keptTabOverlay(const Sources &from, const MachineID &machine,
                                             Date moment) {
    const std::string name = nameOr(machineBadge(from, machine), "another computer");
    // An answer from the machine settles the case first: the server was heard from, yet the
    // session is still unread, so the text concerns the server and any shortfall recorded for it,
    // not waiting.
    if (const RunHosting *hosting = from.runs.hosting; hosting && hosting->hasAnswered(machine)) {
        const auto &shortfalls = hosting->hostingShortfalls();
        const auto found = shortfalls.find(machine);
        return RemoteSessionWording::unreadServer(
            name, found == shortfalls.end() ? std::nullopt : std::optional(found->second));
    }
    const MachinesModel *machines = from.computers;
    const auto status = machines ? machines->status(machine) : std::nullopt;
    // This comes before the time test because waiting longer would not help: the folder's path is
    // what prevents telling whether the session runs.
    if (status && hasUnsafeRuntimeFolder(*status))
        return {"Sessions on " + name + " can be listed but not opened live",
                "Corvane's folder there has a ' or \\ in its path, so whether this session is "
                "still running there can't be told from here.",
                std::nullopt, false};
    // Connected 31 seconds ago counts as not answered; exactly 30 seconds still counts as waiting,
    // as does a status without facts.
    if (status && status->facts && moment - status->facts->connectedAt > std::chrono::seconds(30))
        return RemoteSessionWording::notAnswered(name);
    return RemoteSessionWording::waitingForAnswer(name);
}

// The computer a stop reaches, by its badge's name: the one the held run executes on, else the
// session's own; none on this computer.
std::optional<std::string> stoppedComputerName(const Sources &from, const SessionSummary &session) {
    const auto badge = from.machines.machineBadge(computerOf(from, session));
    return badge ? std::optional(badge->name) : std::nullopt;
}

std::string viewAwayKeys() {
    return Shortcuts::displayText("closeSessionView");
}

} // namespace

std::optional<MachineBadge> machineBadge(const Sources &from,
                                         const std::optional<MachineID> &machine) {
    return from.machines.machineBadge(machine);
}

// The held run's machine wins over the one in the summary. A held run on this computer yields no
// machine, so the summary's is used then as well.
std::optional<MachineID> computerOf(const Sources &from, const SessionSummary &session) {
    if (const auto run = heldRun(from, session))
        if (auto machine = remoteMachineOf(run->execution.host()))
            return machine;
    return session.machine();
}

// The note depends on the run held here, not on the summary: a session on another computer without
// a held run gets none, and neither does one kept in tmux.
std::optional<std::string> connectionBoundNote(const Sources &from, const SessionSummary &session) {
    const auto run = heldRun(from, session);
    if (!run || run->execution.host().kind() != ExecutionHost::Kind::remoteDirect)
        return std::nullopt;
    return "Not kept running: this session ends when the connection to " +
           nameOr(machineBadge(from, run->execution.host().machine()), "another computer") +
           " does.";
}

std::string tabHelp(const Sources &from, const SessionSummary &session) {
    std::string help = session.displayName();
    if (const auto note = connectionBoundNote(from, session))
        help += "\n" + *note;
    return help;
}

std::string openRowHelp(const Sources &from, const SessionSummary &session) {
    std::string help = from.machines.rowHelp(session);
    if (const auto note = connectionBoundNote(from, session))
        help += "\n" + *note;
    return help;
}

std::string connectionDroppedSentence(const Sources &from, const SessionSummary &session) {
    const std::string name = nameOr(machineBadge(from, session.machine()), "its computer");
    return "The connection to " + name + " dropped. The agent may go on running there until " +
           name + " notices, which can take a while.";
}

// A session called "Tests" gives "Stop Tests on studio" when the stop reaches a computer named
// studio, and "Stop Tests" when no computer is named.
std::string stopLabel(const Sources &from, const SessionSummary &session) {
    const auto computer = stoppedComputerName(from, session);
    return "Stop " + session.displayName() + (computer ? " on " + *computer : "");
}

std::string stopTitle(const Sources &from, const SessionSummary &session) {
    return RemoteSessionWording::stopTitle(session.displayName(),
                                           stoppedComputerName(from, session));
}

std::string stopHelp(const Sources &from, const SessionSummary &session) {
    return RemoteSessionWording::stopHelp(stoppedComputerName(from, session));
}

namespace {

// A shell still running in a computer's tmux while that computer is not connected.
std::optional<MachineID> unreachableHost(const Sources &from, const Execution &shell) {
    // Each condition rules out a shell that needs no warning: one that has exited, one not held in
    // a remote tmux, one without a machine, and one whose machine is connected.
    const ExecutionHost &host = shell.host();
    if (shell.exit() || !isTmuxHostedRemote(host) || !host.machine() ||
        isConnected(from, *host.machine()))
        return std::nullopt;
    return host.machine();
}

// Why an ended session's tab cannot close: a shell beside it is held on a computer that is not
// connected, so it could be neither asked about nor ended.
std::optional<std::string> shellsRefusal(const Sources &from, const SessionSummary &session) {
    if (!from.runs.shells)
        return std::nullopt;
    // Shells are filed under an owner key, which has to come from the window's shell actions.
    const std::vector<SessionShells::Shell> shells =
        from.runs.shells->shells(from.shells.ownerKey(session));
    // The first unreachable shell supplies the computer named, but the count covers all of the
    // session's shells: with three shells and one out of reach, the wording receives 3.
    for (const SessionShells::Shell &shell : shells)
        if (const auto machine = unreachableHost(from, shell.execution))
            return RemoteSessionWording::cannotCloseTerminals(notConnectedClause(from, *machine),
                                                              static_cast<int>(shells.size()));
    return std::nullopt;
}

} // namespace

// The order of the tests matters. A session still awaiting its server comes first, since whether
// it runs is unknown and the later tests would take it for ended. An ended session can be held
// back only by its shells; a running one is refused only if it cannot be stopped, and the reason
// then depends on the connection.
std::optional<std::string> closeRefusal(const Sources &from, const SessionSummary &session) {
    const RunParts &runs = from.runs;
    if (from.foreignViews.isAwaitingServer(session)) {
        const auto machine = session.machine();
        if (!machine)
            return "Whether this session is still running is unknown until Corvane's sessions on "
                   "this computer can be read, so it stays listed.";
        return RemoteSessionWording::keptTabStays(
            nameOr(machineBadge(from, machine), "its computer"),
            runs.hosting && runs.hosting->hasAnswered(*machine));
    }
    if (!runs.lookup)
        return std::nullopt;
    const auto running = runs.lookup->runningKey(session);
    // No running key means the session has ended, so there is nothing to stop and only its shells
    // matter.
    if (!running)
        return shellsRefusal(from, session);
    const auto run = runs.lookup->running(*running);
    // A key whose run cannot be found falls through to the refusals below, just like a run that
    // cannot be stopped.
    if (run && runs.stopping && runs.stopping->canStop(*run))
        return std::nullopt;
    const auto machine = computerOf(from, session);
    // On this computer or a connected one the connection is not to blame, so the general sentence
    // is used; the other names the computer that is away.
    if (!machine || isConnected(from, *machine))
        return "Corvane can't stop this session from here.";
    return notConnectedClause(from, *machine) + ", so this session can't be stopped now.";
}

// Uses the same refusal test as closing does, so the tooltip matches what the button can do. A
// refusal is followed by the keys that put the view away, which still work then.
std::string closeButtonHelp(const Sources &from, const SessionSummary &session) {
    if (auto refusal = closeRefusal(from, session))
        return *refusal + " " + viewAwayKeys() + " only puts the view away.";
    const RunLookup *lookup = from.runs.lookup;
    if (lookup && lookup->runningKey(session))
        return stopHelp(from, session);
    return "Close this tab (" + viewAwayKeys() + "). Its process has ended.";
}

std::optional<RemoteSessionWording::Overlay>
remoteOverlay(const Sources &from, const SessionSummary &session, std::optional<Date> moment) {
    // A held run decides alone: it gets an overlay only while live in a remote tmux whose computer
    // is away, and the checks for unread sessions below are not reached.
    if (const auto run = heldRun(from, session)) {
        const ExecutionHost &host = run->execution.host();
        if (run->isLive() && isTmuxHostedRemote(host) && host.machine() &&
            !isConnected(from, *host.machine()))
            return overlayOn(from, *host.machine(), false);
        return std::nullopt;
    }
    if (!from.foreignViews.isAwaitingServer(session))
        return std::nullopt;
    const auto machine = session.machine();
    // Without a machine the unread sessions are this computer's own, so the text draws on the
    // local hosting shortfall, if there is one.
    if (!machine) {
        const RunHosting *hosting = from.runs.hosting;
        return RemoteSessionWording::unreadThisComputer(hosting ? hosting->hostedShortfall()
                                                                : std::nullopt);
    }
    if (!isConnected(from, *machine))
        return overlayOn(from, *machine, true);
    // A moment passed in takes precedence over the window's clock, so the caller can fix the time
    // the wait is judged by.
    const Date now = moment ? *moment : (from.clock ? from.clock->now() : Date{});
    return keptTabOverlay(from, *machine, now);
}

namespace {

// The folder as a path key: no trailing "/" (the root stays "/").
std::string folderKey(const std::filesystem::path &folder) {
    // "/srv/app//" becomes "/srv/app"; the size test stops the loop at one character, which keeps
    // "/" whole and leaves an empty path empty.
    std::string text = folder.string();
    while (text.size() > 1 && text.back() == '/')
        text.pop_back();
    return text;
}

} // namespace

std::optional<RemoteSessionWording::Overlay> shellOverlay(const Sources &from,
                                                          const Execution &shell) {
    if (const auto machine = unreachableHost(from, shell))
        return overlayOn(from, *machine, false);
    return std::nullopt;
}

// A local shell shows its folder exactly as stored. A remote one shows, for example, "studio:
// /srv/app" with trailing slashes removed, and a second line if it lives only as long as its
// connection.
std::string shellHelp(const Sources &from, const Execution &shell) {
    const auto machine = remoteMachineOf(shell.host());
    if (!machine)
        return shell.workingDirectory().string();
    const std::string name = nameOr(machineBadge(from, machine), "another computer");
    std::string help = name + ": " + folderKey(shell.workingDirectory());
    if (shell.host().kind() == ExecutionHost::Kind::remoteDirect)
        help += "\nNot kept running: this terminal ends when the connection to " + name + " does.";
    return help;
}

// Applies the same test as shellOverlay, so the button explains its refusal exactly while the
// terminal is covered.
std::string shellCloseHelp(const Sources &from, const Execution &shell) {
    if (const auto machine = unreachableHost(from, shell))
        return notConnectedClause(from, *machine) + ", so this terminal can't be closed now.";
    return "Close this terminal — it asks first while something runs in it";
}

TerminalTheme theme(const RunParts &runs, const SessionSummary &session) {
    return runs.views ? runs.views->theme(session) : TerminalTheme::corvaneLight();
}

} // namespace corvane::ui::SessionTexts
