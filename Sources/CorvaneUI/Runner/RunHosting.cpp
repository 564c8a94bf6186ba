// Taking back the sessions that the application's tmux kept, here and on remote computers.
#include "CorvaneUI/Runner/SessionRunner.h"

#include "CorvaneUI/Runner/AgentInstallations.h"
#include "CorvaneUI/Runner/RunViews.h"

#include "model/Log.h"

#include <array>

namespace corvane::ui {

namespace {

SessionKey adoptionKey(const core::HostedSurvey::Adoption &adoption,
                       const std::optional<MachineID> &machine) {
    if (adoption.session)
        return *adoption.session;
    return SessionKey::launch(adoption.execution.id(), machine);
}

bool remoteOn(const ExecutionHost &host, const MachineID &machine) {
    const auto kind = host.kind();
    return (kind == ExecutionHost::Kind::remoteTmux ||
            kind == ExecutionHost::Kind::remoteForeignTmux ||
            kind == ExecutionHost::Kind::remoteDirect) &&
           host.machine() == machine;
}

} // namespace

SessionRunner::Running SessionRunner::adoptedRun(const SessionKey &key,
                                                 const Execution &execution) {
    Running run{.session = key, .execution = execution};
    run.displayName = std::string(displayName(execution.provider())) + " session";
    const auto machine = key.machine();
    run.project = ProjectKey::withCanonicalPath(
        machine, machine ? ProjectKey::canonicalOnAnotherMachine(execution.workingDirectory())
                         : ProjectKey::canonical(execution.workingDirectory()));
    return run;
}

QCoro::Task<core::HostedSurvey> SessionRunner::adoptHostedSessions() {
    auto token = life();
    auto processes = services_.processes;
    auto job2 = [processes] { return processes->adoptHostedSessions(true); };
    auto survey = co_await offMain(*services_.background, job2);
    if (!token.alive())
        co_return survey;
    co_await take(survey);
    if (!token.alive())
        co_return survey;
    if (services_.processes->hostsInTmux() && survey.shortfall) {
        assign(hostedShortfall_, survey.shortfall, &SessionRunner::hostedShortfallChanged);
        askAgainForHostedSessions();
    }
    co_return survey;
}

QCoro::Task<> SessionRunner::take(core::HostedSurvey survey) {
    auto token = life();
    if (services_.processes->hostsInTmux() && !survey.shortfall)
        assign(hasSurveyedHostedSessions_, true, &SessionRunner::hasSurveyedHostedSessionsChanged);
    for (const auto &adoption : survey.adopted)
        foundOnServer_.insert(adoption.execution.id());
    for (const auto &shell : survey.shells)
        foundOnServer_.insert(shell.execution.id());
    for (const auto &id : survey.unread)
        foundOnServer_.insert(id);
    if (!survey.adopted.empty()) {
        for (const auto &adoption : survey.adopted) {
            const SessionKey key = adoptionKey(adoption, std::nullopt);
            if (isLive(key))
                continue;
            co_await views_->storeIO(adoption.execution.id(), token);
            if (!token.alive())
                co_return;
            record(adoptedRun(key, adoption.execution), key);
            views_->makeView(key, adoption.execution.id());
            if (!adoption.execution.host().machine())
                installations_->countRan(adoption.execution.provider());
        }
        co_await refreshSurvey();
        if (!token.alive())
            co_return;
    }
    co_await shells_->adopt(survey.shells);
}

void SessionRunner::askAgainForHostedSessions() {
    if (hostedRetryRunning_)
        return;
    hostedRetryRunning_ = true;
    detach(askAgain(hostedRetry_.begin()), "asking the tmux server again");
}

QCoro::Task<> SessionRunner::askAgain(Token token) {
    long count = 0;
    while (token.alive() && !hostedRetryDelays_.empty()) {
        const auto delay =
            hostedRetryDelays_[std::min<std::size_t>(count, hostedRetryDelays_.size() - 1)];
        co_await services_.sleeper->sleep(delay, token);
        ++count;
        if (!token.alive())
            co_return;
        auto processes = services_.processes;
        auto job3 = [processes] { return processes->adoptHostedSessions(false); };
        auto survey = co_await offMain(*services_.background, job3);
        if (!token.alive())
            co_return;
        if (!survey.shortfall) {
            co_await take(survey);
            if (!token.alive())
                co_return;
            assign(hostedShortfall_, std::optional<std::string>(),
                   &SessionRunner::hostedShortfallChanged);
            hostedRetryRunning_ = false;
            Log::process().info("this computer's tmux server was read on the {} survey after the "
                                "launch's",
                                Log::pub(count));
            if (onHostedSurveyed)
                onHostedSurveyed();
            co_return;
        }
        assign(hostedShortfall_, survey.shortfall, &SessionRunner::hostedShortfallChanged);
    }
}

// --- Remote computers ---

QCoro::Task<> SessionRunner::handle(RemoteHostingEvent event) {
    const MachineID machine = event.machine;
    if (event.kind == RemoteHostingEvent::Kind::answered) {
        if (!answeredMachines_.contains(machine))
            mutate(
                answeredMachines_, [&](auto &set) { set.insert(machine); },
                &SessionRunner::answeredMachinesChanged);
        if (event.listedCompletely && !listedMachines_.contains(machine))
            mutate(
                listedMachines_, [&](auto &set) { set.insert(machine); },
                &SessionRunner::listedMachinesChanged);
        if (onMachineAnswered)
            onMachineAnswered(machine);
        co_return;
    }
    auto token = life();
    co_await adoptRemote(event.survey, machine);
    if (!token.alive())
        co_return;
    const auto &shortfall = event.survey.shortfall;
    auto stored = hostingShortfalls_.find(machine);
    if (shortfall && stored != hostingShortfalls_.end() && stored->second == *shortfall)
        co_return;
    if (shortfall) {
        mutate(
            hostingShortfalls_, [&](auto &map) { map.insert_or_assign(machine, *shortfall); },
            &SessionRunner::hostingShortfallsChanged);
        co_return;
    }
    if (stored != hostingShortfalls_.end())
        mutate(
            hostingShortfalls_, [&](auto &map) { map.erase(machine); },
            &SessionRunner::hostingShortfallsChanged);
    if (!answeredMachines_.contains(machine) || listedMachines_.contains(machine))
        co_return;
    auto processes = services_.processes;
    auto job4 = [processes, machine] { return processes->holdsSessionsInTmux(machine); };
    auto holds = co_await offMain(*services_.background, job4);
    if (!token.alive() || holds != true)
        co_return;
    if (!listedMachines_.contains(machine))
        mutate(
            listedMachines_, [&](auto &set) { set.insert(machine); },
            &SessionRunner::listedMachinesChanged);
    if (onMachineAnswered)
        onMachineAnswered(machine);
}

QCoro::Task<> SessionRunner::adoptRemote(core::HostedSurvey survey, MachineID machine) {
    auto token = life();
    auto launcher = services_.launcher;
    for (const auto &adoption : survey.adopted) {
        const SessionKey key = adoptionKey(adoption, machine);
        if (isLive(key))
            continue;
        co_await forget(key, Forget::executionOnly);
        if (!token.alive())
            co_return;
        auto job5 = [launcher, key] { return launcher->thread(key); };
        auto thread = co_await offMain(*services_.background, job5);
        if (!token.alive())
            co_return;
        co_await views_->storeIO(adoption.execution.id(), token);
        if (!token.alive())
            co_return;
        auto run = adoptedRun(key, adoption.execution);
        run.conversationID = thread;
        record(run, key);
        views_->makeView(key, adoption.execution.id());
    }
    std::vector<ExecutionID> remoteRuns;
    for (const auto &run : running_)
        if (run.isLive() && remoteOn(run.execution.host(), machine))
            remoteRuns.push_back(run.id());
    for (const auto &id : remoteRuns) {
        co_await views_->noteAttachCommand(id);
        if (!token.alive())
            co_return;
    }
    if (!survey.adopted.empty()) {
        co_await refreshSurvey();
        if (!token.alive())
            co_return;
    }
    if (!survey.shells.empty()) {
        co_await shells_->adopt(survey.shells);
        if (!token.alive())
            co_return;
    }
    const std::array providers{ProviderID::claudeCode, ProviderID::codex};
    for (auto provider : providers) {
        const ProviderInstance instance{machine, provider};
        auto job6 = [launcher, instance] {
            launcher->forgetAvailability(instance);
            return launcher->availability(instance);
        };
        auto answer = co_await offMain(*services_.background, job6);
        if (!token.alive())
            co_return;
        const auto &availability = installations_->availability();
        auto found = availability.find(instance);
        if (found == availability.end() || !(found->second == answer))
            installations_->setAvailability(instance, std::move(answer));
    }
}

std::filesystem::path SessionRunner::remoteFolder(const SessionSummary &summary) const {
    if (summary.workingDirectory())
        return *summary.workingDirectory();
    if (summary.project())
        return summary.project()->path;
    auto machine = summary.machine();
    auto computers = machines();
    if (machine && computers)
        if (auto home = computers->home(*machine))
            return std::filesystem::path(*home) / "";
    return "/";
}

bool SessionRunner::hasAnswered(const MachineID &machine) const {
    return answeredMachines().contains(machine);
}

bool SessionRunner::hasListed(const MachineID &machine) const {
    return answeredMachines().contains(machine) && listedMachines().contains(machine);
}

bool SessionRunner::isReachable(const Running &run) const {
    auto machine = run.session.machine();
    if (!machine)
        return true;
    auto computers = machines();
    if (!computers || !computers->isConnected(*machine))
        return false;
    return !unansweredInstances().contains(ProviderInstance{machine, run.execution.provider()});
}

bool SessionRunner::isRemoteView(const Running &run) const {
    return run.execution.host().kind() == ExecutionHost::Kind::remoteForeignTmux;
}

} // namespace corvane::ui
