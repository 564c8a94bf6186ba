// The live-session survey: what each run writes and does; it files the turns and reports with
// the runner's reports() and has its installations() check the formats.
#include "CorvaneUI/Runner/RunSurvey.h"

#include "CorvaneUI/Runner/AgentInstallations.h"
#include "CorvaneUI/Runner/ConsoleRuns.h"
#include "CorvaneUI/Runner/ElsewhereSessions.h"
#include "CorvaneUI/Runner/RunReports.h"
#include "CorvaneUI/Runner/RunTable.h"
#include "CorvaneUI/Runner/RunViews.h"

namespace corvane::ui {

namespace {

std::optional<ProjectKey> projectKey(const ProjectRef &project) {
    return ProjectKey::withCanonicalPath(
        project.machine, project.machine ? ProjectKey::canonicalOnAnotherMachine(project.path)
                                         : ProjectKey::canonical(project.path));
}

} // namespace

RunSurvey::RunSurvey(RunnerContext &context, RunTable &table, RunViews &views,
                     AgentInstallations &installations, RunReports &reports,
                     ElsewhereSessions &elsewhere, ConsoleRuns &console,
                     const SessionRunnerServices &services, QObject *parent)
    : ObservableObject(parent), context_(context), table_(table), views_(views),
      installations_(installations), reports_(reports), elsewhere_(elsewhere), console_(console),
      launcher_(services.launcher), processes_(services.processes),
      background_(*services.background) {}

QCoro::Task<> RunSurvey::refresh() {
    // Copied into the coroutine's own frame, like the two shared pointers below: after an await
    // this object may be gone, so the token is asked before any member is touched.
    auto token = life_;
    // Tickets are taken at the start and compared once the survey is back. If survey 1 is slow and
    // survey 2 finishes first, applied is 2 and survey 1 stops at 2 >= 1; had survey 1 come first,
    // survey 2 would still pass, as 1 >= 2 is false.
    const std::int64_t ticket = ++order_.begun;
    auto processes = processes_;
    auto launcher = launcher_;
    auto job1 = [processes] { return processes->liveConsoleProcesses(); };
    auto consoleProcesses = co_await offMain(background_, job1);
    if (!token.alive())
        co_return;
    auto job2 = [launcher] { return launcher->survey(); };
    auto survey = co_await offMain(background_, job2);
    if (!token.alive() || order_.applied >= ticket)
        co_return;
    order_.applied = ticket;

    std::unordered_set<ExecutionID> consoleExecutions;
    for (const auto &[process, execution] : consoleProcesses)
        consoleExecutions.insert(execution);
    console_.noteConsoles(consoleExecutions, survey);

    // Wider than unanswered: an instance on another machine that gave less than a complete reading
    // of its register is added too. This set serves only the running-elsewhere list; the run edits
    // below go by survey.unanswered.
    auto untrusted = survey.unanswered;
    for (const auto &[instance, reading] : survey.registers)
        if (instance.machine &&
            reading.coverage.kind() != LiveSessionSurvey::Coverage::Kind::complete)
            untrusted.insert(instance);
    auto &elsewhere = elsewhere_;
    elsewhere.setRunningElsewhere(
        survey.elsewhere.carrying(elsewhere.runningElsewhere(), untrusted));
    assign(unansweredInstances_, survey.unanswered, &RunSurvey::unansweredInstancesChanged);

    bool writingChanged = false;
    // An ended run, or one whose instance did not answer, keeps its writing and bridges. Where the
    // instance did answer, a missing entry is itself an answer: the default-built value clears
    // what the run had. The returned flag lets the table tell its listeners once for the whole
    // pass, or not at all when nothing differs.
    table_.updateEach([&](Running &run) {
        if (!run.isLive() || survey.unanswered.contains(run.instance()))
            return false;
        bool changed = false;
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
        return changed;
    });
    const auto turns = fileActivities(survey.activity, survey.unanswered);
    // Runs with nothing reported are passed on too, with an empty optional, so that the end of an
    // activity is noted as well.
    for (const auto &[id, activity] : turns)
        if (const auto *run = table_.find(id))
            reports_.noteTurn(*run, activity);
    // Held back until the activities are filed and the turns noted, so that a listener to this
    // signal finds both in place.
    if (writingChanged)
        Q_EMIT table_.writingChanged();

    co_await reports_.refresh();
    if (!token.alive())
        co_return;
    co_await installations_.checkFormats(table_, survey);
    if (!token.alive())
        co_return;
    co_await fillInConversations(token);
}

QCoro::Task<> RunSurvey::fillInConversations(Token token) {
    // Keys and executions are copied out first, because the table may change during the awaits
    // below and leave pointers into it dangling.
    std::vector<std::pair<SessionKey, ExecutionID>> unknown;
    for (const auto &run : table_.runs())
        if (run.isLive() && run.writing.empty() && !run.conversationID)
            unknown.emplace_back(run.session, run.id());
    auto launcher = launcher_;
    for (const auto &[key, id] : unknown) {
        auto job3 = [launcher, key] { return launcher->thread(key); };
        auto thread = co_await offMain(background_, job3);
        if (!token.alive())
            co_return;
        // The run keeps its empty conversation ID, so the next refresh asks again if it is still
        // live and writing nothing.
        if (!thread)
            continue;
        const auto *run = table_.find(key);
        if (!run || run->id() != id)
            continue;
        table_.update(key, [&](Running &found) { found.conversationID = *thread; });
    }
}

std::vector<std::pair<ExecutionID, std::optional<ReportedActivity>>>
RunSurvey::fileActivities(const std::unordered_map<ExecutionID, ReportedActivity> &reported,
                          const std::unordered_set<ProviderInstance> &unanswered) {
    // With live runs A, B and C, a report for A alone and C's instance unanswered, the list holds
    // A with its activity and B with none; C is left out and so keeps its old activity in the
    // table.
    std::vector<std::pair<ExecutionID, std::optional<ReportedActivity>>> filed;
    for (const auto &run : table_.runs()) {
        if (!run.isLive() || unanswered.contains(run.instance()))
            continue;
        auto found = reported.find(run.id());
        std::optional<ReportedActivity> activity;
        if (found != reported.end())
            activity = found->second;
        filed.emplace_back(run.id(), activity);
    }
    table_.fileActivities(filed);
    return filed;
}

void RunSurvey::note(const SessionSummary &summary) {
    note(summary.displayName(), summary.key());
    // Called before the lookup below, which accepts only the listing's own key: the projects can
    // also reach a live run held under another key.
    noteProjects(summary);
    const auto *run = table_.find(summary.key());
    if (!run)
        return;
    const SessionKey key = summary.key();
    if (summary.conversationID() && summary.conversationID() != run->conversationID)
        table_.update(key,
                      [&](Running &found) { found.conversationID = summary.conversationID(); });
    if (const auto &project = summary.project()) {
        auto projectKeyOf = projectKey(*project);
        auto parent = project->worktreeParentKey();
        run = table_.find(key);
        if (projectKeyOf != run->project || parent != run->parentProject) {
            table_.update(key, [&](Running &found) {
                found.project = projectKeyOf;
                found.parentProject = parent;
            });
            views_.applyTheme(key);
        }
    }
}

// An empty name does not replace a known one, and an equal name is dropped here because a table
// update emits its change signal even when the edit alters nothing.
void RunSurvey::note(const std::string &name, const SessionKey &key) {
    const auto *run = table_.find(key);
    if (!run || name.empty() || name == run->displayName)
        return;
    table_.update(key, [&](Running &found) { found.displayName = name; });
}

void RunSurvey::noteProjects(const SessionSummary &summary) {
    std::optional<SessionKey> key;
    if (table_.find(summary.key()))
        key = summary.key();
    else
        key = table_.runningKey(summary);
    if (!key || !table_.find(*key))
        return;
    const auto *run = table_.find(*key);
    // An empty project list counts only once a listing has shown this run a non-empty one. A run
    // that has project P keeps it through an empty first listing; after a listing with P sets the
    // flag, a later empty listing does clear P.
    const bool wasConfirmed = run->userProjectsConfirmed;
    if (!summary.userProjects().empty() && !wasConfirmed)
        table_.update(*key, [](Running &found) { found.userProjectsConfirmed = true; });
    run = table_.find(*key);
    if (run->userProjects == summary.userProjects())
        return;
    if (summary.userProjects().empty() && !wasConfirmed)
        return;
    table_.update(*key, [&](Running &found) { found.userProjects = summary.userProjects(); });
    views_.applyTheme(*key);
}

bool RunSurvey::needsPersonCandidate(const Running &run) const {
    if (!run.isLive())
        return false;
    // A live run on this computer is a candidate even if its instance did not answer. On another
    // machine it also needs a connection and an answer to the last applied survey, since its filed
    // activity may otherwise be out of date.
    auto machine = run.session.machine();
    if (!machine)
        return true;
    auto computers = context_.machines();
    return computers && computers->isConnected(*machine) &&
           !unansweredInstances().contains(run.instance());
}

int RunSurvey::blockedCount() const {
    int count = 0;
    for (const auto &run : table_.runs())
        if (const auto &activity = table_.activityOf(run);
            needsPersonCandidate(run) && activity && activity->attention)
            ++count;
    return count;
}

bool RunSurvey::hasSessionWaitingForPerson() const {
    // Returning at the first match leaves the later runs' signals unobserved, which is enough:
    // while this run still waits, no change in theirs can alter the answer.
    for (const auto &run : table_.runs())
        if (const auto &activity = table_.activityOf(run);
            needsPersonCandidate(run) && activity && activity->isWaitingForPerson())
            return true;
    return false;
}

} // namespace corvane::ui
