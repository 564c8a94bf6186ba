#pragma once

#include "CorvaneUI/Kit/MainTask.h"
#include "CorvaneUI/Kit/ObservableObject.h"
#include "CorvaneUI/Runner/RunTable.h"
#include "CorvaneUI/Runner/RunnerServices.h"
#include "model/ExecutionID.h"
#include "model/ReportedActivity.h"
#include "model/SessionReport.h"
#include "model/SessionSummary.h"

#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <unordered_set>

namespace corvane::ui {

class PlanUsageWatch;

// What the runs report beyond their activity: the last status report of each recorded run,
// which the plan usage watch also sees, and the turns that ended while their session was not
// in front, until the person reads them. Main thread; the runner's survey files both.
class RunReports : public ObservableObject {
    Q_OBJECT

public:
    using Running = RunTable::Running;

    RunReports(const RunTable &table, const SessionRunnerServices &services,
               QObject *parent = nullptr);

    // Whether the run's session is the one the person looks at; installed by a window model,
    // which it holds weakly. A turn that ends in front is read as it ends.
    std::function<bool(const Running &)> isInFront;

    // --- Reports ---

    // The last report of each recorded run, by execution.
    const std::unordered_map<ExecutionID, SessionReport> &byExecution() const {
        return track(reports_, &RunReports::reportsChanged);
    }
    const std::shared_ptr<PlanUsageWatch> &planUsage() const {
        return track(planUsage_, &RunReports::planUsageChanged);
    }
    void setPlanUsage(std::shared_ptr<PlanUsageWatch> watch);
    // Asks the launcher for the live runs' reports, keeps those that say something new and
    // lets go of those of runs no longer recorded.
    QCoro::Task<> refresh();

    // --- Turns ---

    const std::unordered_set<ExecutionID> &unreadTurns() const {
        return track(unreadTurns_, &RunReports::unreadTurnsChanged);
    }
    bool hasUnreadTurn(const SessionSummary &summary) const;
    void markRead(const SessionSummary &summary);
    // Follows the run's turn through the activity the survey filed for it: a turn under way,
    // then one that ended waiting for input, which stays unread unless its session is in front.
    void noteTurn(const Running &run, const std::optional<ReportedActivity> &activity);
    // Lets go of the run's turns, for a run that ended or is forgotten.
    void forgetTurns(const ExecutionID &execution);

Q_SIGNALS:
    void reportsChanged();
    void unreadTurnsChanged();
    void planUsageChanged();

private:
    void forgetUnread(const ExecutionID &execution);

    const RunTable &table_;
    std::shared_ptr<RunnerLauncher> launcher_;
    Background &background_;

    std::unordered_map<ExecutionID, SessionReport> reports_;
    std::unordered_set<ExecutionID> unreadTurns_;
    std::unordered_set<ExecutionID> turnsUnderWay_;
    std::shared_ptr<PlanUsageWatch> planUsage_;
    TaskSlot lifeSlot_{this};
    Token life_ = lifeSlot_.begin();
};

} // namespace corvane::ui
