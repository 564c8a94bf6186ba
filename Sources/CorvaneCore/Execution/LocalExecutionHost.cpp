/*
 * Launches agents and shells on this computer, either on a pseudo-terminal owned by the
 * application or, when the context has a tmux server, in a tmux session. start() chooses between
 * the two. Both ways write the support files, bring up the process, register the execution with
 * the context and announce it. If a step fails, what the earlier ones made is undone and the
 * caller gets a launchFailed error. The lock is shared with the owner of the table and guards the
 * set of hosted launches under way.
 */
#include "CorvaneCore/Execution/LocalExecutionHost.h"
#include "CorvaneCore/Execution/ProcessManager.h"
#include "CorvaneCore/Execution/ProcessManagerSupport.h"

#include "CorvaneCore/System/AtomicFile.h"
#include "CorvaneCore/System/HostedLaunch.h"
#include "CorvaneCore/System/PrivateFolder.h"
#include "model/CorvaneError.h"
#include "model/Log.h"

#include <functional>

namespace corvane::core {

namespace {

using processmanager::environmentList;

// Clears the mark of a launch under way whichever way the launch leaves.
class LaunchMark {
public:
    LaunchMark(std::function<void()> release) : release_(std::move(release)) {}
    // Runs on a normal return and on a throw alike. A destructor is noexcept by default, so a
    // release that throws would end the program, and an empty function must not be passed in.
    ~LaunchMark() { release_(); }

private:
    std::function<void()> release_;
};

} // namespace

LocalExecutionHost::LocalExecutionHost(ExecutionHostContext &context, std::mutex &lock,
                                       ExecutionTable &table)
    : context_(context), lock_(lock), table_(table) {}

// The caller must hold the shared lock, since launchHosted() changes the set under it; taking it
// here again would deadlock.
bool LocalExecutionHost::isLaunchingLocked(const ExecutionID &id) const {
    return launching_.contains(id);
}

std::filesystem::path LocalExecutionHost::writeSupportFiles(const LaunchSpec &spec,
                                                            ProviderID provider,
                                                            const ExecutionID &execution) const {
    const auto folder = context_.launchDirectory(execution);
    try {
        makePrivateFolders(folder.parent_path());
        makePrivateFolder(folder);
        for (const auto &file : spec.supportFiles()) {
            // Mode 0600 lets only the owner read and write the file.
            writeFileAtomically(folder / file.name, file.contents, 0600);
        }
    } catch (const std::exception &error) {
        throw CorvaneError::launchFailed(provider, std::string("support files: ") + error.what());
    }
    return folder;
}

Execution LocalExecutionHost::start(const LaunchSpec &spec, const Environment &variables,
                                    ProviderID provider, const ExecutionID &execution,
                                    const std::optional<SessionKey> &session, ExecutionRole role) {
    // A session key that names a machine is refused before any file is written or process started.
    if (session && session->machine())
        throw CorvaneError::launchFailed(provider, "that session is on another computer");
    // Everything after this branch concerns a process on the application's own terminal.
    if (context_.tmux())
        return launchHosted(spec, variables, provider, execution, session, role, *context_.tmux());

    // Stays absent without support files, whereas a hosted launch needs the folder in any case for
    // its environment file.
    std::optional<std::filesystem::path> folder;
    if (!spec.supportFiles().empty())
        folder = writeSupportFiles(spec, provider, execution);
    // By convention the first argument is the program's name: for /usr/bin/tool it is "tool",
    // while the full path is handed over separately below.
    std::vector<std::string> arguments{spec.executable().filename().string()};
    for (auto &argument :
         ProcessManager::substitutePlaceholders(spec.arguments(), spec.supportFiles(), folder))
        arguments.push_back(std::move(argument));

    std::shared_ptr<PseudoTerminal> terminal;
    try {
        terminal = std::make_shared<PseudoTerminal>(
            spec.executable(), arguments, environmentList(variables), spec.workingDirectory(),
            ProcessManager::initialColumns, ProcessManager::initialRows, false, false);
    } catch (const std::exception &error) {
        // No process or table entry exists yet, so the folder is all there is to undo.
        ProcessManager::removeSupportDirectory(folder);
        throw CorvaneError::launchFailed(provider, error.what());
    }

    auto [buffer, slot, io] = processmanager::ownTerminal(terminal, execution);
    const Execution started(execution, provider, spec.workingDirectory(), context_.clock()->now(),
                            ExecutionOrigin::corvane, ProcessRef::local(terminal->pid()),
                            std::nullopt, ExecutionHost::inProcess(), role,
                            spec.remoteControlName(), spec.rejoinedEntry, true);
    // The entry goes in before the terminal is started, so that the execution can already be found
    // by whatever the start sets off.
    table_.insert(Entry{started, io, buffer, slot, folder, nullptr, terminal, std::nullopt, session,
                        std::nullopt, std::nullopt});

    context_.holdBack(execution);
    try {
        context_.startTerminal(*terminal, execution, buffer, role);
        Log::process().info("launched {} as {}, pid {}",
                            Log::pub(ProcessManager::what(role, provider)),
                            Log::pub(execution.description()), Log::pub(terminal->pid()));
        context_.postStarted(started);
    } catch (const std::exception &error) {
        // By now the execution is registered and its process exists, so the launch is withdrawn
        // and the terminal dropped before the files go.
        context_.withdrawLaunch(execution);
        terminal->drop();
        ProcessManager::removeSupportDirectory(folder);
        throw CorvaneError::launchFailed(provider, error.what());
    }
    return started;
}

Execution LocalExecutionHost::launchHosted(const LaunchSpec &spec, const Environment &variables,
                                           ProviderID provider, const ExecutionID &execution,
                                           const std::optional<SessionKey> &session,
                                           ExecutionRole role, const TmuxServer &server) {
    {
        // The lock is held for the insertion only. Held to the end of the method it would
        // deadlock, because the mark's release takes the same non-recursive mutex.
        std::lock_guard guard(lock_);
        launching_.insert(execution);
    }
    // Created right after the insertion, so each way out below, by return or by throw, takes the
    // execution off the set again.
    LaunchMark guard([this, execution] {
        std::lock_guard guard(lock_);
        launching_.erase(execution);
    });

    const auto folder = writeSupportFiles(spec, provider, execution);
    const auto arguments =
        ProcessManager::substitutePlaceholders(spec.arguments(), spec.supportFiles(), folder);

    const auto environmentFile = folder / "environment";
    try {
        std::vector<std::string> unsetting;
        // tmux sets these two in its panes. Without them a tmux command typed in the shell does
        // not take itself to be running inside this session.
        if (role == ExecutionRole::shell)
            unsetting = {"TMUX", "TMUX_PANE"};
        HostedLaunch::writeEnvironmentFile(
            environmentFile,
            HostedLaunch::environmentFile(variables, unsetting, HostedLaunch::tmuxOwned()));
    } catch (const std::exception &error) {
        // The detail goes to the log as private text; the error thrown below carries only general
        // words.
        Log::process().error("{}: the launch's environment was not written: {}",
                             Log::pub(execution.description()), Log::priv(error.what()));
        ProcessManager::removeSupportDirectory(folder);
        throw CorvaneError::launchFailed(provider, "could not write the launch's environment");
    }

    const auto name = TmuxServer::sessionName(execution);
    // Read once, so that the session's metadata and the Execution returned give the same launch
    // time.
    const Date launchedAt = context_.clock()->now();

    // With `sh -c` the word after the script becomes $0, here "corvane-env". The wrapper then gets
    // the environment file as $1, the working directory as $2 and the executable as $3, and the
    // launch's own arguments follow from $4. Moving an element shifts all those after it.
    std::vector<std::string> command{"/bin/sh",
                                     "-c",
                                     HostedLaunch::wrapper(),
                                     "corvane-env",
                                     environmentFile.string(),
                                     spec.workingDirectory().string(),
                                     spec.executable().string()};
    command.insert(command.end(), arguments.begin(), arguments.end());

    const auto metadata =
        processmanager::sessionMetadata(spec, provider, execution, launchedAt, role, session);

    try {
        server.createSession(name, spec.workingDirectory(), command, metadata,
                             ProcessManager::initialColumns, ProcessManager::initialRows);
    } catch (const TmuxServer::Failure &failure) {
        // A refusal is definite: no session exists and the folder can go. Other failures leave
        // open whether tmux acted, so it is asked below.
        if (failure.kind() == TmuxServer::Failure::Kind::refused) {
            ProcessManager::removeSupportDirectory(folder);
            throw CorvaneError::launchFailed(provider,
                                             "tmux would not start the session: " + failure.text());
        }
        const auto presence = server.presence(name);
        switch (presence.kind) {
        // The session was created although the call failed, so the launch goes on as after a
        // success.
        case TmuxServer::Presence::Kind::present:
            Log::process().notice("tmux did not answer, but {} exists; carrying on",
                                  Log::pub(name));
            break;
        case TmuxServer::Presence::Kind::absent:
            ProcessManager::removeSupportDirectory(folder);
            throw CorvaneError::launchFailed(provider,
                                             "tmux did not start the session: " + failure.text());
        case TmuxServer::Presence::Kind::unknown:
            // A session that did start still needs its files: the folder stays.
            throw CorvaneError::launchFailed(
                provider,
                "tmux could not be reached, and the session may have started: " + presence.reason);
        }
    }

    // The pane supplies the pid that the execution is known by; without it the session could not
    // be tracked, so it is ended.
    const auto pane = server.pane(name);
    if (!pane) {
        server.killSession(name);
        ProcessManager::removeSupportDirectory(folder);
        throw CorvaneError::launchFailed(provider, "tmux did not report the new session");
    }

    const Execution started(execution, provider, spec.workingDirectory(), launchedAt,
                            ExecutionOrigin::corvane, ProcessRef::local(pane->pid), std::nullopt,
                            ExecutionHost::tmux(server.socket().string(), name), role,
                            spec.remoteControlName(), spec.rejoinedEntry, true);
    context_.holdBack(execution);
    try {
        context_.hold(started, name, folder, server, session);
        Log::process().info("launched {} as {} in tmux, pid {}",
                            Log::pub(ProcessManager::what(role, provider)),
                            Log::pub(execution.description()), Log::pub(pane->pid));
        context_.postStarted(started);
    } catch (const std::exception &error) {
        context_.withdrawLaunch(execution);
        // The session is ended before its folder is removed, as the wrapper or the agent may still
        // be reading the files there.
        server.killSession(name);
        ProcessManager::removeSupportDirectory(folder);
        throw CorvaneError::launchFailed(provider, error.what());
    }
    return started;
}

} // namespace corvane::core
