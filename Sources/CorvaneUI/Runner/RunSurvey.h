#pragma once

#include "CorvaneUI/Kit/MainTask.h"
#include "CorvaneUI/Kit/ObservableObject.h"
#include "CorvaneUI/Runner/RunTable.h"
#include "CorvaneUI/Runner/RunnerContext.h"
#include "CorvaneUI/Runner/RunnerServices.h"
#include "model/ExecutionID.h"
#include "model/ProviderInstance.h"
#include "model/ReportedActivity.h"
#include "model/SessionKey.h"
#include "model/SessionSummary.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace corvane::ui {

class AgentInstallations;
class ConsoleRuns;
class ElsewhereSessions;
class RunReports;
class RunViews;

// What the runs are found doing, filed into the run table: the live-session survey (what each
// run writes and bridges, its activity, its conversation when the index knows it, the
// instances that did not answer, newest survey first), and what the listed sessions tell of
// their runs (name, conversation, projects). Main thread; finds a run again by key and
// execution after every await, which its own life checks.
class RunSurvey : public ObservableObject {
    Q_OBJECT

public:
    using Running = RunTable::Running;

    RunSurvey(RunnerContext &context, RunTable &table, RunViews &views,
              AgentInstallations &installations, RunReports &reports, ElsewhereSessions &elsewhere,
              ConsoleRuns &console, const SessionRunnerServices &services,
              QObject *parent = nullptr);

    // The agent installations whose computer gave no answer to the last survey applied.
    const std::unordered_set<ProviderInstance> &unansweredInstances() const {
        return track(unansweredInstances_, &RunSurvey::unansweredInstancesChanged);
    }

    // Surveys the live sessions and files what it finds; a survey begun before one already
    // applied is dropped.
    QCoro::Task<> refresh();
    // Files what each live run reports doing (none when `reported` has nothing for it); runs
    // of instances in `unanswered` keep what they had. Returns the activity filed per run.
    std::vector<std::pair<ExecutionID, std::optional<ReportedActivity>>>
    fileActivities(const std::unordered_map<ExecutionID, ReportedActivity> &reported,
                   const std::unordered_set<ProviderInstance> &unanswered);

    // Brings the run of a listed session up to date with what the listing knows of it.
    void note(const SessionSummary &summary);
    void note(const std::string &name, const SessionKey &key);

    // Runs that wait for the person, where their computer answers.
    int blockedCount() const;
    bool hasSessionWaitingForPerson() const;

Q_SIGNALS:
    void unansweredInstancesChanged();

private:
    QCoro::Task<> fillInConversations(Token token);
    void noteProjects(const SessionSummary &summary);
    bool needsPersonCandidate(const Running &run) const;

    RunnerContext &context_;
    RunTable &table_;
    RunViews &views_;
    AgentInstallations &installations_;
    RunReports &reports_;
    ElsewhereSessions &elsewhere_;
    ConsoleRuns &console_;
    std::shared_ptr<RunnerLauncher> launcher_;
    std::shared_ptr<RunnerProcesses> processes_;
    Background &background_;

    // Keeps an older live-session survey from overwriting a newer one.
    struct Order {
        std::int64_t begun = 0;
        std::int64_t applied = 0;
    };
    Order order_;
    std::unordered_set<ProviderInstance> unansweredInstances_;
    TaskSlot lifeSlot_{this};
    Token life_ = lifeSlot_.begin();
};

} // namespace corvane::ui
