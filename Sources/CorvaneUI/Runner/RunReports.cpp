// The runs' status reports and their turns, as the survey files them.
#include "CorvaneUI/Runner/RunReports.h"

#include "CorvaneUI/Usage/PlanUsageWatch.h"

namespace corvane::ui {

RunReports::RunReports(const RunTable &table, const SessionRunnerServices &services,
                       QObject *parent)
    : ObservableObject(parent), table_(table), launcher_(services.launcher),
      background_(*services.background) {}

void RunReports::setPlanUsage(std::shared_ptr<PlanUsageWatch> watch) {
    assign(planUsage_, std::move(watch), &RunReports::planUsageChanged);
}

// Gathers the requests on the main thread, asks the launcher in the background, then merges the
// answers back on the main thread. With no live run the background trip is skipped, but reports of
// removed runs are still pruned.
QCoro::Task<> RunReports::refresh() {
    auto token = life_;
    std::vector<core::SessionLauncher::ReportRequest> requests;
    for (const auto &run : table_.runs()) {
        if (!run.isLive())
            continue;
        core::SessionLauncher::ReportRequest request{run.id(), run.instance(), {run.session}};
        for (const auto &conversation : run.writing)
            if (auto key = conversation.sessionKey())
                request.sessions.push_back(key->qualified(conversation.instance.machine));
        requests.push_back(std::move(request));
    }
    std::unordered_map<ExecutionID, SessionReport> fresh;
    if (!requests.empty()) {
        auto launcher = launcher_;
        auto job = [launcher, requests] { return launcher->reports(requests); };
        fresh = co_await offMain(background_, job);
        // The object may be gone after the wait, so no member is touched before this check.
        if (!token.alive())
            co_return;
    }
    // Copied after the wait, not before, so that the merge starts from the reports as they stand
    // now.
    auto stored = reports_;
    for (const auto &[id, report] : fresh) {
        auto found = stored.find(id);
        if (found == stored.end() || !report.saysTheSame(found->second))
            stored.insert_or_assign(id, report);
    }
    // The table is read again because runs may have left it during the wait; a fresh report for
    // such a run is dropped here. An ended run still in the table keeps its last report.
    std::unordered_set<ExecutionID> recorded;
    for (const auto &run : table_.runs())
        recorded.insert(run.id());
    std::erase_if(stored, [&](const auto &item) { return !recorded.contains(item.first); });
    assign(reports_, std::move(stored), &RunReports::reportsChanged);
    // The watch gets the answers as they came, including those that repeat the stored report, and
    // an empty map when nothing was asked.
    if (planUsage_)
        planUsage_->observe(fresh);
}

void RunReports::noteTurn(const Running &run, const std::optional<ReportedActivity> &activity) {
    if (!activity)
        return;
    const ExecutionID &id = run.id();
    // A call for attention counts as a turn under way, whatever the state. Either one also clears
    // the unread mark, since a new turn replaces the one that waited to be read.
    if (activity->attention || activity->state.kind() == SessionState::Kind::running) {
        turnsUnderWay_.insert(id);
        if (unreadTurns_.contains(id))
            mutate(
                unreadTurns_, [&](auto &set) { set.erase(id); }, &RunReports::unreadTurnsChanged);
        return;
    }
    // Other states leave the turn under way, so a later waitingForInput still ends it.
    if (activity->state.kind() != SessionState::Kind::waitingForInput)
        return;
    // Only the first waitingForInput after a turn under way counts. For running, waiting, waiting:
    // the first wait erases the id and may mark it unread, the second finds nothing to erase and
    // returns, so a turn already read is not marked again.
    if (!turnsUnderWay_.erase(id))
        return;
    if (isInFront && isInFront(run))
        return;
    if (!unreadTurns_.contains(id))
        mutate(
            unreadTurns_, [&](auto &set) { set.insert(id); }, &RunReports::unreadTurnsChanged);
}

void RunReports::forgetTurns(const ExecutionID &execution) {
    turnsUnderWay_.erase(execution);
    if (unreadTurns_.contains(execution))
        mutate(
            unreadTurns_, [&](auto &set) { set.erase(execution); },
            &RunReports::unreadTurnsChanged);
}

void RunReports::markRead(const SessionSummary &summary) {
    if (unreadTurns_.empty())
        return;
    auto key = table_.runningKey(summary);
    const auto *run = key ? table_.find(*key) : nullptr;
    if (run && unreadTurns_.contains(run->id()))
        forgetUnread(run->id());
}

// Clears the unread mark alone; a turn under way stays noted, unlike in forgetTurns.
void RunReports::forgetUnread(const ExecutionID &execution) {
    mutate(
        unreadTurns_, [&](auto &set) { set.erase(execution); }, &RunReports::unreadTurnsChanged);
}

bool RunReports::hasUnreadTurn(const SessionSummary &summary) const {
    // Read through the tracking accessor before any return, so that a false answer from an empty
    // set is tracked too.
    if (unreadTurns().empty())
        return false;
    auto key = table_.runningKey(summary);
    const auto *run = key ? table_.find(*key) : nullptr;
    return run && unreadTurns().contains(run->id());
}

} // namespace corvane::ui
