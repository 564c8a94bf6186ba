/*
 * Checks replacing a session's agent run with a new one in the same tab. A restart marks the
 * session as restarting, reads the runs again, stops the old run, waits for its exit and then
 * starts a new session in the run's folder. The tests play the outside world by hand: they queue
 * what the launcher will return, post the exit event and advance the runner's time, with settle()
 * between to let the work catch up. However a restart ends while its window is open, the
 * restarting mark has to be gone afterwards. Closing the window midway must still release the old
 * run and the launch.
 */
#include "WindowModel/ActionsFixture.h"

#include "CorvaneUI/Runner/AgentInstallations.h"
#include "CorvaneUI/Runner/RunLaunching.h"
#include "CorvaneUI/Runner/RunLookup.h"
#include "CorvaneUI/Runner/RunResuming.h"
#include "CorvaneUI/Runner/RunStopping.h"
#include "CorvaneUI/WindowModel/RunController.h"
#include "CorvaneUI/WindowModel/SessionRestart.h"
#include "CorvaneUI/WindowModel/SessionResuming.h"
#include "CorvaneUI/WindowModel/TabNavigation.h"
#include "CorvaneUI/WindowModel/WindowTabs.h"

#include <gtest/gtest.h>

namespace corvane::ui {
namespace {

using testing::ActionsFixture;
using testing::key;
using testing::SessionRow;

// The common starting point: an installed agent, a started runner, and one recorded run whose
// session is listed as open. The run, the launch key and the session all derive from execution 1,
// so a lookup by launchKey finds the run and its replacement can use execution 2.
struct Restarting : ActionsFixture {
    Restarting() {
        // The agent has to count as installed with the resume capability before the runner starts
        // and the tests ask whether a restart is possible.
        runner.parts().installations->setAvailability(
            {{ProviderInstance::local(ProviderID::claudeCode),
              ProviderAvailability::installed("/bin/agent", "2.1.0",
                                              ProviderCapabilities::resume())}});
        runner.runner->start();
        settle();
        // A run that wrote no conversation: restarting it starts a new session in its folder.
        recordRun(SessionKey::launch(testing::executionID(1)).rawValue(), 1);
        launchKey = SessionKey::launch(testing::executionID(1));
        session = SessionRow{.key = launchKey.rawValue(), .name = "Old run"}.summary();
        fixture.openSessions.list({session});
    }
    SessionKey launchKey = SessionKey::launch(testing::executionID(1));
    SessionSummary session = SessionRow{}.summary();
};

TEST(SessionRestart, ARunThatWillNotStopIsReportedAndNothingStarts) {
    Restarting f;
    AppModel &window = f.window();
    ASSERT_TRUE(window.restarts().canRestart(f.session));
    // Shortens the wait for the run to end. No exit event is posted in this test, so advancing
    // 1100 ms passes the one-second limit and the restart gives up.
    f.runner.parts().stopping->setStopTimeout(std::chrono::seconds(1));
    window.restarts().restart(f.session);
    // Both answers are read before settle(): the mark is set by the call itself, which is what
    // turns away a second restart at once.
    EXPECT_TRUE(window.restarts().isRestarting(f.session));
    EXPECT_FALSE(window.restarts().canRestart(f.session)) << "one restart at a time";
    f.settle();
    f.runner.advance(std::chrono::milliseconds(1100));
    f.settle();
    EXPECT_EQ(f.runner.parts().launching->launchFailure(),
              CorvaneError::restartDidNotStop(ProviderID::claudeCode));
    // Giving up has to clear the mark too, or the session could not be restarted again.
    EXPECT_TRUE(window.resuming().restarting().empty());
    EXPECT_TRUE(f.runner.parts().lookup->running(f.launchKey)) << "the run stays";
}

TEST(SessionRestart, AStoppedRunIsReplacedByANewSessionInItsFolder) {
    Restarting f;
    AppModel &window = f.window();
    const SessionKey next = SessionKey::launch(testing::executionID(2));
    // Queues the launch that the fake launcher hands out next. Its key differs from the old one,
    // which lets the checks tell a replaced tab from an unchanged one.
    f.runner.launcher->launches.push_back({testing::execution(2), next});
    window.restarts().restart(f.session);
    // Lets the restart get as far as waiting for the old run. The exit posted next is what allows
    // it to go on.
    f.settle();
    f.runner.post(
        core::ExecutionEvent::exited(testing::execution(1).ended(ExitStatus::signalled(15))));
    f.runner.advance(std::chrono::milliseconds(50));
    f.settle();

    EXPECT_TRUE(f.runner.launcher->log.has(
        "start /work/app " + ProviderInstance::local(ProviderID::claudeCode).description()));
    ASSERT_TRUE(window.tabs().openSession());
    EXPECT_EQ(window.tabs().openSession()->key(), next);
    EXPECT_EQ(window.tabs().openSession()->displayName(), "Claude Code \u00b7 starting");
    // Exactly one key is left: the new session took the old one's tab instead of opening beside
    // it.
    EXPECT_EQ(f.openKeys(), std::vector<std::string>{next.rawValue()}) << "the tab was replaced";
    EXPECT_TRUE(window.resuming().restarting().empty());
    EXPECT_FALSE(f.runner.parts().launching->launchFailure());
}

// A new session whose agent ended before its first turn is started again as a new session in
// its run's folder, in its tab.
TEST(SessionRestart, ARunThatEndedBeforeItsFirstTurnStartsAgainInItsFolder) {
    Restarting f;
    AppModel &window = f.window();
    // startAgain() below takes no session and works on the run the window shows, so the session
    // has to be in front first.
    window.tabs().setOpenSession(f.session);
    // Here the run ends by itself with exit code 1, with no restart asked for. It stays in the
    // lookup, so the window can still show the failure and offer to start again.
    f.runner.post(core::ExecutionEvent::exited(testing::execution(1).ended(ExitStatus::exited(1))));
    f.settle();
    ASSERT_TRUE(f.runner.parts().lookup->running(f.launchKey)) << "the failed run stays";
    ASSERT_TRUE(window.restarts().canStartAgain(f.session));

    const SessionKey next = SessionKey::launch(testing::executionID(2));
    f.runner.launcher->launches.push_back({testing::execution(2), next});
    window.shownRun().startAgain();
    EXPECT_TRUE(window.restarts().isRestarting(f.session)) << "the banner says so meanwhile";
    f.settle();

    EXPECT_TRUE(f.runner.launcher->log.has(
        "start /work/app " + ProviderInstance::local(ProviderID::claudeCode).description()));
    // There is no conversation to go back to, so a resume under the old key would be the wrong
    // path; a fresh start in the folder is expected.
    EXPECT_FALSE(f.runner.launcher->log.has("resume " + f.launchKey.rawValue() + " claim"));
    ASSERT_TRUE(window.tabs().openSession());
    EXPECT_EQ(window.tabs().openSession()->key(), next);
    EXPECT_EQ(f.openKeys(), std::vector<std::string>{next.rawValue()}) << "the tab was replaced";
    EXPECT_TRUE(window.resuming().restarting().empty());
    EXPECT_FALSE(f.runner.parts().launching->launchFailure());
    // The old run is released some time after the tab has been replaced, so this waits for the
    // condition instead of relying on one settle().
    EXPECT_TRUE(f.fixture.waitFor([&] { return !f.runner.parts().lookup->running(f.launchKey); }))
        << "the ended run is let go once nothing shows it";
}

// The restart reads the runs again before it stops one: a run that came in the place of the one
// it was asked for meanwhile goes on, and nothing starts.
TEST(SessionRestart, ARunThatCameInThePlaceOfTheOneAskedForIsNotStopped) {
    Restarting f;
    AppModel &window = f.window();
    // A launch is ready on purpose: if the restart went ahead it would succeed and be logged, so
    // the missing "start" below comes from the restart holding back and not from an empty queue.
    f.runner.launcher->launches.push_back(
        {testing::execution(2), SessionKey::launch(testing::executionID(2))});
    window.restarts().restart(f.session);
    // Puts execution 3 under the same launch key after the restart was asked for execution 1 and
    // before settle() lets it read the runs. Comparing keys alone would take the newcomer for the
    // old run and stop it.
    f.runner.record(f.launchKey.rawValue(), testing::execution(3)); // while the survey is read
    f.settle();

    EXPECT_FALSE(f.runner.processes->log.has("hang up " + testing::executionID(3).description()));
    EXPECT_TRUE(f.runner.parts().lookup->isLive(f.launchKey));
    EXPECT_FALSE(f.runner.launcher->log.has(
        "start /work/app " + ProviderInstance::local(ProviderID::claudeCode).description()));
    EXPECT_TRUE(window.resuming().restarting().empty());
}

TEST(SessionRestart, AWindowClosedWhileTheRunStopsStartsNothingAndEndsTheLaunch) {
    Restarting f;
    // The restart probes the agent again: it stays installed.
    f.runner.launcher->availabilities.insert_or_assign(
        ProviderInstance::local(ProviderID::claudeCode).description(),
        ProviderAvailability::installed("/bin/agent", "2.1.0", ProviderCapabilities::resume()));
    AppModel &window = f.window();
    f.runner.launcher->launches.push_back(
        {testing::execution(2), SessionKey::launch(testing::executionID(2))});
    window.restarts().restart(f.session);
    // The restart has to be under way before the window goes; closing any earlier would test a
    // different moment.
    f.settle();
    f.windows.clear(); // closed while the old run is being stopped
    // The exit arrives with no window left. The stopping still has to finish and let the old run
    // go, while the step that would start the replacement must not happen.
    f.runner.post(
        core::ExecutionEvent::exited(testing::execution(1).ended(ExitStatus::signalled(15))));
    f.runner.advance(std::chrono::milliseconds(50));
    f.settle();

    EXPECT_FALSE(f.runner.launcher->log.has(
        "start /work/app " + ProviderInstance::local(ProviderID::claudeCode).description()));
    EXPECT_FALSE(f.runner.parts().lookup->running(f.launchKey)) << "the stopped run is let go";
    // An installation cannot be updated while a launch holds it, so true here shows that the
    // abandoned restart gave its hold back.
    EXPECT_TRUE(f.runner.parts().installations->canUpdateInstallation(ProviderID::claudeCode))
        << "the launch it began is ended";
    EXPECT_FALSE(f.runner.parts().launching->launchFailure());
}

} // namespace
} // namespace corvane::ui
