/*
 * Starts a program on another machine in one of two ways, and follows the second kind to its end.
 * launchRemote notes the launch on the machine's record, prepares variables and arguments, then
 * hands over to launchHeld if the link has tmux and to launchDirect if not. launchHeld has one
 * script start a tmux session there; launchDirect has a script write a launch folder, then runs it
 * through an ssh process in a terminal here, whose ending directSessionEnded turns into an exit
 * status. The link is copied out under lock_, so remote commands run without holding it.
 */
#include "CorvaneCore/Execution/ProcessManager.h"
#include "CorvaneCore/Execution/ProcessManagerSupport.h"
#include "CorvaneCore/Execution/RemoteExecutionHost.h"

#include "CorvaneCore/Execution/RemoteMachineRecord.h"
#include "CorvaneCore/Remote/Connection/RemoteRunning.h"
#include "CorvaneCore/Remote/Scripts/RemoteQuoting.h"
#include "CorvaneCore/Remote/Scripts/SupportFolderWords.h"
#include "CorvaneCore/System/HostedLaunch.h"
#include "model/CorvaneError.h"
#include "model/Json.h"
#include "model/Log.h"

#include <thread>

namespace corvane::core {

using namespace std::chrono_literals;

namespace {

using processmanager::environmentList;
using processmanager::livenessTimeout;
using processmanager::shortOutputLimit;

constexpr auto launchTimeout = 30s;
constexpr std::int64_t launchOutputLimit = 65536;
constexpr auto folderRemovalTimeout = 15s;
// Bounds the polling in whatBecameOf. With a pause of 250 ms, 3 s allow at most 12 pauses and 13
// questions, fewer when answers are slow.
constexpr auto fateWindow = 3s;
constexpr auto fatePoll = 250ms;

// A path's text as the machine's scripts take it: without a trailing "/".
std::string withoutTrailingSlash(const std::filesystem::path &path) {
    // The size test protects the root: "/" stays "/", while "/srv/app//" becomes "/srv/app".
    std::string text = path.string();
    while (text.size() > 1 && text.ends_with('/'))
        text.pop_back();
    return text;
}

// A launch the machine refused because Corvane's folder there is gone, as a sentence of its own
// (a shell shows it as it is). It says when to try again, so it is the failure's advice too.
CorvaneError supportFolderGone(ProviderID provider, const RemoteHostLink &link) {
    const std::string why = SupportFolderWords::removed(link.machineName()) + ".";
    return CorvaneError::launchRefused(provider, why, why);
}

// Takes the launch off the record's launches under way, whichever way it leaves; a record
// dropped meanwhile (a removal) is not brought back.
class MachineLaunchMark {
public:
    // Inserts nothing: the caller has already added the execution to launching under the lock. The
    // lock and the map are kept by reference, so the mark must not outlive the host that owns
    // them.
    MachineLaunchMark(
        std::mutex &lock,
        std::map<MachineID, std::shared_ptr<RemoteExecutionHost::RemoteMachine>> &machines,
        MachineID machine, ExecutionID execution)
        : lock_(lock), machines_(machines), machine_(std::move(machine)),
          execution_(std::move(execution)) {}
    // Takes the lock itself, and std::mutex is not recursive, so the mark must never go out of
    // scope while its thread holds that lock.
    ~MachineLaunchMark() {
        std::lock_guard guard(lock_);
        if (const auto found = machines_.find(machine_); found != machines_.end())
            found->second->launching.erase(execution_);
    }

private:
    std::mutex &lock_;
    std::map<MachineID, std::shared_ptr<RemoteExecutionHost::RemoteMachine>> &machines_;
    MachineID machine_;
    ExecutionID execution_;
};

} // namespace

Execution RemoteExecutionHost::launchRemote(const LaunchSpec &spec, ProviderID provider,
                                            const ExecutionID &execution,
                                            const std::optional<SessionKey> &session,
                                            const MachineID &machine, ExecutionRole role) {
    std::optional<RemoteHostLink> link;
    {
        std::lock_guard guard(lock_);
        const auto found = machines_.find(machine);
        if (found != machines_.end() && found->second->isRemoving)
            throw CorvaneError::launchFailed(provider, "its computer is being removed");
        if (found == machines_.end() || !found->second->link)
            throw CorvaneError::launchFailed(provider, "its computer is not connected");
        // Done in the same locked section as the isRemoving test, so the flag cannot change under
        // lock_ between the test and the insert.
        found->second->launching.insert(execution);
        link = found->second->link;
    }
    // Declared once the guard above is gone, because its destructor needs lock_. It covers both
    // returns below and whatever is thrown from here on.
    MachineLaunchMark marked(lock_, machines_, machine, execution);

    auto variables = launchEnvironment(link->environment, spec.environment());
    // Set after the merge, so it replaces a value that came from the machine or the spec. A shell
    // is not given one here.
    if (role != ExecutionRole::shell)
        variables["CORVANE_EXECUTION_ID"] = execution.description();
    const auto launchFolder = link->launchFolder(execution);
    // Placeholders are filled with the folder on the remote machine, the same path both kinds of
    // launch write their support files to.
    const auto arguments =
        ProcessManager::substitutePlaceholders(spec.arguments(), spec.supportFiles(), launchFolder);
    // The choice depends only on whether the link has tmux: with it the session lives on the
    // machine's tmux server, without it the program hangs on its own ssh connection.
    if (link->tmux)
        return launchHeld(spec, arguments, variables, provider, execution, session, *link, role);
    return launchDirect(spec, arguments, variables, provider, execution, session, *link, role);
}

// The remote script runs first; the execution is built only from a complete answer, because it
// needs the pid reported there. A failure before that point throws without having held anything
// here.
Execution RemoteExecutionHost::launchHeld(const LaunchSpec &spec,
                                          const std::vector<std::string> &arguments,
                                          const Environment &variables, ProviderID provider,
                                          const ExecutionID &execution,
                                          const std::optional<SessionKey> &session,
                                          const RemoteHostLink &link, ExecutionRole role) {
    // Taken before the remote call, so the time in the session's metadata over there and the time
    // on the execution here are the same.
    const Date launchedAt = context_.clock()->now();
    std::vector<std::string> unsetting;
    // tmux sets these two in its panes. Without them, a tmux started from this shell does not take
    // itself for a nested one.
    if (role == ExecutionRole::shell)
        unsetting = {"TMUX", "TMUX_PANE"};
    const RemoteHostingScripts::Launch launch{
        execution,
        withoutTrailingSlash(spec.workingDirectory()),
        link.launchFolder(execution),
        HostedLaunch::environmentFile(variables, unsetting, HostedLaunch::tmuxOwned()),
        spec.supportFiles(),
        withoutTrailingSlash(spec.executable()),
        arguments};
    std::optional<SessionKey> key;
    // The metadata gets the unqualified form of the key, while context_.hold below is given the
    // key as it came in.
    if (session)
        key = session->unqualified();
    const auto metadata =
        processmanager::sessionMetadata(spec, provider, execution, launchedAt, role, key);
    const auto name = TmuxServer::sessionName(execution);

    std::optional<RemoteHostingScripts::LaunchAnswer> answer;
    try {
        answer = RemoteHostingScripts::launchAnswer(
            link.runner
                ->run(RemoteHostingScripts::launchHeld(launch, *link.tmux, metadata, link.tools),
                      launchTimeout, launchOutputLimit)
                .output);
    } catch (const std::exception &error) {
        // Whatever the script left there is adopted or swept at the next connect.
        throw CorvaneError::launchFailed(
            provider,
            std::string(
                "its computer stopped answering, and the session may have started there: ") +
                error.what());
    }
    using Kind = RemoteHostingScripts::LaunchAnswer::Kind;
    // For launchDirect "written" is success, but here it means the files arrived and no word of
    // the start followed, so it is treated like a cut-off answer. The same case in the switch
    // below is therefore never reached and only completes it.
    if (!answer || answer->kind == Kind::written)
        throw CorvaneError::launchFailed(
            provider, "its computer's answer stopped part way, and the session may have started "
                      "there");
    switch (answer->kind) {
    case Kind::started:
        break;
    case Kind::refused:
        throw CorvaneError::launchFailed(provider, "tmux there would not start the session: " +
                                                       answer->reason);
    case Kind::failed:
        throw CorvaneError::launchFailed(provider, answer->reason);
    case Kind::supportFolderGone:
        throw supportFolderGone(provider, link);
    case Kind::folderMissing:
        throw CorvaneError::projectFolderMissing(spec.workingDirectory());
    case Kind::noPane:
        // The session may exist although no pane was reported, and no execution here would stand
        // for it. It is cleared by name, as there is no pid to go by.
        clearRemote({ClearItem{name, true, execution, std::nullopt}}, link.machine);
        throw CorvaneError::launchFailed(provider, "tmux there did not report the new session");
    case Kind::written:
        break;
    }

    const Execution started(execution, provider, spec.workingDirectory(), launchedAt,
                            ExecutionOrigin::corvane, ProcessRef::remote(link.machine, answer->pid),
                            std::nullopt,
                            ExecutionHost::remoteTmux(link.machine, link.tmux->socket, name), role,
                            spec.remoteControlName(), spec.rejoinedEntry, true);
    // The same order as in openRemoteView: the id is held back before hold, where a viewer may
    // attach, and released to listeners by postStarted once everything is in place.
    context_.holdBack(execution);
    context_.hold(started, Hosted::Kind::remote(link.machine), name, std::nullopt,
                  remoteHistory(link.machine, name), session);
    Log::process().info("launched {} as {} on {} in tmux, pid {}",
                        Log::pub(ProcessManager::what(role, provider)),
                        Log::pub(execution.description()), Log::pub(link.machine.description()),
                        Log::pub(answer->pid));
    context_.postStarted(started);
    tellMirror(link.machine);
    return started;
}

HistoryControl RemoteExecutionHost::remoteHistory(const MachineID &machine,
                                                  const std::string &session) {
    // The lifetime is held only while remoteServer runs on this. The server comes back by value,
    // so the callbacks use that copy and not the host afterwards.
    auto server = [lifetime = context_.lifetime(), this, machine]() -> std::optional<TmuxServer> {
        if (const auto owner = lifetime.lock())
            return remoteServer(machine);
        return std::nullopt;
    };
    // Each callback looks the server up again, so the control keeps working after a reconnect.
    // While there is no server, scrolling and leaving do nothing.
    return HistoryControl{
        [server, session](int lines) {
            if (const auto tmux = server())
                tmux->scrollHistory(session, lines);
        },
        [server, session] {
            if (const auto tmux = server())
                tmux->leaveHistory(session);
        },
        [server, session]() -> std::optional<bool> {
            if (const auto tmux = server())
                return tmux->programTracksMouse(session);
            // Empty means "not known", which is different from a program that does not track the
            // mouse.
            return std::nullopt;
        },
    };
}

// --- Sessions held by their own connection ---

Execution RemoteExecutionHost::launchDirect(const LaunchSpec &spec,
                                            const std::vector<std::string> &arguments,
                                            const Environment &variables, ProviderID provider,
                                            const ExecutionID &execution,
                                            const std::optional<SessionKey> &session,
                                            const RemoteHostLink &link, ExecutionRole role) {
    const auto launchFolder = link.launchFolder(execution);
    std::vector<std::string> sshArguments;
    // Done before anything is sent to the machine, so a path that is refused leaves no folder to
    // clean up.
    try {
        sshArguments = link.transport.directSessionArguments(launchFolder + "/run");
    } catch (const RemoteQuoting::Refusal &refusal) {
        throw CorvaneError::launchFailed(provider, std::string("Corvane's folder there has ") +
                                                       refusal.what() +
                                                       " in its path, which its login shell "
                                                       "would misread");
    }
    std::vector<std::string> unsetting;
    if (role == ExecutionRole::shell)
        unsetting = {"TMUX", "TMUX_PANE"};
    const RemoteHostingScripts::Launch launch{
        execution, withoutTrailingSlash(spec.workingDirectory()), launchFolder,
        // The terminal type ssh brings stays the session's.
        HostedLaunch::environmentFile(variables, unsetting, {"TERM"}), spec.supportFiles(),
        withoutTrailingSlash(spec.executable()), arguments};

    std::optional<RemoteHostingScripts::LaunchAnswer> answer;
    try {
        answer = RemoteHostingScripts::launchAnswer(
            link.runner
                ->run(RemoteHostingScripts::launchDirect(launch, link.tools), launchTimeout,
                      launchOutputLimit)
                .output);
    } catch (const std::exception &error) {
        throw CorvaneError::launchFailed(provider, std::string("its computer stopped answering: ") +
                                                       error.what());
    }
    using Kind = RemoteHostingScripts::LaunchAnswer::Kind;
    // Kept as an optional so that a missing answer equals none of the kinds and ends up in the
    // last test below.
    const auto kind = answer ? std::optional(answer->kind) : std::nullopt;
    if (kind == Kind::folderMissing)
        throw CorvaneError::projectFolderMissing(spec.workingDirectory());
    if (kind == Kind::supportFolderGone)
        throw supportFolderGone(provider, link);
    if (kind == Kind::refused || kind == Kind::failed)
        throw CorvaneError::launchFailed(provider, answer->reason);
    // Catches a missing answer as well as the kinds that only a tmux launch gives. The script may
    // have written part of the folder by then, so it is removed before the failure is thrown.
    if (kind != Kind::written) {
        removeLaunchFolder(launchFolder, link.machine);
        throw CorvaneError::launchFailed(provider, "its computer's answer stopped part way");
    }

    // This becomes the argument vector, whose first word is the program's name by convention; the
    // path of the executable is passed separately.
    std::vector<std::string> words{"ssh"};
    words.insert(words.end(), sshArguments.begin(), sshArguments.end());
    std::shared_ptr<PseudoTerminal> terminal;
    // The environment given here is for the ssh process on this computer. The program's own
    // variables have already gone to the machine in its launch files.
    try {
        terminal = std::make_shared<PseudoTerminal>(
            link.transport.executable, words,
            environmentList(launchEnvironment(link.transport.environment, {})),
            context_.configuration().supportDirectory, ProcessManager::initialColumns,
            ProcessManager::initialRows, false, false);
    } catch (const std::exception &error) {
        // The folder was fully written by the script, but with no terminal nothing will ever run
        // from it.
        removeLaunchFolder(launchFolder, link.machine);
        throw CorvaneError::launchFailed(provider, error.what());
    }

    auto [buffer, slot, io] = processmanager::ownTerminal(terminal, execution);
    // No process is recorded, because the script only wrote files and the program's pid is not
    // known yet. The pid logged below is that of ssh on this computer.
    const Execution started(execution, provider, spec.workingDirectory(), context_.clock()->now(),
                            ExecutionOrigin::corvane, std::nullopt, std::nullopt,
                            ExecutionHost::remoteDirect(link.machine), role,
                            spec.remoteControlName(), spec.rejoinedEntry, true);
    // Goes in before the terminal starts. directSessionEnded ignores an id it cannot find, so the
    // end of a program that quits at once would be lost if the entry came later.
    table_.insert(
        Entry{started, io, buffer, slot, std::nullopt, nullptr, terminal, std::nullopt, session,
              DirectSession{link.machine, launchFolder, std::nullopt, false, false}, std::nullopt});

    context_.holdBack(execution);
    try {
        context_.startTerminal(*terminal, execution, buffer, role);
    } catch (const std::exception &error) {
        // By now there are an entry, a held-back id, a terminal and a remote folder, so a failed
        // start has more to undo than the failure above.
        context_.withdrawLaunch(execution);
        terminal->drop();
        removeLaunchFolder(launchFolder, link.machine);
        throw CorvaneError::launchFailed(provider, error.what());
    }
    Log::process().info("launched {} as {} on {}, held by its own connection, ssh pid {}",
                        Log::pub(ProcessManager::what(role, provider)),
                        Log::pub(execution.description()), Log::pub(link.machine.description()),
                        Log::pub(terminal->pid()));
    context_.postStarted(started);
    tellMirror(link.machine);
    return started;
}

// Works in three steps: read the session, work out the status with no table access open, then
// store it. The middle step can take seconds when the machine has to be asked, so the exit is
// tested again before storing, and only the call that stores a status goes on to announce it.
void RemoteExecutionHost::directSessionEnded(const ExecutionID &id, PseudoTerminal::Ending ending) {
    std::optional<DirectSession> direct;
    std::optional<ProcessRef> pid;
    table_.read(id, [&](const Entry &entry) {
        if (entry.execution.exit() || !entry.direct)
            return;
        direct = entry.direct;
        pid = entry.execution.pid();
    });
    if (!direct)
        return;
    // 255 is ssh's own status for a connection that failed or was lost: the program's fate
    // is asked of the machine.
    const bool connectionEnded =
        ending.kind() == PseudoTerminal::Ending::Kind::signalled || ending.code() == 255;
    // If ssh ends with 3, the program's status is exited(3) at once. With 255 the machine is
    // asked, which also covers a program that itself returned 255: found no longer running, it is
    // recorded as unknown.
    const ExitStatus status = connectionEnded ? whatBecameOf(*direct, pid)
                                              : ExitStatus::exited(ending.code().value_or(0));

    std::shared_ptr<Task> escalation;
    std::optional<Execution> ended;
    table_.update(id, [&](Entry &entry) {
        if (entry.execution.exit())
            return;
        escalation = std::move(entry.escalation);
        entry.escalation.reset();
        entry.execution = entry.execution.ended(status);
        ended = entry.execution;
    });
    // Empty if the entry has gone or was ended by someone else in the meantime; that other path
    // then owns the announcement.
    if (!ended)
        return;
    if (escalation)
        escalation->cancel();
    Log::process().info("{} on {} ended: {}", Log::pub(id.description()),
                        Log::pub(direct->machine.description()),
                        Log::pub(processmanager::exitDescription(status)));
    // Announced before the folder is removed, because the removal is a remote command and
    // listeners should not wait for it.
    context_.postEnded(*ended);
    // A program that may still run keeps its folder; the sweep removes it once it is gone.
    if (status.kind() != ExitStatus::Kind::connectionDropped)
        removeLaunchFolder(direct->launchFolder, direct->machine);
    tellMirror(direct->machine);
}

// Unknown means the machine said the program is gone, as it can tell that but not the exit code.
// connectionDropped stands for everything undecided: no link, no answer, or still alive when the
// window closes. directSessionEnded relies on this difference when it decides whether the launch
// folder may go.
ExitStatus RemoteExecutionHost::whatBecameOf(const DirectSession &session,
                                             const std::optional<ProcessRef> &pid) {
    const auto deadline = std::chrono::steady_clock::now() + fateWindow;
    // launchDirect records no process, so number can be empty; the path of the pid file in the
    // launch folder is therefore passed with each question.
    std::optional<std::int32_t> number;
    if (pid)
        number = pid->number();
    for (;;) {
        // Fetched again in each round, so a reconnect within the window is used and a lost link
        // ends the wait.
        std::optional<RemoteHostLink> link;
        {
            std::lock_guard guard(lock_);
            const auto found = machines_.find(session.machine);
            if (found != machines_.end())
                link = found->second->link;
        }
        if (!link)
            return ExitStatus::connectionDropped();
        std::optional<bool> alive;
        // An exception leaves alive empty, which gives up at once; only a clear "still alive"
        // leads to another round.
        try {
            alive = RemoteHostingScripts::aliveAnswer(
                link->runner
                    ->run(RemoteHostingScripts::alive(number, session.launchFolder + "/pid"),
                          livenessTimeout, shortOutputLimit)
                    .output);
        } catch (const std::exception &) {
        }
        if (!alive)
            return ExitStatus::connectionDropped();
        if (!*alive)
            return ExitStatus::unknown();
        // Tested after the answer, so the machine is asked at least once when it has a link. One
        // slow answer can therefore stretch the wait past the window.
        if (std::chrono::steady_clock::now() >= deadline)
            return ExitStatus::connectionDropped();
        // Not stoppable: this runs on an execution's lane, which holds the manager and has no
        // stop to hear; the window bounds the wait. Polled: the remote end sends no word of it.
        std::this_thread::sleep_for(fatePoll);
    }
}

// Makes one attempt and reports nothing back. Without a link it returns at once and the folder
// stays on the machine.
void RemoteExecutionHost::removeLaunchFolder(const std::string &folder, const MachineID &machine) {
    std::optional<RemoteHostLink> link;
    {
        std::lock_guard guard(lock_);
        const auto found = machines_.find(machine);
        if (found == machines_.end() || !found->second->link)
            return;
        link = found->second->link;
    }
    // Failures are swallowed because callers are often about to throw the real reason a launch
    // failed, and an exception from here would take its place.
    try {
        (void)link->runner->run(RemoteHostingScripts::clear(
                                    {{std::nullopt, std::nullopt, false, folder}}, std::nullopt),
                                folderRemovalTimeout, shortOutputLimit);
    } catch (const std::exception &) {
    }
}

} // namespace corvane::core
