// Launching new and resumed sessions, and the launch counter.
#include "CorvaneUI/Runner/RunLaunching.h"

#include "CorvaneUI/Runner/AgentInstallations.h"
#include "CorvaneUI/Runner/RunViews.h"

#include "CorvaneUI/Usage/UsageCounters.h"
#include "model/Log.h"

namespace corvane::ui {

namespace {

// A folder on another machine must not be resolved against this computer's file system, where the
// same path may be missing or lead elsewhere.
std::string canonicalOn(const std::optional<MachineID> &machine,
                        const std::filesystem::path &folder) {
    return machine ? ProjectKey::canonicalOnAnotherMachine(folder) : ProjectKey::canonical(folder);
}

} // namespace

RunLaunching::RunLaunching(RunnerContext &context, RunTable &table, RunViews &views,
                           AgentInstallations &installations, const SessionRunnerServices &services,
                           QObject *parent)
    : ObservableObject(parent), context_(context), table_(table), views_(views),
      installations_(installations), launcher_(services.launcher), processes_(services.processes),
      terminals_(services.terminals), background_(*services.background) {}

void RunLaunching::setLaunchFailure(std::optional<CorvaneError> failure) {
    assign(launchFailure_, std::move(failure), &RunLaunching::launchFailureChanged);
}

// The kind decides which optional may be read: a resume must carry its session, a new session its
// instance.
std::string RunLaunching::name(const Request &request) {
    if (request.kind == Request::Kind::resume)
        return request.session->displayName();
    return "New " + std::string(displayName(request.instance->provider)) + " session";
}

// For a resume, the project the session is already filed under wins over the requested folder.
// With neither there is no answer, and launchMarked() falls back to the execution's working
// directory.
std::optional<ProjectKey> RunLaunching::project(const Request &request) {
    if (request.kind == Request::Kind::newSession)
        return ProjectKey::withCanonicalPath(
            request.instance->machine, canonicalOn(request.instance->machine, *request.directory));
    const auto &summary = *request.session;
    if (const auto &project = summary.project())
        return ProjectKey::withCanonicalPath(project->machine,
                                             canonicalOn(project->machine, project->path));
    if (!request.directory)
        return std::nullopt;
    return ProjectKey::withCanonicalPath(summary.machine(),
                                         canonicalOn(summary.machine(), *request.directory));
}

void RunLaunching::logFailure(const CorvaneError &error, const Logger &log) {
    log.error("a launch failed: {}",
              Log::pub(error.underlyingDescription().value_or(error.userMessage())));
}

// Guards a launch on both sides: it registers with the installations, marks a resumed session as
// starting, and undoes both once launchMarked() has its result, whether that is a success or a
// failure.
QCoro::Task<RunLaunching::LaunchResult> RunLaunching::launchReporting(Request request) {
    const ProviderInstance agent = request.agent();
    if (!installations_.beginLaunch(agent))
        co_return LaunchResult::failed(CorvaneError::providerUpdating(agent.provider));
    std::optional<SessionKey> marked;
    if (request.kind == Request::Kind::resume) {
        const SessionKey key = request.session->key();
        // A second resume of the same session ends here and must give back the launch it has just
        // begun. New sessions have no key yet, so they are not marked and several may start at
        // once.
        if (starting_.contains(key)) {
            installations_.endLaunch(agent);
            co_return LaunchResult::alreadyStarting();
        }
        mutate(
            starting_, [&](auto &set) { set.insert(key); }, &RunLaunching::startingChanged);
        marked = key;
    }
    auto token = life_;
    auto result = co_await launchMarked(request, token);
    if (!token.alive())
        co_return result;
    // The mark goes only now, after the run is recorded, so on success there is no gap in which
    // the session is neither starting nor in the table.
    if (marked)
        mutate(
            starting_, [&](auto &set) { set.erase(*marked); }, &RunLaunching::startingChanged);
    installations_.endLaunch(agent);
    co_return result;
}

// Starts the process in the background, then records its run on the main thread. Exceptions from
// the start become failed results; each later await is followed by a token test, since the runner
// may be gone by then.
QCoro::Task<RunLaunching::LaunchResult> RunLaunching::launchMarked(Request request, Token token) {
    const ProviderInstance agent = request.agent();
    auto launcher = launcher_;
    std::optional<core::SessionLauncher::Launch> launch;
    try {
        if (request.kind == Request::Kind::newSession) {
            auto job1 = [launcher, folder = *request.directory, agent] {
                return launcher->startSession(folder, agent);
            };
            launch = co_await offMain(background_, job1);
        } else {
            // Refreshed before the writer test, so that a session being written to elsewhere is
            // noticed and not opened by a second writer.
            co_await context_.refreshSurvey();
            if (!token.alive())
                co_return LaunchResult::alreadyStarting();
            if (auto writer = table_.writerKey(*request.session))
                co_return LaunchResult::alreadyWriting(*writer);
            // Everything the job needs is copied into it, as it runs away from the main thread.
            auto job2 = [launcher, summary = *request.session, folder = request.directory,
                         policy = request.remoteControl] {
                return launcher->resume(summary, folder, policy);
            };
            launch = co_await offMain(background_, job2);
        }
    } catch (const CorvaneError &error) {
        logFailure(error, Log::ui());
        co_return LaunchResult::failed(error);
    } catch (const std::exception &error) {
        // Other exceptions are wrapped as a launch failure of this provider, so callers meet a
        // single error type.
        co_return LaunchResult::failed(CorvaneError::launchFailed(agent.provider, error.what()));
    } catch (...) {
        co_return LaunchResult::failed(
            CorvaneError::launchFailed(agent.provider, "an unknown error"));
    }
    if (!token.alive())
        co_return LaunchResult::alreadyStarting();

    // The launch is set here, since each path without one has returned. Its key comes from the
    // launcher, which is how a new session first gets one.
    const Execution execution = launch->execution;
    const SessionKey key = launch->session;
    co_await context_.forget(key, RunnerContext::Forget::executionOnly);
    // From here on the process is running, so even an early end reports the session as launched.
    if (!token.alive())
        co_return LaunchResult::launched(key);

    auto processes = processes_;
    auto job3 = [processes, id = execution.id()] { return processes->io(id); };
    auto io = co_await offMain(background_, job3);
    if (!token.alive())
        co_return LaunchResult::launched(key);
    // Kept before the run is recorded, so whoever reacts to the new run can already find its IO. A
    // launch without IO is still recorded, but no terminal view is made for it below.
    if (io)
        views_.keepIO(execution.id(), io);

    RunTable::Running run{.session = key, .execution = execution};
    run.displayName = name(request);
    // A resumed session keeps the conversation and user projects of its stored summary; only a new
    // one takes its projects from the request.
    if (request.kind == Request::Kind::resume) {
        const auto &summary = *request.session;
        run.conversationID = summary.conversationID();
        run.userProjects = summary.userProjects();
        if (summary.project())
            run.parentProject = summary.project()->worktreeParentKey();
    } else {
        run.userProjects = request.userProjects;
    }
    run.project = project(request);
    // Reached by a resume with neither a project nor a requested folder: the run is filed where
    // the execution actually works.
    if (!run.project)
        run.project = ProjectKey::withCanonicalPath(
            key.machine(), canonicalOn(key.machine(), execution.workingDirectory()));
    context_.record(run, key);

    if (io)
        terminals_->view(execution.id(), io, views_.theme(key), false);
    // Only a run on a remote machine needs this step, and the run has to be in the table before
    // it.
    if (execution.host().machine().has_value()) {
        co_await views_.noteAttachCommand(execution.id());
        if (!token.alive())
            co_return LaunchResult::launched(key);
    }

    std::optional<std::string> version;
    const auto &availability = installations_.availability();
    // Looked up after the awaits; an agent with no known availability is counted without a
    // version.
    if (auto found = availability.find(agent); found != availability.end())
        version = found->second.version();
    // Reached only once the run is recorded, so failed, duplicate and refused launches are not
    // counted.
    if (auto counters = installations_.usage()) {
        const bool remote = agent.machine.has_value();
        if (request.kind == Request::Kind::newSession)
            counters->record(UsageWeek::Started{agent.provider, version, remote});
        else
            counters->record(UsageWeek::Resumed{agent.provider, version, remote});
    }
    co_return LaunchResult::launched(key);
}

// Turns the detailed result into a key to open, or nothing.
QCoro::Task<std::optional<SessionKey>> RunLaunching::launch(Request request) {
    auto result = co_await launchReporting(std::move(request));
    switch (result.kind) {
    // A session that is already being written to yields the writer's key, so the caller can go to
    // that one instead of seeing a failure.
    case LaunchResult::Kind::launched:
    case LaunchResult::Kind::alreadyWriting:
        co_return result.key;
    case LaunchResult::Kind::failed:
        setLaunchFailure(result.error);
        co_return std::nullopt;
    // A resume already under way is no error, so the shown launch failure stays as it is.
    case LaunchResult::Kind::alreadyStarting:
        co_return std::nullopt;
    }
    co_return std::nullopt;
}

// Goes through launch(), so a failure here is also filed for display.
QCoro::Task<std::optional<SessionKey>>
RunLaunching::startSession(std::filesystem::path folder, ProviderInstance instance,
                           std::vector<UserProjectID> userProjects) {
    const auto request =
        Request::newSession(std::move(folder), std::move(instance), std::move(userProjects));
    co_return co_await launch(request);
}

} // namespace corvane::ui
