/*
 * Decides whether and how sessions can be hosted on a connected machine, and finds and clears what
 * is left there when it is removed. On connecting, prepareHosting tries out tmux, hostingPlan
 * completes the plan with a listing and a link, and commitHosting hands both to the hosting part.
 * On removal, removalReach picks a runner, and survey and deleteRuntimeFolder send their steps
 * through runRemovalStep. The hosting part is optional, so calls to it are guarded.
 */
#include "CorvaneCore/Remote/Machines/RemoteMachines.h"

#include "CorvaneCore/Remote/Hosting/RemoteHostingScripts.h"
#include "CorvaneCore/Remote/Machines/RemoteMachinesEntry.h"
#include "CorvaneCore/Remote/Scripts/RemoteQuoting.h"
#include "CorvaneCore/System/TmuxServer.h"
#include "model/Log.h"
#include "model/Uuid.h"

namespace corvane::core {

namespace {

using namespace std::chrono_literals;

constexpr auto preparationTimeout = 30s;
// 65536, the output limit for both the preparation and the removal scripts.
constexpr std::int64_t smallOutputLimit = 64 * 1024;
constexpr auto surveyTimeout = 10s;
constexpr auto deletionTimeout = 20s;
constexpr std::string_view procRoot = "/proc";
// tmux session names that start with this carry a launch's UUID after it, which heldSessions reads
// back.
constexpr std::string_view launchSessionPrefix = "cv-";

} // namespace

// What one connection learned about hosting. prepareHosting sets server or failure, or neither
// when tmux was not tried; hostingPlan adds the rest before the plan is shared as const.
struct RemoteMachines::HostingPlan {
    // Set once the prepare script has come back without a failure.
    std::optional<RemoteHeldTmux> server;
    std::optional<std::string> failure;
    // Absent when the machine cannot host, which makes commitHosting report it as disconnected.
    std::optional<RemoteHostLink> link;
    RemoteHostedListing listing;
};

struct RemoteMachines::RemovalReach {
    RemoteRemovalReach reach;
};

// An error answer means the machine could not be asked, and establish then gives up the
// connection. A tmux that answers but fails is no error: the plan comes back without a server and
// the machine still connects.
MachineReading::Answer<std::shared_ptr<RemoteMachines::HostingPlan>>
RemoteMachines::prepareHosting(const MachineID &machine, RemoteRunning &runner,
                               const RemoteConnectReport &report, MachineFacts &facts) {
    using Prepared = MachineReading::Answer<std::shared_ptr<HostingPlan>>;
    auto plan = std::make_shared<HostingPlan>();
    const RemoteTmuxSupport support = facts.tmux;
    // Without a usable tmux or a ready runtime folder nothing is run remotely, and the empty plan
    // lets connecting go on.
    if (support.kind != RemoteTmuxSupport::Kind::holds ||
        report.runtimeState.kind != RemoteConnectReport::RuntimeState::Kind::ready ||
        !report.runtimeFolder)
        return Prepared{plan};
    // Socket and configuration both sit in the runtime folder: for "/run/x" they are
    // "/run/x/tmux.sock" and "/run/x/tmux.conf". An unreported killUserProcesses counts as false.
    const RemoteHeldTmux held{support.path, *report.runtimeFolder + "/tmux.sock",
                              *report.runtimeFolder + "/tmux.conf", support.version,
                              report.killUserProcesses.value_or(false)};
    // The terminal type is named just when the machine reported its terminfo entry, as programs in
    // a pane cannot look up a type that is not installed.
    const auto configuration = TmuxServer::configurationText(
        report.hasTmux256colorTerminfo.value_or(false) ? std::optional<std::string>("tmux-256color")
                                                       : std::nullopt);
    // The marker is computed from the configuration that follows it, so the two have to be built
    // from the same text.
    const auto text = RemoteHostingScripts::marker(configuration) + "\n" + configuration;
    RemoteRunResult result;
    try {
        result = runner.run(RemoteHostingScripts::prepare(held, text), preparationTimeout,
                            smallOutputLimit);
    } catch (...) {
        // Index 1 is the error side of the answer, here holding the reason text; index 0 would be
        // the plan.
        return Prepared{std::variant<std::shared_ptr<HostingPlan>, std::string>(
            std::in_place_index<1>, MachineReading::reason(std::current_exception()))};
    }
    const auto answer = RemoteHostingScripts::preparation(result.output);
    // Output that cannot be read as a complete answer says nothing about tmux, so it counts as a
    // failed connection and not as a tmux failure.
    if (!answer)
        return Prepared{std::variant<std::shared_ptr<HostingPlan>, std::string>(
            std::in_place_index<1>, "the computer's answer about its tmux stopped part way")};
    if (answer->failure) {
        Log::remote().notice("{}'s tmux failed the round trip; sessions there end with their "
                             "connection",
                             Log::pub(machine.rawValue()));
        plan->failure = answer->failure;
        // Changes the caller's facts, so the connect record and the checklist built afterwards
        // show tmux as unusable, with the reason.
        facts.tmux = RemoteTmuxSupport::unusable(support.version, *answer->failure);
    } else {
        plan->server = held;
    }
    return Prepared{plan};
}

// Completes the prepared plan in place and returns the same object as const. The listing is filled
// even when no link can be made.
std::shared_ptr<const RemoteMachines::HostingPlan> RemoteMachines::hostingPlan(
    const MachineID &machine, const std::shared_ptr<SSHCommandRunner> &runner,
    const RemoteConnectReport &report, std::shared_ptr<HostingPlan> prepared,
    const std::shared_ptr<MachineMirroring> &mirror) {
    prepared->listing = RemoteHostedListing::from(report);
    using System = RemoteConnectReport::System::Kind;
    // tmux is not among the conditions: a machine without a usable one still gets a link, with an
    // empty server. The folder is dereferenced after it is known to be present.
    const bool canHost =
        report.runtimeState.kind == RemoteConnectReport::RuntimeState::Kind::ready &&
        report.runtimeFolder && !RemoteQuoting::terminalRefusal(*report.runtimeFolder) &&
        report.home && report.system.kind != System::unsupported;
    if (!canHost)
        return prepared;
    // Unsupported systems were ruled out by canHost, so one that is not darwin is passed on as
    // linux.
    prepared->link = RemoteHostLink{machine,
                                    runner->transport(),
                                    runner,
                                    report.system.kind == System::darwin ? RemoteSystem::darwin
                                                                         : RemoteSystem::linux,
                                    RemoteHostLink::trimmedHome(*report.home),
                                    *report.runtimeFolder,
                                    report.environment,
                                    report.wrapperTools,
                                    prepared->server,
                                    mirror,
                                    RemotePersonsTmux::from(report),
                                    MachineDirectory::naming(weak_from_this(), machine)};
    return prepared;
}

void RemoteMachines::commitHosting(const MachineID &machine,
                                   const std::shared_ptr<const HostingPlan> &plan) {
    if (!parts_.hosting)
        return;
    // The machine may have been removed since the plan was made. Without a link, the disconnect
    // clears what hosting may still hold from an earlier connection.
    if (plan->link && liveEntry(machine))
        parts_.hosting->machineConnected(*plan->link, plan->listing);
    else
        parts_.hosting->machineDisconnected(machine);
}

void RemoteMachines::lostHosting(const MachineID &machine) {
    if (parts_.hosting)
        parts_.hosting->machineDisconnected(machine);
}

// Hosting hears of the loss first, then the checklist is marked and published, and then the
// connection is asked to remake the folder. If that is deferred, hosting is told that the folder
// stays gone for now.
void RemoteMachines::runtimeFolderGone(const MachineID &machine) {
    const auto found = entry(machine);
    if (!found)
        return;
    if (parts_.hosting)
        parts_.hosting->runtimeFolderGone(machine);
    if (markRuntimeFolderGone(machine))
        publish();
    if (found->connection->prepareAgain() == MachineConnection::FolderRemake::deferred &&
        parts_.hosting)
        parts_.hosting->runtimeFolderStaysGone(machine);
}

bool RemoteMachines::markRuntimeFolderGone(const MachineID &machine) {
    std::lock_guard guard(lock_);
    const auto found = entries_.find(machine);
    // A word from the watch of a connection that is over says nothing of the folder now.
    if (found == entries_.end() || found->second->state.kind != MachineState::Kind::connected)
        return false;
    bool changed = false;
    for (auto &line : found->second->checklist) {
        const auto *folder = std::get_if<MachineCheck::RuntimeFolder>(&line.value());
        // Lines already marked are passed over, so a repeated report returns false and does not
        // publish again.
        if (!folder || folder->gone)
            continue;
        // The line is read through a const pointer, so an altered copy replaces it.
        auto gone = *folder;
        gone.gone = true;
        line = MachineCheck(std::move(gone));
        changed = true;
    }
    return changed;
}

// Removing

std::shared_ptr<RemoteMachines::RemovalReach> RemoteMachines::removalReach(const Entry &entry) {
    const auto install = installID();
    // The id names the installation's runtime folder in the removal script, so no script is run
    // with a malformed one.
    if (!MachineFiles::isInstallID(install))
        return nullptr;
    MachineState state;
    Machine machine = entry.machine;
    std::optional<std::string> tmux;
    {
        std::lock_guard guard(lock_);
        state = entry.state;
        machine = entry.machine;
        if (entry.facts && entry.facts->tmux.kind == RemoteTmuxSupport::Kind::holds)
            tmux = entry.facts->tmux.path;
    }
    // Stays true for a machine that is off, connecting or waiting for the person, and becomes
    // false for a connected one.
    bool own = true;
    switch (state.kind) {
    case MachineState::Kind::connected:
        own = false;
        break;
    case MachineState::Kind::unreachable:
        return nullptr;
    case MachineState::Kind::needsYou:
        // The destination leads to another computer or account, where a removal script has no
        // business; other kinds of attention do not prevent the attempt.
        if (state.attention.kind == MachineAttention::Kind::differentMachine)
            return nullptr;
        break;
    case MachineState::Kind::off:
    case MachineState::Kind::connecting:
        break;
    }
    return std::make_shared<RemovalReach>(RemovalReach{RemoteRemovalReach{
        entry.connection->removalRunner(own), machine.identity(), install, tmux}});
}

// Lists each session once, in the order its first pane appears. A readable key wins and is
// qualified with the machine.
std::vector<SessionKey>
RemoteMachines::heldSessions(const RemoteHostingScripts::RemovalAnswer &answer,
                             const MachineID &machine) {
    std::vector<SessionKey> held;
    const auto note = [&](const SessionKey &key) {
        if (std::find(held.begin(), held.end(), key) == held.end())
            held.push_back(key);
    };
    for (const auto &pane : answer.agents()) {
        if (pane.key)
            if (const auto key = SessionKey::fromRawValue(*pane.key)) {
                note(key->qualified(machine));
                continue;
            }
        // Reached without a key or with one that does not parse. The name then decides: "cv-"
        // followed by a valid UUID becomes a launch key, and other names are ignored.
        if (!pane.session.starts_with(launchSessionPrefix))
            continue;
        if (const auto uuid = Uuid::parse(pane.session.substr(launchSessionPrefix.size())))
            note(SessionKey::launch(ExecutionID(*uuid), machine));
    }
    return held;
}

namespace {

// Gives nullopt both when the run throws and when its output is no complete answer, so callers
// treat the two alike. The tmux list holds one path or none.
std::optional<RemoteHostingScripts::RemovalAnswer>
runRemovalStep(const RemoteHostingScripts::RemovalStep &step, const RemoteRemovalReach &reach,
               std::chrono::nanoseconds timeout) {
    std::vector<std::string> tmux;
    if (reach.tmux)
        tmux.push_back(*reach.tmux);
    const auto script = RemoteHostingScripts::removal(
        step, RemoteHostingScripts::RuntimeFolder::installation(reach.installID), reach.identity,
        tmux, procRoot);
    try {
        const auto result = reach.runner->run(script, timeout, smallOutputLimit);
        return RemoteHostingScripts::removalAnswer(result.output);
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

} // namespace

std::optional<RemoteMachines::Survey>
RemoteMachines::survey(const MachineID &machine, const RemovalReach &reach, bool withBoundShells) {
    std::vector<std::int32_t> shells;
    // Asked for by the preview, which shows busy shells; the check before a removal needs just the
    // held sessions.
    if (withBoundShells && parts_.hosting)
        shells = parts_.hosting->connectionBoundShells(machine);
    const auto answer = runRemovalStep(RemoteHostingScripts::RemovalStep::look(std::move(shells)),
                                       reach.reach, surveyTimeout);
    if (!answer)
        return std::nullopt;
    Survey survey;
    survey.held = heldSessions(*answer, machine);
    for (const auto &front : answer->fronts)
        survey.busyShells.push_back(front.program);
    survey.isAnotherMachine = answer->isAnotherMachine;
    // Kept apart from the list of held sessions: with an unreadable server an empty list does not
    // prove that nothing runs.
    survey.isServerReadable =
        answer->server.kind != RemoteHostingScripts::RemovalAnswer::Server::Kind::unreadable;
    return survey;
}

std::vector<SessionKey> RemoteMachines::runningSessions(const MachineID &machine) {
    // A function given in parts_ takes precedence over hosting; with neither, the list is empty.
    if (parts_.runningSessions)
        return parts_.runningSessions(machine);
    return parts_.hosting ? parts_.hosting->runningSessions(machine) : std::vector<SessionKey>{};
}

void RemoteMachines::hostingRemoved(const MachineID &machine, bool stoppingSessions,
                                    const std::shared_ptr<RemovalReach> &reach) {
    if (!parts_.hosting)
        return;
    parts_.hosting->machineRemoved(machine, stoppingSessions,
                                   reach ? std::optional(reach->reach) : std::nullopt);
}

// The outcome is logged and not returned or thrown, so a folder that stays does not stop the local
// removal. The other-machine case is tested before deleted, to log the more telling reason.
void RemoteMachines::deleteRuntimeFolder(const MachineID &machine, const RemovalReach &reach) {
    const auto answer =
        runRemovalStep(RemoteHostingScripts::RemovalStep::deletion(), reach.reach, deletionTimeout);
    const auto id = Log::pub(machine.rawValue());
    if (!answer)
        Log::remote().notice("{}'s runtime folder stays: the machine did not answer", id);
    else if (answer->isAnotherMachine)
        Log::remote().notice("{}'s runtime folder stays: its destination reaches another machine",
                             id);
    else if (!answer->deleted)
        Log::remote().notice("{}'s runtime folder stays: {} of Corvane's panes and {} of its own "
                             "connections' still run there, or its server could not be read",
                             id, Log::pub(answer->panes.size()), Log::pub(answer->bound.size()));
}

} // namespace corvane::core
