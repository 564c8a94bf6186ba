#include "CorvaneCore/Execution/ProcessManager.h"
#include "CorvaneCore/Execution/ProcessManagerSupport.h"

#include "CorvaneCore/System/AtomicFile.h"
#include "CorvaneCore/System/HostedLaunch.h"
#include "CorvaneCore/System/PrivateFolder.h"
#include "CorvaneCore/System/SystemError.h"
#include "model/CorvaneError.h"
#include "model/Json.h"
#include "model/Log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>

namespace corvane::core {

namespace {

using processmanager::environmentList;

// The shortest decimal text that reads back to the same double.
std::string shortestDecimal(double value) {
    char text[64];
    const auto result = std::to_chars(text, text + sizeof text, value);
    return std::string(text, result.ptr);
}

// Clears the launch guard of an identity whichever way the launch leaves.
class LaunchGuard {
public:
    LaunchGuard(std::function<void()> release) : release_(std::move(release)) {}
    ~LaunchGuard() { release_(); }

private:
    std::function<void()> release_;
};

} // namespace

Execution ProcessManager::launch(const LaunchSpec &spec, ProviderID provider,
                                 const ExecutionID &execution,
                                 const std::optional<SessionKey> &session) {
    if (session && session->machine())
        return remote_.launchRemote(spec, provider, execution, session, *session->machine(),
                                    ExecutionRole::agent);
    auto variables = launchEnvironment(environment_->values(), spec.environment());
    variables["CORVANE_EXECUTION_ID"] = execution.description();
    return start(spec, variables, provider, execution, session, ExecutionRole::agent);
}

std::filesystem::path ProcessManager::writeSupportFiles(const LaunchSpec &spec, ProviderID provider,
                                                        const ExecutionID &execution) const {
    const auto folder = launchDirectory(execution);
    try {
        std::filesystem::create_directories(folder.parent_path());
        makePrivateFolder(folder);
        for (const auto &file : spec.supportFiles()) {
            writeFileAtomically(folder / file.name, file.contents, 0600);
        }
    } catch (const std::exception &error) {
        throw CorvaneError::launchFailed(provider, std::string("support files: ") + error.what());
    }
    return folder;
}

Execution ProcessManager::start(const LaunchSpec &spec, const Environment &variables,
                                ProviderID provider, const ExecutionID &execution,
                                const std::optional<SessionKey> &session, ExecutionRole role) {
    if (session && session->machine())
        throw CorvaneError::launchFailed(provider, "that session is on another computer");
    if (tmux_)
        return launchHosted(spec, variables, provider, execution, session, role, *tmux_);

    std::optional<std::filesystem::path> folder;
    if (!spec.supportFiles().empty())
        folder = writeSupportFiles(spec, provider, execution);
    std::vector<std::string> arguments{spec.executable().filename().string()};
    for (auto &argument : substitutePlaceholders(spec.arguments(), spec.supportFiles(), folder))
        arguments.push_back(std::move(argument));

    std::shared_ptr<PseudoTerminal> terminal;
    try {
        terminal = std::make_shared<PseudoTerminal>(
            spec.executable(), arguments, environmentList(variables), spec.workingDirectory(),
            initialColumns, initialRows, false, false);
    } catch (const std::exception &error) {
        removeSupportDirectory(folder);
        throw CorvaneError::launchFailed(provider, error.what());
    }

    auto buffer = std::make_shared<OutputBuffer>(outputHighWaterMark, outputLowWaterMark);
    buffer->setResumeReading([weak = std::weak_ptr<PseudoTerminal>(terminal)] {
        if (const auto terminal = weak.lock())
            terminal->resumeReading();
    });
    auto slot = std::make_shared<TerminalSlot>(terminal, initialColumns, initialRows);
    auto io = std::make_shared<PseudoTerminalIO>(slot, buffer, std::nullopt);
    const Execution started(execution, provider, spec.workingDirectory(), clock_->now(),
                            ExecutionOrigin::corvane, ProcessRef::local(terminal->pid()),
                            std::nullopt, ExecutionHost::inProcess(), role,
                            spec.remoteControlName(), spec.rejoinedEntry, true);
    table_.insert(Entry{started, io, buffer, slot, folder, nullptr, terminal, std::nullopt, session,
                        std::nullopt, std::nullopt});

    hub_->holdBack(execution);
    try {
        startTerminal(*terminal, execution, buffer, role);
        Log::process().info("launched {} as {}, pid {}", Log::pub(what(role, provider)),
                            Log::pub(execution.description()), Log::pub(terminal->pid()));
        postStarted(started);
    } catch (const std::exception &error) {
        withdrawLaunch(execution);
        terminal->drop();
        removeSupportDirectory(folder);
        throw CorvaneError::launchFailed(provider, error.what());
    }
    return started;
}

void ProcessManager::withdrawLaunch(const ExecutionID &execution) {
    const std::optional<Entry> withdrawn = table_.erase(execution);
    hub_->discardHeld(execution);
    // The entry's viewer, watch and tasks go here, outside the lock.
}

std::map<std::string, std::string>
ProcessManager::sessionMetadata(const LaunchSpec &spec, ProviderID provider,
                                const ExecutionID &execution, Date launchedAt, ExecutionRole role,
                                const std::optional<SessionKey> &session) {
    std::map<std::string, std::string> metadata{
        {"CORVANE_EXECUTION_ID", execution.description()},
        {"CORVANE_PROVIDER", std::string(rawValue(provider))},
        {"CORVANE_LAUNCHED_AT", shortestDecimal(date::secondsSince1970(launchedAt))},
        {"CORVANE_WORKING_DIRECTORY", spec.workingDirectory().string()},
        {"CORVANE_ROLE", std::string(corvane::rawValue(role))},
    };
    if (session)
        metadata["CORVANE_SESSION_KEY"] = session->rawValue();
    if (spec.remoteControlName())
        metadata["CORVANE_REMOTE_CONTROL_NAME"] = *spec.remoteControlName();
    if (spec.rejoinedEntry)
        metadata["CORVANE_REJOINED_ENTRY"] = *spec.rejoinedEntry;
    else if (spec.remoteControlName())
        metadata["CORVANE_REJOINED_ENTRY"] = "none";
    return metadata;
}

Execution ProcessManager::launchHosted(const LaunchSpec &spec, const Environment &variables,
                                       ProviderID provider, const ExecutionID &execution,
                                       const std::optional<SessionKey> &session, ExecutionRole role,
                                       const TmuxServer &server) {
    {
        std::lock_guard guard(lock_);
        launching_.insert(execution);
    }
    LaunchGuard guard([this, execution] {
        std::lock_guard guard(lock_);
        launching_.erase(execution);
    });

    const auto folder = writeSupportFiles(spec, provider, execution);
    const auto arguments = substitutePlaceholders(spec.arguments(), spec.supportFiles(), folder);

    const auto environmentFile = folder / "environment";
    try {
        std::vector<std::string> unsetting;
        if (role == ExecutionRole::shell)
            unsetting = {"TMUX", "TMUX_PANE"};
        HostedLaunch::writeEnvironmentFile(
            environmentFile,
            HostedLaunch::environmentFile(variables, unsetting, HostedLaunch::tmuxOwned()));
    } catch (const std::exception &error) {
        Log::process().error("{}: the launch's environment was not written: {}",
                             Log::pub(execution.description()), Log::priv(error.what()));
        removeSupportDirectory(folder);
        throw CorvaneError::launchFailed(provider, "could not write the launch's environment");
    }

    const auto name = TmuxServer::sessionName(execution);
    const Date launchedAt = clock_->now();

    std::vector<std::string> command{"/bin/sh",
                                     "-c",
                                     HostedLaunch::wrapper(),
                                     "corvane-env",
                                     environmentFile.string(),
                                     spec.workingDirectory().string(),
                                     spec.executable().string()};
    command.insert(command.end(), arguments.begin(), arguments.end());

    const auto metadata = sessionMetadata(spec, provider, execution, launchedAt, role, session);

    try {
        server.createSession(name, spec.workingDirectory(), command, metadata, initialColumns,
                             initialRows);
    } catch (const TmuxServer::Failure &failure) {
        if (failure.kind() == TmuxServer::Failure::Kind::refused) {
            removeSupportDirectory(folder);
            throw CorvaneError::launchFailed(provider,
                                             "tmux would not start the session: " + failure.text());
        }
        const auto presence = server.presence(name);
        switch (presence.kind) {
        case TmuxServer::Presence::Kind::present:
            Log::process().notice("tmux did not answer, but {} exists; carrying on",
                                  Log::pub(name));
            break;
        case TmuxServer::Presence::Kind::absent:
            removeSupportDirectory(folder);
            throw CorvaneError::launchFailed(provider,
                                             "tmux did not start the session: " + failure.text());
        case TmuxServer::Presence::Kind::unknown:
            // A session that did start still needs its files: the folder stays.
            throw CorvaneError::launchFailed(
                provider,
                "tmux could not be reached, and the session may have started: " + presence.reason);
        }
    }

    const auto pane = server.pane(name);
    if (!pane) {
        server.killSession(name);
        removeSupportDirectory(folder);
        throw CorvaneError::launchFailed(provider, "tmux did not report the new session");
    }

    const Execution started(execution, provider, spec.workingDirectory(), launchedAt,
                            ExecutionOrigin::corvane, ProcessRef::local(pane->pid), std::nullopt,
                            ExecutionHost::tmux(server.socket().string(), name), role,
                            spec.remoteControlName(), spec.rejoinedEntry, true);
    hub_->holdBack(execution);
    try {
        hold(started, name, folder, server, session);
        Log::process().info("launched {} as {} in tmux, pid {}", Log::pub(what(role, provider)),
                            Log::pub(execution.description()), Log::pub(pane->pid));
        postStarted(started);
    } catch (const std::exception &error) {
        withdrawLaunch(execution);
        server.killSession(name);
        removeSupportDirectory(folder);
        throw CorvaneError::launchFailed(provider, error.what());
    }
    return started;
}

void ProcessManager::startTerminal(PseudoTerminal &terminal, const ExecutionID &execution,
                                   std::shared_ptr<OutputBuffer> buffer, ExecutionRole role) {
    auto throttle = std::make_shared<ActivityThrottle>(clock_);
    const bool reportsActivity = role == ExecutionRole::agent;
    terminal.start(
        [hub = hub_, buffer, throttle, reportsActivity, execution](Bytes bytes) {
            if (reportsActivity) {
                if (const auto moment = throttle->moment())
                    hub->post(Event::activity(execution, *moment));
            }
            return buffer->append(std::move(bytes));
        },
        [buffer] { buffer->finish(); },
        [weak = weak_from_this(), execution](PseudoTerminal::Ending ending) {
            later(weak, execution, [execution, ending](ProcessManager &manager) {
                manager.recordEnding(execution, ending);
            });
        });
}

} // namespace corvane::core
