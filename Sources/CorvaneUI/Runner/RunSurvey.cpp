// The live-session survey: what each run writes and does; it files the turns and reports with
// reports() and has installations() check the formats.
#include "CorvaneUI/Runner/SessionRunner.h"

#include "CorvaneUI/Runner/AgentInstallations.h"
#include "CorvaneUI/Runner/ConsoleRuns.h"
#include "CorvaneUI/Runner/ElsewhereSessions.h"
#include "CorvaneUI/Runner/RunReports.h"
#include "CorvaneUI/Runner/RunViews.h"

namespace corvane::ui {

namespace {

std::optional<ProjectKey> projectKey(const ProjectRef &project) {
    return ProjectKey::withCanonicalPath(
        project.machine, project.machine ? ProjectKey::canonicalOnAnotherMachine(project.path)
                                         : ProjectKey::canonical(project.path));
}

} // namespace

QCoro::Task<> SessionRunner::refreshSurvey() {
    auto token = life();
    const std::int64_t ticket = ++surveyOrder_.begun;
    auto processes = services_.processes;
    auto launcher = services_.launcher;
    auto job1 = [processes] { return processes->liveConsoleProcesses(); };
    auto consoleProcesses = co_await offMain(*services_.background, job1);
    if (!token.alive())
        co_return;
    auto job2 = [launcher] { return launcher->survey(); };
    auto survey = co_await offMain(*services_.background, job2);
    if (!token.alive() || surveyOrder_.applied >= ticket)
        co_return;
    surveyOrder_.applied = ticket;

    std::unordered_set<ExecutionID> consoleExecutions;
    for (const auto &[process, execution] : consoleProcesses)
        consoleExecutions.insert(execution);
    console_->noteConsoles(consoleExecutions, survey);

    auto untrusted = survey.unanswered;
    for (const auto &[instance, reading] : survey.registers)
        if (instance.machine &&
            reading.coverage.kind() != LiveSessionSurvey::Coverage::Kind::complete)
            untrusted.insert(instance);
    elsewhere_->setRunningElsewhere(
        survey.elsewhere.carrying(elsewhere_->runningElsewhere(), untrusted));
    assign(unansweredInstances_, survey.unanswered, &SessionRunner::unansweredInstancesChanged);

    bool writingChanged = false;
    bool changed = false;
    auto table = running_;
    for (auto &run : table) {
        if (!run.isLive() || survey.unanswered.contains(run.instance()))
            continue;
        auto own = survey.own.find(run.id());
        auto writing = own == survey.own.end() ? decltype(run.writing){} : own->second;
        if (writing != run.writing) {
            run.writing = std::move(writing);
            writingChanged = changed = true;
        }
        auto bridged = survey.registerBridges.find(run.id());
        auto bridges =
            bridged == survey.registerBridges.end() ? decltype(run.bridges){} : bridged->second;
        if (bridges != run.bridges) {
            run.bridges = std::move(bridges);
            changed = true;
        }
    }
    if (changed)
        assign(running_, std::move(table), &SessionRunner::runningChanged);
    const auto turns = fileActivities(survey.activity, survey.unanswered);
    for (const auto &[id, activity] : turns)
        if (const auto *run = entryOf(id))
            reports_->noteTurn(*run, activity);
    if (writingChanged && onWritingChanged)
        onWritingChanged();

    co_await reports_->refresh();
    if (!token.alive())
        co_return;
    co_await installations_->checkFormats(*this, survey);
    if (!token.alive())
        co_return;
    co_await fillInConversations(token);
}

QCoro::Task<> SessionRunner::fillInConversations(Token token) {
    std::vector<std::pair<SessionKey, ExecutionID>> unknown;
    for (const auto &run : running_)
        if (run.isLive() && run.writing.empty() && !run.conversationID)
            unknown.emplace_back(run.session, run.id());
    auto launcher = services_.launcher;
    for (const auto &[key, id] : unknown) {
        auto job3 = [launcher, key] { return launcher->thread(key); };
        auto thread = co_await offMain(*services_.background, job3);
        if (!token.alive())
            co_return;
        if (!thread)
            continue;
        auto *run = mutableEntry(key);
        if (!run || run->id() != id)
            continue;
        mutate(
            running_, [&](auto &) { mutableEntry(key)->conversationID = *thread; },
            &SessionRunner::runningChanged);
    }
}

std::vector<std::pair<ExecutionID, std::optional<ReportedActivity>>>
SessionRunner::fileActivities(const std::unordered_map<ExecutionID, ReportedActivity> &reported,
                              const std::unordered_set<ProviderInstance> &unanswered) {
    std::vector<std::pair<ExecutionID, std::optional<ReportedActivity>>> filed;
    std::vector<ExecutionID> changed;
    // The table is edited in place without `runningChanged`: readers of an activity hear of
    // its change through that run's own signal.
    for (auto &run : running_) {
        if (!run.isLive() || unanswered.contains(run.instance()))
            continue;
        auto found = reported.find(run.id());
        std::optional<ReportedActivity> activity;
        if (found != reported.end())
            activity = found->second;
        if (activity != run.activity) {
            run.activity = activity;
            changed.push_back(run.id());
        }
        filed.emplace_back(run.id(), activity);
    }
    std::erase_if(activitySignals_, [this](const auto &entry) { return !entryOf(entry.first); });
    for (const ExecutionID &id : changed)
        if (auto found = activitySignals_.find(id); found != activitySignals_.end())
            found->second->notify();
    return filed;
}

std::optional<ReportedActivity> SessionRunner::activity(const SessionSummary &summary) const {
    auto key = runningKey(summary);
    const auto *run = key ? entry(*key) : nullptr;
    if (!run)
        return std::nullopt;
    return activityOf(*run);
}

const std::optional<ReportedActivity> &SessionRunner::activityOf(const Running &run) const {
    auto &signal = activitySignals_[run.id()];
    if (!signal)
        signal = std::make_unique<RunActivitySignal>();
    signal->observe();
    return run.activity;
}

void SessionRunner::note(const SessionSummary &summary) {
    note(summary.displayName(), summary.key());
    noteProjects(summary);
    const auto *run = entry(summary.key());
    if (!run)
        return;
    const SessionKey key = summary.key();
    if (summary.conversationID() && summary.conversationID() != run->conversationID)
        mutate(
            running_, [&](auto &) { mutableEntry(key)->conversationID = summary.conversationID(); },
            &SessionRunner::runningChanged);
    if (const auto &project = summary.project()) {
        auto projectKeyOf = projectKey(*project);
        auto parent = project->worktreeParentKey();
        run = entry(key);
        if (projectKeyOf != run->project || parent != run->parentProject) {
            mutate(
                running_,
                [&](auto &) {
                    auto *editing = mutableEntry(key);
                    editing->project = projectKeyOf;
                    editing->parentProject = parent;
                },
                &SessionRunner::runningChanged);
            views_->applyTheme(key);
        }
    }
}

void SessionRunner::note(const std::string &name, const SessionKey &key) {
    const auto *run = entry(key);
    if (!run || name.empty() || name == run->displayName)
        return;
    mutate(
        running_, [&](auto &) { mutableEntry(key)->displayName = name; },
        &SessionRunner::runningChanged);
}

void SessionRunner::noteProjects(const SessionSummary &summary) {
    std::optional<SessionKey> key;
    if (entry(summary.key()))
        key = summary.key();
    else
        key = runningKey(summary);
    if (!key || !entry(*key))
        return;
    const auto *run = entry(*key);
    const bool wasConfirmed = run->userProjectsConfirmed;
    if (!summary.userProjects().empty() && !wasConfirmed)
        mutate(
            running_, [&](auto &) { mutableEntry(*key)->userProjectsConfirmed = true; },
            &SessionRunner::runningChanged);
    run = entry(*key);
    if (run->userProjects == summary.userProjects())
        return;
    if (summary.userProjects().empty() && !wasConfirmed)
        return;
    mutate(
        running_, [&](auto &) { mutableEntry(*key)->userProjects = summary.userProjects(); },
        &SessionRunner::runningChanged);
    views_->applyTheme(*key);
}

bool SessionRunner::needsPersonCandidate(const Running &run) const {
    if (!run.isLive())
        return false;
    auto machine = run.session.machine();
    if (!machine)
        return true;
    auto computers = machines();
    return computers && computers->isConnected(*machine) &&
           !unansweredInstances().contains(run.instance());
}

int SessionRunner::blockedCount() const {
    int count = 0;
    for (const auto &run : running())
        if (const auto &activity = activityOf(run);
            needsPersonCandidate(run) && activity && activity->attention)
            ++count;
    return count;
}

bool SessionRunner::hasSessionWaitingForPerson() const {
    for (const auto &run : running())
        if (const auto &activity = activityOf(run);
            needsPersonCandidate(run) && activity && activity->isWaitingForPerson())
            return true;
    return false;
}

} // namespace corvane::ui
