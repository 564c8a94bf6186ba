/*
 * Checks what a ProcessManager does when its executions end or are told to end: recording the
 * ending, discarding entries, releasing tmux sessions and stopping everything. Executions are
 * inserted straight into the manager or started through the fixture, in a terminal or in tmux. The
 * tests wait for the process to end and then call recordEnding themselves, and only from then on
 * does the manager count the execution as ended. Where a call waits between a hang-up and a
 * stronger signal, a ClockDriver runs on the fixture's clock for as long as the call lasts.
 */
#include "HeldExecutionFixture.h"

#include <csignal>

using namespace corvane;
using namespace corvane::core;
using namespace corvane::core::testing;
using namespace std::chrono_literals;

namespace {

using ProcessManagerEndings = HeldExecutionFixture;

} // namespace

TEST_F(ProcessManagerEndings, AnEndingIsRecordedOnceAndAnnouncedByRole) {
    struct Case {
        ExecutionRole role;
        ProcessManager::Event::Kind event;
        PseudoTerminal::Ending ending;
        ExitStatus status;
    };
    auto events = manager->events();
    for (const Case &c :
         {Case{ExecutionRole::agent, ProcessManager::Event::Kind::exited,
               PseudoTerminal::Ending::exited(3), ExitStatus::exited(3)},
          Case{ExecutionRole::shell, ProcessManager::Event::Kind::shellEnded,
               PseudoTerminal::Ending::signalled(SIGHUP), ExitStatus::signalled(SIGHUP)},
          Case{ExecutionRole::console, ProcessManager::Event::Kind::consoleEnded,
               PseudoTerminal::Ending::exited(0), ExitStatus::exited(0)}}) {
        SCOPED_TRACE(rawValue(c.role));
        auto held = entry(execution(ExecutionHost::inProcess(), c.role, ProcessRef::local(1)));
        const auto launchFolder = manager->launchDirectory(held.execution.id());
        std::filesystem::create_directories(launchFolder);
        held.supportDirectory = launchFolder;
        // Copied before held is moved into the manager, since held must not be read after that.
        const ExecutionID id = held.execution.id();
        ProcessManagerTesting::insert(*manager, std::move(held));

        manager->recordEnding(id, c.ending);
        // The first ending wins. If this one counted, the recorded exit would be 99 and a second
        // event would wait in the stream, where the next case would read it: after the agent's
        // case, the shell's would find exited in place of shellEnded.
        manager->recordEnding(id, PseudoTerminal::Ending::exited(99));

        const auto recorded = manager->execution(id);
        ASSERT_TRUE(recorded) << "the entry stays until it is discarded";
        EXPECT_EQ(recorded->exit(), c.status);
        EXPECT_FALSE(std::filesystem::exists(launchFolder));
        const auto event = nextEvent(events);
        ASSERT_TRUE(event);
        EXPECT_EQ(event->kind(), c.event);
        // The event carries the execution with its exit already set, so a listener need not ask
        // the manager for it.
        EXPECT_EQ(*event->execution(), *recorded);
    }
    // The entries are still there, but an ended execution no longer counts as live.
    EXPECT_TRUE(manager->liveExecutions().empty());
    EXPECT_TRUE(manager->liveShells().empty());
    // Nothing else was posted: the second endings were ignored.
    manager->recordEnding(ExecutionID(), PseudoTerminal::Ending::exited(0));
    // The call above names an execution the manager does not hold, which must post nothing either.
    // With the stop requested beforehand, next returns empty at once instead of waiting.
    std::stop_source stopped;
    stopped.request_stop();
    EXPECT_FALSE(events.next(stopped.get_token()));
}

TEST_F(ProcessManagerEndings, DiscardingLetsGoOfAnEndedExecutionOnly) {
    // Running: nothing happens.
    auto ended = std::make_shared<Ended>();
    const ExecutionID running = holdInTerminal("sleep 300", ExecutionRole::agent, ended);
    manager->discard(running);
    ASSERT_TRUE(manager->execution(running));
    // No ending has arrived, so the discard did not stop the process behind the entry it kept.
    EXPECT_FALSE(ended->get());

    // Ended in a terminal: the terminal is closed and the entry goes.
    manager->stop(running, StopMode::kill);
    ASSERT_TRUE(eventually([&] { return ended->get().has_value(); }));
    manager->recordEnding(running, *ended->get());
    manager->discard(running);
    EXPECT_FALSE(manager->execution(running));

    // Ended in tmux while a viewer kept its session: the session is killed now.
    const ExecutionID held = holdInTmux("exit 4", ExecutionRole::agent);
    ASSERT_TRUE(eventually([&] { return paneOf(held) && paneOf(held)->isDead; }));
    manager->recordEnding(held, PseudoTerminal::Ending::exited(4));
    // The session outlives its dead pane, and recording the ending does not remove it. Checking
    // that here makes its absence after the discard the discard's own doing.
    ASSERT_TRUE(sessionExists(*server, held));
    manager->discard(held);
    EXPECT_FALSE(manager->execution(held));
    EXPECT_FALSE(sessionExists(*server, held));
}

TEST_F(ProcessManagerEndings, ReleasingEndsTheSessionsOfEndedOwnExecutionsButKeepsTheirEntries) {
    const auto before = runner->operations().size();
    manager->releaseEndedHostedSessions();
    // Counts tmux operations, so a release with nothing to do must not even ask the server.
    EXPECT_EQ(runner->operations().size(), before) << "nothing ended, nothing to run";

    const ExecutionID ended = holdInTmux("exit 0", ExecutionRole::agent);
    const ExecutionID running = holdInTmux("sleep 300", ExecutionRole::agent);
    ASSERT_TRUE(eventually([&] { return paneOf(ended) && paneOf(ended)->isDead; }));
    manager->recordEnding(ended, PseudoTerminal::Ending::exited(0));

    manager->releaseEndedHostedSessions();
    EXPECT_FALSE(sessionExists(*server, ended));
    EXPECT_TRUE(sessionExists(*server, running));
    // Releasing ends only the tmux session. The entry, with its exit, stays until it is discarded.
    EXPECT_TRUE(manager->execution(ended));
}

