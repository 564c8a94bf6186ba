/*
 * Drives the runner's stopping part against fakes and checks whom a stop reaches, when a wait for
 * it ends and what quitting does. The fakes note each request as a line of text in a log, and a
 * process's end is played by posting an exited event, so a stop request alone ends nothing. Runs
 * enter the table through record, through a resume, or through openHere, which can also take a
 * Stoppable as proof of the process behind a view. Waits go by the fixture's manual clock and move
 * on when a test advances it. The last test needs no runner and calls the logging function
 * directly.
 */
#include "Runner/RunnerFixture.h"

#include "CorvaneUI/App/QuitPrompt.h"
#include "CorvaneUI/Runner/ElsewhereSessions.h"
#include "CorvaneUI/Runner/RunLookup.h"
#include "CorvaneUI/Runner/RunResuming.h"
#include "CorvaneUI/Runner/RunStopping.h"
#include <gtest/gtest.h>

namespace corvane::ui::testing {
namespace {

using Event = core::ExecutionEvent;
using Stoppable = core::ExternalSessionPrompt::Stoppable;

// A Runner already started and settled, so that the events a test posts find the runner listening.
struct Stopping : Runner {
    Stopping() {
        runner->start();
        settle();
    }
    // Begins a stop without waiting for its end. The returned slot is empty while the wait goes on
    // and then holds its answer, so a test can tell still waiting from false; settling first lets
    // the stop request go out before the caller looks at the log.
    std::shared_ptr<std::optional<bool>> stopAndWait(const std::string &k) {
        auto out = std::make_shared<std::optional<bool>>();
        detach(capture(runner->stopping().stopAndWait(key(k)), out), "stop and wait");
        settle();
        return out;
    }
};

TEST(SessionRunnerStopping, StopAndWaitReturnsWhenTheRunEndsOrAtItsTimeout) {
    Stopping r;
    // With no run under the key there is nothing to wait for, and the answer is true.
    EXPECT_TRUE(r.run(r.runner->stopping().stopAndWait(key("claude:none"))));

    r.record("claude:aaaa", execution(1));
    auto ends = r.stopAndWait("claude:aaaa");
    EXPECT_TRUE(r.processes->log.has("hang up " + executionID(1).description()));
    r.advance(std::chrono::seconds(2));
    EXPECT_FALSE(ends->has_value());
    // Two seconds passed without an answer, well inside the default timeout; the posted end, not
    // the hang-up request, is what completes the wait.
    r.post(Event::exited(execution(1).ended(ExitStatus::signalled(1))));
    r.advance(std::chrono::milliseconds(50));
    EXPECT_EQ(*ends, std::optional(true));

    r.record("claude:bbbb", execution(2));
    // With a limit of one second, the wait is still open at 950 ms and has given up at 1050 ms. It
    // then answers false, since the run never reported an end.
    r.runner->stopping().setStopTimeout(std::chrono::seconds(1));
    auto ignores = r.stopAndWait("claude:bbbb");
    r.advance(std::chrono::milliseconds(950));
    EXPECT_FALSE(ignores->has_value());
    r.advance(std::chrono::milliseconds(100));
    EXPECT_EQ(*ignores, std::optional(false));

    // A newer execution recorded under the key ends the wait.
    r.record("claude:cccc", execution(3));
    // The wait is for execution 3, not for the key. Once the key holds execution 4, the answer is
    // true although no exit of 3 was posted, and 50 ms is too short for the timeout to be the
    // cause.
    auto replaced = r.stopAndWait("claude:cccc");
    r.record("claude:cccc", execution(4));
    r.advance(std::chrono::milliseconds(50));
    EXPECT_EQ(*replaced, std::optional(true));
}

// A run in tmux on another computer needs a connection, and a view there needs both a connection
// and a proof. A direct remote run can be stopped even with the connection down.
TEST(SessionRunnerStopping, WhatMayBeStoppedDependsOnWhereItRuns) {
    struct Case {
        const char *name;
        ExecutionHost host;
        bool connected;
        bool proof;
        bool stoppable;
    };
    const MachineID machine = studio();
    const Case cases[] = {
        {"tmux here", ExecutionHost::tmux("/s", "a"), false, false, true},
        {"in process", ExecutionHost::inProcess(), false, false, true},
        {"direct, connection down", ExecutionHost::remoteDirect(machine), false, false, true},
        {"tmux there, not connected", ExecutionHost::remoteTmux(machine, "/s", "a"), false, false,
         false},
        {"tmux there, connected", ExecutionHost::remoteTmux(machine, "/s", "a"), true, false, true},
        {"view there without proof", ExecutionHost::remoteForeignTmux(machine, "w:@1.%1"), true,
         false, false},
        {"view there with proof", ExecutionHost::remoteForeignTmux(machine, "w:@1.%1"), true, true,
         true},
        {"view there, not connected", ExecutionHost::remoteForeignTmux(machine, "w:@1.%1"), false,
         true, false},
        {"person's pane here without proof", ExecutionHost::foreignTmux("w:@1.%1"), false, false,
         false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Stopping r;
        // Runs on another computer are keyed with its identifier, so the key has to follow the
        // host of the case.
        const bool remote = c.host.machine().has_value();
        const std::string k = remote ? "claude:aaaa@" + machine.rawValue() : "claude:aaaa";
        if (c.connected)
            r.machines->connected.insert(machine.rawValue());
        // Sets what the fake hands out when a view is opened, so that the opened entry has the
        // host of the case.
        r.processes->viewExecution = execution(1, c.host);
        r.processes->remotePane = "w:@1.%1";
        if (c.proof) {
            // The proof can come in only by opening the view, as record has no place for it. The
            // process the view shows and the one in the proof are the same, 42 on the host's
            // machine.
            auto opened = r.run(r.runner->elsewhere().openHere(
                summary(k), "w:@1.%1", ProcessRef::make(c.host.machine(), 42),
                Stoppable{ProcessRef::make(c.host.machine(), 42), at(1), std::nullopt}));
            ASSERT_TRUE(opened);
        } else {
            r.record(k, execution(1, c.host));
        }
        EXPECT_EQ(r.runner->stopping().canStop(*r.runner->lookup().running(key(k))), c.stoppable);
        // The same host with an exit status is refused in every case, whatever the connection or
        // proof.
        EXPECT_FALSE(r.runner->stopping().canStop(SessionRunner::Running{
            .session = key(k), .execution = execution(1, c.host, 0, ExitStatus::exited(0))}));
    }
}

TEST(SessionRunnerStopping, APersonsOwnPaneIsStoppedOnlyThroughItsProof) {
    Stopping r;
    r.processes->viewExecution = execution(1, ExecutionHost::foreignTmux("w:@1.%1"));
    // Without a navigator nothing opens; give the runner one through a fake.
    struct Panes : ForeignPanes {
        std::optional<core::TmuxNavigator::Target> resolve(const std::string &address) override {
            return core::TmuxNavigator::Target::fromAddress(address);
        }
        // Whatever process is asked about, the answer is the one pane the views below are opened
        // on.
        std::optional<std::string> paneAddress(std::int32_t) override { return "w:@1.%1"; }
    };
    // The second runner is built on the fixture's fakes, so their logs and r.run serve it too;
    // only the tmux navigator is new.
    SessionRunnerServices services;
    services.launcher = r.launcher;
    services.processes = r.processes;
    services.terminals = r.terminals;
    services.shellProcesses = std::make_shared<FakeShellProcesses>();
    services.shellTerminals = std::make_shared<FakeShellTerminals>();
    services.tmux = std::make_shared<Panes>();
    services.clock = r.clock;
    services.sleeper = r.sleeper;
    // A plain pointer into the fixture. The runner is declared after r and therefore destroyed
    // before it, and that order must stay.
    services.background = &r.background;
    SessionRunner runner(services);

    // A view opened without a proof: its process is never signalled.
    ASSERT_TRUE(r.run(runner.elsewhere().openHere(summary("claude:aaaa"), "w:@1.%1",
                                                  ProcessRef::local(42), std::nullopt)));
    // Both ways to reach the process are ruled out below: hanging up the view's execution 1 and
    // signalling the external process 42.
    r.run(runner.stopping().stop(key("claude:aaaa"), core::StopMode::hangUp));
    EXPECT_FALSE(r.processes->log.has("hang up " + executionID(1).description()));
    EXPECT_FALSE(r.processes->log.has("stop external 42"));

    // With the proof, the stop goes to the proved process, checked by its start.
    r.processes->viewExecution = execution(2, ExecutionHost::foreignTmux("w:@1.%1"));
    ASSERT_TRUE(
        r.run(runner.elsewhere().openHere(summary("claude:bbbb"), "w:@1.%1", ProcessRef::local(43),
                                          Stoppable{ProcessRef::local(43), at(1), std::nullopt})));
    r.run(runner.stopping().stop(key("claude:bbbb"), core::StopMode::hangUp));
    // The signal goes to process 43 from the proof, while execution 2, which is merely the view
    // onto the person's pane, is not hung up.
    EXPECT_TRUE(r.processes->log.has("stop external 43"));
    EXPECT_FALSE(r.processes->log.has("hang up " + executionID(2).description()));
}

TEST(SessionRunnerStopping, ARemoteViewIsStoppedThroughItsComputerThenClosed) {
    Stopping r;
    const MachineID machine = studio();
    const std::string k = "claude:aaaa@" + machine.rawValue();
    r.machines->connected.insert(machine.rawValue());
    r.processes->viewExecution = execution(1, ExecutionHost::remoteForeignTmux(machine, "w:@1.%1"));
    ASSERT_TRUE(r.run(
        r.runner->elsewhere().openHere(summary(k), "w:@1.%1", ProcessRef::remote(machine, 42),
                                       Stoppable{ProcessRef::remote(machine, 42), at(1), 7})));
    auto stopped = r.stopAndWait(k);
    // For a process on another computer the request goes through the launcher and names the
    // machine, unlike the local case, where the processes port logs it.
    EXPECT_TRUE(r.launcher->log.has("stop external 42@" + machine.rawValue()));
    EXPECT_TRUE(r.processes->log.has("close view " + executionID(1).description()));
    // The agent's stop and the closing of the view are only requests; the wait ends when the
    // view's own execution is reported as exited.
    r.post(Event::exited(execution(1).ended(ExitStatus::exited(0))));
    r.advance(std::chrono::milliseconds(20));
    EXPECT_EQ(*stopped, std::optional(true));

    // Declined by the computer: nothing is closed.
    r.processes->log.clear();
    // The launcher now refuses external stops. The wait answers false and the view stays open,
    // since the session behind it is still running.
    r.launcher->stopsExternal = false;
    r.processes->viewExecution = execution(2, ExecutionHost::remoteForeignTmux(machine, "w:@1.%1"));
    const std::string other = "claude:bbbb@" + machine.rawValue();
    ASSERT_TRUE(r.run(
        r.runner->elsewhere().openHere(summary(other), "w:@1.%1", ProcessRef::remote(machine, 43),
                                       Stoppable{ProcessRef::remote(machine, 43), at(1), 7})));
    EXPECT_FALSE(r.run(r.runner->stopping().stopAndWait(key(other))));
    EXPECT_FALSE(r.processes->log.has("close view " + executionID(2).description()));
}

TEST(SessionRunnerStopping, ReleasingAnEndedRunFreesItsViewButKeepsTheEntry) {
    Stopping r;
    // Two launches are queued under one key, and each resume takes the next: execution 1 first,
    // then execution 2.
    r.launcher->launches.push_back(r.launchOf(1, "claude:aaaa"));
    r.launcher->launches.push_back(r.launchOf(2, "claude:aaaa"));
    r.run(r.runner->resuming().resume(summary("claude:aaaa"), std::nullopt));
    EXPECT_TRUE(r.terminals->existingView(executionID(1)));
    // Execution 9 was never recorded, and an unknown execution counts as not running.
    EXPECT_FALSE(r.runner->stopping().mayStillRun(executionID(9)));
    EXPECT_TRUE(r.runner->stopping().mayStillRun(executionID(1)));
    // Must be set before the exit is posted, so that the ended run is held and its view is kept.
    r.runner->isHeld = [](const SessionRunner::Running &) { return true; };
    r.post(Event::exited(execution(1).ended(ExitStatus::exited(0))));
    EXPECT_FALSE(r.runner->stopping().mayStillRun(executionID(1)));
    EXPECT_TRUE(r.terminals->existingView(executionID(1))) << "held: the view stays";
    // The new run takes over the key, and at that point the held one is let go: its view is freed
    // and execution 1 discarded, while the key is live again with execution 2.
    r.run(r.runner->resuming().resume(summary("claude:aaaa"), std::nullopt));
    EXPECT_FALSE(r.terminals->existingView(executionID(1)));
    EXPECT_TRUE(r.processes->log.has("discard " + executionID(1).description()));
    EXPECT_TRUE(r.runner->lookup().isLive(key("claude:aaaa")));
}

TEST(SessionRunnerStopping, QuittingStopsWhatEndsWithTheAppAndSavesLast) {
    struct Case {
        QuitPrompt::Choice choice;
        // The whole log is compared, so the order counts and one extra call fails the case. Cancel
        // expects an empty log, which means that the quitting hook is not run either.
        std::vector<std::string> calls;
        bool result, stoppingAll;
    };
    const Case cases[] = {
        {QuitPrompt::Choice::cancel, {}, false, false},
        {QuitPrompt::Choice::quit, {"stop all unhosted", "release ended", "saved"}, true, false},
        {QuitPrompt::Choice::stopAllAndQuit,
         {"stop all hosted", "release ended", "saved"},
         true,
         true},
    };
    for (const auto &c : cases) {
        Stopping r;
        // The hook writes to the same log as the fake processes, so its place at the end shows
        // that saving comes after the stops and the release.
        r.runner->stopping().onQuitting = [&r]() -> QCoro::Task<> {
            r.processes->log.add("saved");
            co_return;
        };
        EXPECT_EQ(r.run(r.runner->stopping().quit(c.choice)), c.result);
        EXPECT_EQ(r.processes->log.all(), c.calls);
        // Still true after quit has returned for the choice that stops everything, and false for a
        // plain quit.
        EXPECT_EQ(r.runner->stopping().isStoppingAllToQuit(), c.stoppingAll);
    }
}

TEST(SessionRunnerStopping, EverySessionAStopOfEverythingCouldNotReachIsLogged) {
    struct Lines : LogSink {
        void write(const LogRecord &record) noexcept override {
            // One lock covers both vectors, so a message and its level share the same index.
            std::lock_guard guard(lock);
            messages.emplace_back(record.message);
            levels.push_back(record.level);
        }
        std::mutex lock;
        std::vector<std::string> messages;
        std::vector<LogLevel> levels;
    };
    auto lines = std::make_shared<Lines>();
    const Logger log("test", "ui", lines, Logger::Options{});
    // Execution 3 has the default host, which names no machine, so its line falls back to "another
    // computer"; the other two name theirs, whether hosted in tmux or direct.
    RunStopping::logUnreached({execution(1, ExecutionHost::remoteTmux(studio(), "/run/s", "cv-1")),
                               execution(2, ExecutionHost::remoteDirect(studio())), execution(3)},
                              log);
    // The executions' identifiers differ only in their last digit, which is appended to this
    // prefix: 1, 2 and 3.
    const std::string id = "00000000-0000-0000-0000-00000000000";
    EXPECT_EQ(
        lines->messages,
        (std::vector<std::string>{
            "could not stop " + id + "1 on 0123456789ab: its computer is not connected",
            "could not stop " + id + "2 on 0123456789ab: its computer is not connected",
            "could not stop " + id + "3 on another computer: its computer is not connected"}));
    EXPECT_EQ(lines->levels, std::vector<LogLevel>(3, LogLevel::error));
}

} // namespace
} // namespace corvane::ui::testing
