/*
 * Follows runs from their record to their end: how process events reach the table, which ended
 * runs are forgotten, and how starting and stopping the runner controls the event subscription and
 * the poll. Tests that post events start the runner and settle first, so that the subscription
 * exists. An end is matched to its run by execution, and one that arrives before its record waits
 * in PendingExits until the record claims it. Time moves only when a test advances it, which makes
 * the poll interval exact.
 */
#include "CorvaneUI/Runner/AgentInstallations.h"
#include "CorvaneUI/Runner/RunLookup.h"
#include "CorvaneUI/Runner/RunStopping.h"
#include "Runner/RunnerFixture.h"

#include <gtest/gtest.h>

namespace corvane::ui::testing {
namespace {

using Event = core::ExecutionEvent;

// A short-lived process can end before its launch has been recorded. The end must not be lost, or
// the run would look live for good.
TEST(SessionRunnerLife, AnEndThatComesBeforeTheRecordIsClaimedByIt) {
    Runner r;
    r.runner->start();
    r.settle();
    int recorded = 0;
    // Called once, and with the end already applied, so a listener does not see this run as live
    // first.
    r.runner->onRecorded = [&](const SessionRunner::Running &run) {
        ++recorded;
        EXPECT_FALSE(run.isLive());
    };
    // No run with this execution is in the table yet, so the end is kept aside and the table stays
    // empty.
    r.post(Event::exited(execution(1).ended(ExitStatus::exited(3))));
    EXPECT_TRUE(r.runner->lookup().running().empty());
    r.record("claude:aaaa", execution(1));
    EXPECT_EQ(recorded, 1);
    auto run = r.runner->lookup().running(key("claude:aaaa"));
    ASSERT_TRUE(run);
    EXPECT_EQ(run->execution.exit(), ExitStatus::exited(3));
}

// The store holds 32 ends. Beyond that the one launched earliest goes, by launch time and not by
// order of arrival.
TEST(PendingExits, KeepsTheLatestLaunchesAndReplacesARepeatedEnd) {
    PendingExits pending;
    // Fills the store exactly, with launch times from 100 to 131.
    for (int n = 0; n < 32; ++n)
        pending.note(execution(n, ExecutionHost::inProcess(), 100 + n, ExitStatus::exited(0)));
    EXPECT_EQ(pending.exits().size(), 32u);
    pending.note(execution(5, ExecutionHost::inProcess(), 105, ExitStatus::exited(9)));
    EXPECT_EQ(pending.exits().size(), 32u) << "a second end of one execution replaces the first";
    EXPECT_EQ(pending.claim(executionID(5))->exit(), ExitStatus::exited(9));
    // The claim above left 31 ends, so this one brings the store back to 32.
    pending.note(execution(5, ExecutionHost::inProcess(), 105, ExitStatus::exited(0)));
    // The 33rd end, launched at 50, is earlier than the 100 of execution 0, so the newcomer itself
    // is dropped although it arrived last.
    pending.note(execution(40, ExecutionHost::inProcess(), 50, ExitStatus::exited(0)));
    EXPECT_EQ(pending.exits().size(), 32u);
    EXPECT_FALSE(pending.claim(executionID(40))) << "launched earliest, dropped";
    EXPECT_TRUE(pending.claim(executionID(0)));
    EXPECT_FALSE(pending.claim(executionID(0))) << "claimed once";
}

// An ended run is kept if someone holds it or if its status tells of a failure, such as code 1 or
// signal 9, which the user may want to see.
TEST(SessionRunnerLife, EndsAreForgottenOnlyWhenCleanAndNotHeld) {
    struct Case {
        const char *name;
        ExitStatus status;
        bool held;
        bool forgotten;
    };
    const Case cases[] = {
        {"clean, not held", ExitStatus::exited(0), false, true},
        {"unknown, not held", ExitStatus::unknown(), false, true},
        {"connection dropped, not held", ExitStatus::connectionDropped(), false, true},
        {"code 1, not held", ExitStatus::exited(1), false, false},
        {"signal, not held", ExitStatus::signalled(9), false, false},
        {"clean, held", ExitStatus::exited(0), true, false},
        {"unknown, held", ExitStatus::unknown(), true, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Runner r;
        r.runner->start();
        r.settle();
        r.record("claude:aaaa", execution(1));
        // Makes a view for the run, so that the test can see whether it goes together with the
        // run.
        r.terminals->view(executionID(1), nullptr, std::nullopt, false);
        int ended = 0;
        r.runner->isHeld = [&](const SessionRunner::Running &run) {
            EXPECT_TRUE(run.isLive()) << "asked before the end is applied";
            return c.held;
        };
        r.runner->onEnded = [&] { ++ended; };
        r.post(Event::exited(execution(1).ended(c.status)));
        // Listeners hear of the end once in each case, whether the run is then forgotten or kept.
        EXPECT_EQ(ended, 1);
        // The table entry, the process host's copy and the terminal view go together or stay
        // together; one left alone would leak or show nothing.
        EXPECT_EQ(!r.runner->lookup().running(key("claude:aaaa")), c.forgotten);
        EXPECT_EQ(r.processes->log.has("discard " + executionID(1).description()), c.forgotten);
        EXPECT_EQ(r.terminals->existingView(executionID(1)) == nullptr, c.forgotten);
        if (!c.forgotten) {
            EXPECT_FALSE(r.runner->lookup().running(key("claude:aaaa"))->isLive());
        }
    }
}

TEST(SessionRunnerLife, OtherEventsChangeNothingAndALiveRunIsNeverForgotten) {
    Runner r;
    r.runner->start();
    r.settle();
    r.record("claude:aaaa", execution(1));
    int changes = 0;
    // Connected after the record above, so that inserting the run is not counted as a change.
    QObject::connect(&r.runner->lookup().table(), &RunTable::changed, [&] { ++changes; });
    r.post(Event::started(execution(1)));
    r.post(Event::activity(executionID(1), at(5)));
    // Names execution 7, which is not in the table, so there is no run for it to touch.
    r.post(Event::consoleEnded(execution(7).ended(ExitStatus::exited(0))));
    // forget() must leave a live run alone, since its process would go on with nothing in the
    // table to show it.
    r.run(r.runner->stopping().forget(key("claude:aaaa")));
    EXPECT_EQ(changes, 0);
    EXPECT_TRUE(r.runner->lookup().isLive(key("claude:aaaa")));
}

TEST(SessionRunnerLife, StartsOnceAndAStoppedRunnerHearsNothing) {
    Runner r;
    r.runner->start();
    // The second start must do nothing: two subscriptions would deliver each end twice.
    r.runner->start();
    r.settle();
    EXPECT_EQ(r.processes->subscriptions, 1);
    EXPECT_EQ(r.launcher->surveys, 1) << "the first survey comes at once";
    // One millisecond short of the interval; the next step completes the 2000.
    r.advance(std::chrono::milliseconds(1999));
    EXPECT_EQ(r.launcher->surveys, 1);
    r.advance(std::chrono::milliseconds(1));
    EXPECT_EQ(r.launcher->surveys, 2) << "2 s after the previous survey ended";

    // Kept so that an end can still be pushed into the queue of the subscription that stop() gives
    // up.
    auto oldQueue = r.processes->eventQueue;
    r.runner->stop();
    r.settle();
    r.record("claude:aaaa", execution(1));
    oldQueue->push(Event::exited(execution(1).ended(ExitStatus::exited(0))));
    // Ten seconds would cover several polls at 2 s each, so a poll still running would show in the
    // count.
    r.advance(std::chrono::seconds(10));
    EXPECT_TRUE(r.runner->lookup().isLive(key("claude:aaaa")));
    EXPECT_EQ(r.launcher->surveys, 2) << "the poll stopped";

    r.runner->start();
    r.settle();
    EXPECT_EQ(r.processes->subscriptions, 2);
    // The restarted runner listens on its new subscription, so this end arrives where the one in
    // the old queue did not.
    r.post(Event::exited(execution(1).ended(ExitStatus::exited(4))));
    EXPECT_FALSE(r.runner->lookup().isLive(key("claude:aaaa")));
}

// Only Claude Code is scripted, yet the map gets an entry for both providers: Codex was asked
// about and found missing, which is not the same as unprobed.
TEST(SessionRunnerLife, TheFirstProbeFillsTheAgentsOfThisComputer) {
    Runner r;
    r.launcher->availabilities.emplace("claude",
                                       ProviderAvailability::installed("/bin/claude", "2.1.0", {}));
    r.runner->start();
    r.settle();
    const auto &map = r.runner->installations().availability();
    ASSERT_EQ(map.size(), 2u);
    EXPECT_TRUE(map.at(ProviderInstance::local(ProviderID::claudeCode)).isInstalled());
    EXPECT_FALSE(map.at(ProviderInstance::local(ProviderID::codex)).isInstalled());
}

} // namespace
} // namespace corvane::ui::testing