TEST_F(ProcessManagerEndings, StoppingEverythingLeavesTmuxSessionsUnlessAskedAndAlwaysTheConsoles) {
    const MachineID machine = *MachineID::fromRawValue("ba7816bf8f01");
    auto here = std::make_shared<Ended>();
    const ExecutionID inTerminal = holdInTerminal("sleep 300", ExecutionRole::agent, here);
    const ExecutionID inTmux = holdInTmux("sleep 300", ExecutionRole::agent);
    const ExecutionID console = holdInTmux("sleep 300", ExecutionRole::console);
    auto away = entry(execution(ExecutionHost::remoteTmux(machine, "s", "cv-x"),
                                ExecutionRole::agent, ProcessRef::remote(machine, 5)));
    const Execution onMachine = away.execution;
    ProcessManagerTesting::insert(*manager, std::move(away));

    ClockDriver driver(clock, 100ms);
    // With false, only the execution in a terminal is stopped. Nothing comes back, not even the
    // one on the other machine, because sessions in tmux are left out altogether.
    EXPECT_TRUE(manager->stopAll(false).empty());
    ASSERT_TRUE(eventually([&] { return here->get().has_value(); }));
    EXPECT_EQ(here->get(), PseudoTerminal::Ending::signalled(SIGHUP));
    EXPECT_FALSE(paneOf(inTmux)->isDead);

    // With the sessions in tmux: the agent's goes, the console's stays, and the session on a
    // machine that is not connected comes back untouched.
    manager->recordEnding(inTerminal, *here->get());
    // With true, the result names what could not be stopped. The terminal's execution was recorded
    // as ended just before, so it plays no part in this round.
    EXPECT_EQ(manager->stopAll(true), std::vector<Execution>{onMachine});
    EXPECT_TRUE(paneEnded(inTmux, ExitStatus::signalled(SIGHUP)));
    EXPECT_FALSE(paneOf(console)->isDead);
    // No stronger signal is lined up for the console, so it will not be killed later either.
    EXPECT_EQ(ProcessManagerTesting::escalation(*manager, console), nullptr);
}

TEST_F(ProcessManagerEndings, StoppingEverythingEscalatesForWhatIgnoresTheHangUpInATerminal) {
    struct Case {
        ExecutionRole role;
        int expected;
    };
    for (const Case &c :
         {Case{ExecutionRole::agent, SIGTERM}, Case{ExecutionRole::shell, SIGKILL}}) {
        SCOPED_TRACE(rawValue(c.role));
        const std::string ready = "ready-" + std::string(rawValue(c.role));
        auto ended = std::make_shared<Ended>();
        // The marker is touched after the trap is set, so waiting for it ensures that the hang-up
        // is ignored when it comes. An ignored signal stays ignored across exec, so sleep ignores
        // it too.
        const ExecutionID id = holdInTerminal(
            "trap '' HUP; touch '" + marker(ready).string() + "'; exec sleep 300", c.role, ended);
        ASSERT_TRUE(reached(ready));
        {
            ClockDriver driver(clock, 100ms);
            EXPECT_TRUE(manager->stopAll(false).empty());
        }
        // The stronger signal went out before stopping everything returned, without waiting
        // for the manager to go.
        ASSERT_TRUE(eventually([&] { return ended->get().has_value(); }));
        // The signal that ended the process shows which one followed the hang-up: SIGTERM for an
        // agent, SIGKILL for a shell.
        EXPECT_EQ(ended->get(), PseudoTerminal::Ending::signalled(c.expected));
        // Ends this round's execution for the manager, so that stopAll in the next round does not
        // deal with it again.
        manager->recordEnding(id, *ended->get());
    }
}

TEST_F(ProcessManagerEndings, AHeldProcessThatOutlastsTheHangUpIsKilledBeforeTheAppGoes) {
    // There is no exec before sleep, so the shell that set the trap remains the pane's process and
    // is the one whose ending is checked.
    const ExecutionID id = holdInTmux(
        "trap '' HUP; touch '" + marker("ready").string() + "'; sleep 300", ExecutionRole::agent);
    const ExecutionID gone = holdInTmux("exit 0", ExecutionRole::agent);
    ASSERT_TRUE(reached("ready"));
    ASSERT_TRUE(eventually([&] { return paneOf(gone)->isDead; }));
    {
        ClockDriver driver(clock, 100ms);
        // One execution ignores the hang-up and the other's pane is already dead, so settling has
        // to cope with both in one call.
        ProcessManagerTesting::settleHosted(*manager,
                                            {*manager->execution(id), *manager->execution(gone)});
    }
    EXPECT_TRUE(paneEnded(id, ExitStatus::signalled(SIGKILL)));

    // Nothing held on this computer: settling returns at once, without sleeping.
    const MachineID machine = *MachineID::fromRawValue("ba7816bf8f01");
    // No driver moves the clock during this call, so a wait on it would hold up the test.
    ProcessManagerTesting::settleHosted(
        *manager, {execution(ExecutionHost::remoteTmux(machine, "s", "cv-y"), ExecutionRole::agent,
                             ProcessRef::remote(machine, 9))});
}
