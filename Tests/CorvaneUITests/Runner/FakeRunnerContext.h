/*
 * Lets the runner's parts be tested without a session runner, by standing in for the context they
 * call back into. The fake context writes each request to a log and applies records and removals
 * to the table that the parts share. The second type builds the parts over that context and over
 * fake processes, terminals and time. Tasks are started there and then driven by draining the pool
 * and the event loop in turn.
 */
#pragma once

#include "CorvaneUI/Runner/AgentInstallations.h"
#include "CorvaneUI/Runner/ConsoleRuns.h"
#include "CorvaneUI/Runner/ElsewhereSessions.h"
#include "CorvaneUI/Runner/RunHosting.h"
#include "CorvaneUI/Runner/RunLaunching.h"
#include "CorvaneUI/Runner/RunLookup.h"
#include "CorvaneUI/Runner/RunReports.h"
#include "CorvaneUI/Runner/RunResuming.h"
#include "CorvaneUI/Runner/RunStopping.h"
#include "CorvaneUI/Runner/RunSurvey.h"
#include "CorvaneUI/Runner/RunTable.h"
#include "CorvaneUI/Runner/RunViews.h"
#include "CorvaneUI/Runner/RunnerContext.h"
#include "CorvaneUI/Terminal/SessionShells.h"
#include "Runner/RunnerFixture.h"

#include <memory>
#include <optional>
#include <string>

namespace corvane::ui::testing {

// A runner context over a table of its own, for a part made without a session runner: it
// records into the table and writes down what the part asked of it.
class FakeRunnerContext final : public RunnerContext {
public:
    // The table is held by reference and has to outlive the context.
    explicit FakeRunnerContext(RunTable &table) : table_(table) {}

    std::shared_ptr<RunnerMachines> machines() const override { return computers; }
    void record(Running run, const SessionKey &key) override {
        // Logged before the insert, because the run is moved from in the next step and its name
        // would be gone.
        log.add("record " + key.rawValue() + " as " + run.displayName);
        table_.insert(std::move(run), key);
    }
    QCoro::Task<> forget(SessionKey key, Forget what) override {
        // Both kinds of request are logged, but only Forget::run takes the run out of the table.
        // For another kind a test sees the "forget execution of" entry and an unchanged table.
        log.add(std::string(what == Forget::run ? "forget " : "forget execution of ") +
                key.rawValue());
        if (what == Forget::run)
            table_.remove(key);
        co_return;
    }
    QCoro::Task<> refreshSurvey() override {
        // Only the request is noted and no survey runs, so the table stays as it is.
        log.add("survey");
        co_return;
    }

    std::shared_ptr<FakeMachines> computers = std::make_shared<FakeMachines>();
    CallLog log;

private:
    RunTable &table_;
};

// The runner's parts made in the runner's order over a fake context, without a session runner.
struct RunnerParts {
    // First member, so destroyed last: the parts below are handed references to it.
    Background background{2};
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(at(1000));
    // Bound to the same clock that the services carry, so sleeping and reading the time agree.
    std::shared_ptr<ManualSleeper> sleeper = std::make_shared<ManualSleeper>(*clock);
    std::shared_ptr<FakeLauncher> launcher = std::make_shared<FakeLauncher>();
    std::shared_ptr<FakeProcesses> processes = std::make_shared<FakeProcesses>();
    std::shared_ptr<FakeTerminals> terminals = std::make_shared<FakeTerminals>();
    // Reads the fakes above, so it has to be declared after them. The two shell fakes have no
    // member of their own and are reached through this object.
    SessionRunnerServices services = [this] {
        SessionRunnerServices made;
        made.launcher = launcher;
        made.processes = processes;
        made.terminals = terminals;
        made.shellProcesses = std::make_shared<FakeShellProcesses>();
        made.shellTerminals = std::make_shared<FakeShellTerminals>();
        made.clock = clock;
        made.sleeper = sleeper;
        made.background = &background;
        return made;
    }();
    // From here on the order is the order of need, since members are initialised as declared.
    // Stopping takes reports and hosting, acting takes launching and stopping, the survey takes
    // elsewhere and console, and resuming takes the lookup. Moving one up would hand it a part
    // that is not built yet.
    RunTable table;
    FakeRunnerContext context{table};
    SessionShells shells{services.shellProcesses, services.shellTerminals, background};
    RunViews views{table, processes, *terminals, shells, background};
    AgentInstallations installations{launcher, background, clock};
    RunLaunching launching{context, table, views, installations, services};
    RunHosting hosting{context, table, views, installations, shells, services};
    RunReports reports{table, services};
    RunStopping stopping{context, table, views, reports, hosting, installations, shells, services};
    RunActionParts acting{context, table, views, installations, launching, stopping};
    ElsewhereSessions elsewhere{acting, services};
    ConsoleRuns console{acting, elsewhere, services};
    RunSurvey survey{context, table, views, installations, reports, elsewhere, console, services};
    RunLookup lookup{context, table, survey, elsewhere};
    RunResuming resuming{acting, lookup, elsewhere, services};

    // Runs before any member is destroyed, so queued work still finds its parts alive.
    ~RunnerParts() { settle(); }

    void settle() {
        // A task can hop between the pool and the event loop many times, so each round serves
        // both. The fixed count ends the loop even if a task stays suspended.
        for (int round = 0; round < 40; ++round) {
            background.pool().waitForDone();
            EventLoop::drain();
        }
    }
    template <class T> T run(QCoro::Task<T> task) {
        // Shared with the detached task, so a task that outlives this call still has somewhere to
        // write. Settling does not move the clock: a task that sleeps on it has no result here,
        // and the call throws.
        auto out = std::make_shared<std::optional<T>>();
        detach(Runner::capture(std::move(task), out), "test");
        settle();
        if (!out->has_value())
            throw std::logic_error("the task did not finish");
        return std::move(**out);
    }
};

} // namespace corvane::ui::testing
