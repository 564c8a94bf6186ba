// Conversations that run outside the application: the question before a resume, its choices,
// views onto the outside runs and taking them over.
#include "CorvaneUI/Runner/ElsewhereSessions.h"

#include "CorvaneUI/Runner/AgentInstallations.h"
#include "CorvaneUI/Runner/RunLaunching.h"
#include "CorvaneUI/Runner/RunStopping.h"
#include "CorvaneUI/Runner/RunViews.h"

#include <QDir>

#include <cmath>

namespace corvane::ui {

namespace {

using PromptAction = core::ExternalSessionPrompt::Action;
using Stoppable = core::ExternalSessionPrompt::Stoppable;

// How far the start of a local process to be stopped may differ from the proved one.
constexpr double localStopTolerance = 2.0;

bool sameStart(const ExternalSession &match, const Stoppable &stoppable) {
    if (!(match.process() == stoppable.process))
        return false;
    if (match.session.processStartTicks && stoppable.startTicks)
        return *match.session.processStartTicks == *stoppable.startTicks;
    if (!match.session.processStartedAt)
        return false;
    const auto apart =
        std::chrono::duration<double>(*match.session.processStartedAt - stoppable.startedAt)
            .count();
    return std::abs(apart) <= 2.0;
}

} // namespace

ElsewhereSessions::ElsewhereSessions(RunActionParts parts, const SessionRunnerServices &services,
                                     QObject *parent)
    : ObservableObject(parent), parts_(parts), processes_(services.processes),
      launcher_(services.launcher), tmux_(services.tmux), background_(*services.background) {}

ElsewhereSessions::Takeover ElsewhereSessions::Takeover::resumed(SessionKey key) {
    return {Kind::resumed, std::move(key), {}, {}};
}
ElsewhereSessions::Takeover
ElsewhereSessions::Takeover::machineDidNotAnswer(core::UnansweredMachinePrompt prompt) {
    return {Kind::machineDidNotAnswer, {}, std::move(prompt), {}};
}
ElsewhereSessions::Takeover ElsewhereSessions::Takeover::ask(core::ExternalSessionPrompt prompt) {
    return {Kind::ask, {}, {}, std::move(prompt)};
}
ElsewhereSessions::Takeover ElsewhereSessions::Takeover::notResumed() {
    return {};
}

void ElsewhereSessions::setRunningElsewhere(core::RunningElsewhere elsewhere) {
    assign(runningElsewhere_, std::move(elsewhere), &ElsewhereSessions::runningElsewhereChanged);
}

bool ElsewhereSessions::canProveStart(const ExternalSession &session) const {
    const auto &machine = session.instance.machine;
    if (!machine)
        return true;
    std::optional<std::string> system = session.session.pidDomain;
    if (!system)
        if (auto computers = parts_.context.machines())
            system = computers->system(*machine);
    const bool hasTicks = session.session.processStartTicks.has_value();
    if (system && *system == "darwin")
        return !hasTicks;
    return hasTicks;
}

bool ElsewhereSessions::isRunningElsewhere(const SessionSummary &summary) const {
    if (parts_.table.runningKey(summary))
        return false;
    return runningElsewhere().contains(summary);
}

bool ElsewhereSessions::hasRunningElsewhere() const {
    return !runningElsewhere().identities.empty();
}

QCoro::Task<std::optional<std::string>> ElsewhereSessions::paneAddress(ExternalSession session) {
    if (session.instance.machine) {
        auto processes = processes_;
        auto job1 = [processes, process = session.process(),
                     recorded = session.session.tmuxTarget] {
            return processes->remotePaneAddress(process, recorded);
        };
        co_return co_await offMain(background_, job1);
    }
    auto panes = tmux_;
    if (!panes)
        co_return std::nullopt;
    auto job2 = [panes, record = session.session] {
        if (record.tmuxTarget && panes->resolve(*record.tmuxTarget))
            return std::optional(*record.tmuxTarget);
        return panes->paneAddress(record.pid);
    };
    co_return co_await offMain(background_, job2);
}

QCoro::Task<std::vector<PromptAction>>
ElsewhereSessions::actions(ExternalSession principal, std::vector<ExternalSession> matches,
                           Date now) {
    auto token = life_;
    std::vector<PromptAction> choices;
    if (principal.holder == ExternalSession::Holder::agent) {
        auto pane = co_await paneAddress(principal);
        if (!token.alive())
            co_return choices;
        if (pane)
            choices.push_back(PromptAction::openHere(*pane, principal.process()));
    }
    if (principal.session.conversationID)
        if (auto url = RemoteControlLink::url(*principal.session.conversationID))
            choices.push_back(PromptAction::openOnWeb(*url));
    if (principal.match == ExternalSession::Match::sameConversation) {
        std::vector<Stoppable> stoppable;
        bool everyOne = true;
        std::optional<ExternalSession> codexHeld;
        for (const auto &match : matches) {
            if (match.match != ExternalSession::Match::sameConversation)
                continue;
            if (!codexHeld && match.holder == ExternalSession::Holder::codexService)
                codexHeld = match;
            if (match.holder == ExternalSession::Holder::agent &&
                match.urgency(now) != ExternalSession::Urgency::active && canProveStart(match) &&
                match.session.processStartedAt)
                stoppable.push_back({match.process(), *match.session.processStartedAt,
                                     match.session.processStartTicks});
            else
                everyOne = false;
        }
        if (!stoppable.empty() && everyOne)
            choices.push_back(PromptAction::stopAndResume(stoppable));
        if (codexHeld) {
            auto found = parts_.installations.availability().find(principal.instance);
            if (found != parts_.installations.availability().end() && found->second.isInstalled() &&
                found->second.capabilities().contains(ProviderCapabilities::embeddedSession()))
                choices.push_back(PromptAction::resumeAfterCodex());
        }
    }
    if (principal.match == ExternalSession::Match::sameThread)
        choices.push_back(PromptAction::startSecondAgent());
    choices.push_back(PromptAction::cancel());
    co_return choices;
}

// The "nothing to ask" answer is returned as a whole LaunchGuardAnswer: a bare std::monostate would
// land in the task's own result slot as "no result yet" and fail the awaiting caller.
QCoro::Task<core::LaunchGuardAnswer>
ElsewhereSessions::answer(ExternalSessionSurvey survey, SessionSummary summary,
                          std::optional<std::filesystem::path> folder) {
    auto token = life_;
    std::optional<std::string> machine;
    if (auto id = summary.machine())
        machine = parts_.context.machineName(*id);
    if (auto principal = survey.principal(survey.takenAt)) {
        auto choices = co_await actions(*principal, survey.matches, survey.takenAt);
        if (!token.alive())
            co_return core::LaunchGuardAnswer{std::monostate{}};
        core::ExternalSessionPrompt prompt{summary,
                                           folder,
                                           *principal,
                                           static_cast<int>(survey.matches.size()) - 1,
                                           std::move(choices),
                                           survey.coverage.shortfall(),
                                           survey.takenAt,
                                           machine};
        co_return prompt;
    }
    if (survey.machineDidNotAnswer) {
        if (!machine)
            co_return core::LaunchGuardAnswer{std::monostate{}};
        co_return core::UnansweredMachinePrompt{summary, folder, *machine,
                                                *survey.machineDidNotAnswer, false};
    }
    if (!machine || survey.coverage.kind() == LiveSessionSurvey::Coverage::Kind::complete)
        co_return core::LaunchGuardAnswer{std::monostate{}};
    co_return core::UnansweredMachinePrompt{summary, folder, *machine,
                                            survey.coverage.shortfall().value_or(""), true};
}

QCoro::Task<ExternalSessionSurvey> ElsewhereSessions::surveyElsewhere(SessionSummary summary) {
    auto launcher = launcher_;
    auto job3 = [launcher, summary] { return launcher->externalSessions(summary); };
    co_return co_await offMain(background_, job3);
}

QCoro::Task<core::LaunchGuardAnswer>
ElsewhereSessions::launchGuard(SessionSummary summary,
                               std::optional<std::filesystem::path> folder) {
    auto token = life_;
    auto survey = co_await surveyElsewhere(summary);
    if (!token.alive())
        co_return core::LaunchGuardAnswer{std::monostate{}};
    co_return co_await answer(std::move(survey), std::move(summary), std::move(folder));
}

QCoro::Task<std::optional<core::ExternalSessionPrompt>>
ElsewhereSessions::externalSessions(SessionSummary summary,
                                    std::optional<std::filesystem::path> folder) {
    auto result = co_await launchGuard(std::move(summary), std::move(folder));
    if (auto *prompt = std::get_if<core::ExternalSessionPrompt>(&result))
        co_return *prompt;
    co_return std::nullopt;
}

QCoro::Task<std::optional<SessionKey>> ElsewhereSessions::openHere(SessionSummary summary,
                                                                   std::string tmuxTarget,
                                                                   ProcessRef process,
                                                                   std::optional<Stoppable> proof) {
    auto token = life_;
    const ProviderID provider = summary.provider();
    std::optional<core::TmuxNavigator::Target> target;
    if (process.isLocal()) {
        auto panes = tmux_;
        if (!panes)
            co_return std::nullopt;
        auto job4 = [panes, tmuxTarget] { return panes->resolve(tmuxTarget); };
        target = co_await offMain(background_, job4);
        if (!token.alive() || !target)
            co_return std::nullopt;
    }
    const SessionKey key = summary.key();
    if (parts_.table.isLive(key)) {
        parts_.launching.setLaunchFailure(CorvaneError::launchFailed(
            provider, summary.displayName() +
                          " is already running in Corvane. Close its view first, or stop it "
                          "from the Session menu, and then open the one in your terminal."));
        co_return std::nullopt;
    }
    auto processes = processes_;
    std::optional<Execution> view;
    try {
        if (process.isLocal()) {
            const std::filesystem::path folder =
                summary.workingDirectory().value_or(QDir::homePath().toStdString());
            auto job5 = [processes, target = *target, pid = process.number(), provider, folder] {
                return processes->openView(target, pid, provider, folder);
            };
            view = co_await offMain(background_, job5);
        } else {
            auto job6 = [processes, tmuxTarget, process, provider, folder = remoteFolder(summary)] {
                return processes->openRemoteView(tmuxTarget, process, provider, folder);
            };
            view = co_await offMain(background_, job6);
        }
    } catch (const CorvaneError &error) {
        if (token.alive())
            parts_.launching.setLaunchFailure(error);
        co_return std::nullopt;
    } catch (const std::exception &error) {
        if (token.alive())
            parts_.launching.setLaunchFailure(CorvaneError::launchFailed(provider, error.what()));
        co_return std::nullopt;
    }
    if (!token.alive())
        co_return std::nullopt;
    // The proof goes with the view so that the process it shows can later be stopped safely;
    // this computer's views keep theirs too, for the same check.
    if (proof && proof->process == process)
        parts_.stopping.keepViewProof(view->id(), *proof);
    co_await parts_.context.forget(key, RunnerContext::Forget::executionOnly);
    if (!token.alive())
        co_return std::nullopt;
    co_await parts_.views.storeIO(view->id(), token);
    if (!token.alive())
        co_return std::nullopt;
    RunTable::Running run{.session = key, .execution = *view};
    run.conversationID = summary.conversationID();
    run.displayName = summary.displayName();
    if (const auto &project = summary.project()) {
        run.project = ProjectKey::withCanonicalPath(
            project->machine, project->machine
                                  ? ProjectKey::canonicalOnAnotherMachine(project->path)
                                  : ProjectKey::canonical(project->path));
        run.parentProject = project->worktreeParentKey();
    }
    parts_.context.record(run, key);
    parts_.views.makeView(key, view->id());
    co_return key;
}

QCoro::Task<ElsewhereSessions::Takeover>
ElsewhereSessions::takeOver(SessionSummary summary, std::optional<std::filesystem::path> folder,
                            std::vector<Stoppable> stopping) {
    auto token = life_;
    for (const auto &stoppable : stopping) {
        if (!stoppable.process.isLocal()) {
            auto launcher = launcher_;
            auto job7 = [launcher, stoppable] {
                return launcher->stopExternal(stoppable.process, stoppable.startedAt,
                                              stoppable.startTicks);
            };
            const bool stopped = co_await offMain(background_, job7);
            if (!token.alive())
                co_return Takeover::notResumed();
            if (!stopped)
                co_return co_await afterRefusedStop(summary, folder, stopping);
            continue;
        }
        auto processes = processes_;
        auto job8 = [processes, stoppable] {
            return processes->stopExternal(stoppable.process, stoppable.startedAt,
                                           localStopTolerance);
        };
        const bool stopped = co_await offMain(background_, job8);
        if (!token.alive())
            co_return Takeover::notResumed();
        if (!stopped) {
            parts_.launching.setLaunchFailure(
                CorvaneError::externalSessionSurvived(stoppable.process.number(), std::nullopt));
            co_return Takeover::notResumed();
        }
    }
    co_return co_await resumeAfterTakeover(std::move(summary), std::move(folder));
}

QCoro::Task<ElsewhereSessions::Takeover>
ElsewhereSessions::afterRefusedStop(SessionSummary summary,
                                    std::optional<std::filesystem::path> folder,
                                    std::vector<Stoppable> stopping) {
    auto token = life_;
    auto survey = co_await surveyElsewhere(summary);
    if (!token.alive())
        co_return Takeover::notResumed();
    if (!survey.machineDidNotAnswer)
        for (const auto &match : survey.matches)
            for (const auto &stoppable : stopping)
                if (sameStart(match, stoppable)) {
                    std::optional<std::string> machine;
                    if (match.instance.machine)
                        machine = parts_.context.machineName(*match.instance.machine);
                    parts_.launching.setLaunchFailure(
                        CorvaneError::externalSessionSurvived(match.session.pid, machine));
                    co_return Takeover::notResumed();
                }
    auto result = co_await answer(survey, summary, folder);
    if (!token.alive())
        co_return Takeover::notResumed();
    if (auto *prompt = std::get_if<core::ExternalSessionPrompt>(&result))
        co_return Takeover::ask(*prompt);
    if (auto *unanswered = std::get_if<core::UnansweredMachinePrompt>(&result))
        co_return Takeover::machineDidNotAnswer(*unanswered);
    co_return co_await resumeAfterTakeover(std::move(summary), std::move(folder));
}

QCoro::Task<ElsewhereSessions::Takeover>
ElsewhereSessions::resumeAfterTakeover(SessionSummary summary,
                                       std::optional<std::filesystem::path> folder) {
    const auto request = LaunchRequest::resume(std::move(summary), std::move(folder));
    auto key = co_await parts_.launching.launch(request);
    if (key)
        co_return Takeover::resumed(*key);
    co_return Takeover::notResumed();
}

QCoro::Task<std::optional<SessionKey>>
ElsewhereSessions::resumeAlongside(SessionSummary summary,
                                   std::optional<std::filesystem::path> folder) {
    const auto request =
        LaunchRequest::resume(std::move(summary), std::move(folder),
                              core::SessionLauncher::RemoteControlPolicy::deferToExisting);
    co_return co_await parts_.launching.launch(request);
}

std::filesystem::path ElsewhereSessions::remoteFolder(const SessionSummary &summary) const {
    if (summary.workingDirectory())
        return *summary.workingDirectory();
    if (summary.project())
        return summary.project()->path;
    auto machine = summary.machine();
    auto computers = parts_.context.machines();
    if (machine && computers)
        if (auto home = computers->home(*machine))
            return std::filesystem::path(*home) / "";
    return "/";
}

} // namespace corvane::ui
