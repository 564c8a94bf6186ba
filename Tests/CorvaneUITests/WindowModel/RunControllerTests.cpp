#include "WindowModel/ActionsFixture.h"
#include "WindowModel/WindowTestValues.h"

#include "CorvaneUI/Kit/LiveUpdate.h"
#include "CorvaneUI/Runner/AgentInstallations.h"
#include "CorvaneUI/WindowModel/RunController.h"
#include "CorvaneUI/WindowModel/SessionResuming.h"
#include "CorvaneUI/WindowModel/WindowTabs.h"

#include <gtest/gtest.h>

#include <utility>

namespace corvane::ui {
namespace {

using testing::ActionsFixture;
using testing::key;

// Whether the controller told of a change since the last question.
struct Changes {
    int count = 0;
    int asked = 0;
    explicit Changes(RunController &run) {
        QObject::connect(&run, &RunController::changed, &run, [this] { ++count; });
    }
    bool told() { return std::exchange(asked, count) != count; }
};

// The answers follow the shown run from none to live to ended, and each change is told by the
// controller's own signal.
TEST(RunController, ItsStateFollowsTheShownRunAndEachChangeIsTold) {
    ActionsFixture f;
    f.runner.runner->start();
    f.settle();
    AppModel &window = f.window();
    RunController &run = window.shownRun();
    Changes changes(run);
    f.settle();
    EXPECT_FALSE(changes.told()) << "nothing changed";
    EXPECT_FALSE(run.session());
    EXPECT_FALSE(run.runKey()) << "nothing shown";

    window.tabs().setOpenSession(testing::summary("claude:a"));
    f.settle();
    EXPECT_TRUE(changes.told());
    EXPECT_EQ(run.title(), "Fix the build");
    EXPECT_EQ(run.runKey(), key("claude:a")) << "no held run: its own key";
    EXPECT_FALSE(run.isRunning());
    EXPECT_FALSE(run.exit());
    EXPECT_FALSE(run.terminalView());
    EXPECT_TRUE(run.appearance()) << "a runner paints every session's terminal";

    // A view reading the answers follows them through the controller's signal.
    QObject view;
    bool shownRunning = false;
    LiveUpdate::bind(&view, [&] { shownRunning = run.isRunning(); });

    f.runner.record("claude:a", testing::execution(1));
    f.settle();
    EXPECT_TRUE(changes.told());
    EXPECT_TRUE(run.isRunning());
    EXPECT_TRUE(shownRunning);
    EXPECT_FALSE(run.exit());

    f.runner.post(core::ExecutionEvent::exited(testing::execution(1).ended(ExitStatus::exited(3))));
    f.settle();
    EXPECT_TRUE(changes.told());
    EXPECT_EQ(run.exit(), ExitStatus::exited(3));

    window.tabs().setOpenSession(testing::summary("claude:b"));
    f.settle();
    EXPECT_TRUE(changes.told());
    EXPECT_FALSE(run.isRunning()) << "another session shown: another run";
    EXPECT_FALSE(run.exit());
}

// Resume goes through the window's resuming, for the session shown then.
TEST(RunController, ResumeStartsTheShownSessionThroughTheWindow) {
    ActionsFixture f;
    f.runner.runner->installations().setAvailability(
        {{ProviderInstance::local(ProviderID::claudeCode), testing::installed()}});
    f.runner.launcher->launches.push_back(f.runner.launchOf(1, "claude:a"));
    AppModel &window = f.window();
    RunController &run = window.shownRun();

    run.resume();
    f.settle();
    EXPECT_FALSE(f.runner.launcher->log.has("resume claude:a claim")) << "nothing shown";

    window.tabs().setOpenSession(testing::summary("claude:a"));
    run.resume();
    EXPECT_TRUE(run.isResumeRequested()) << "marked at once";
    f.settle();
    EXPECT_TRUE(f.runner.launcher->log.has("resume claude:a claim"));
    EXPECT_FALSE(run.isResumeRequested());
    EXPECT_TRUE(run.isRunning());
}

// In a window without a runner the controller knows no run and paints nothing, and a resume
// starts nothing.
TEST(RunController, WithoutARunnerItKnowsNoRun) {
    ActionsFixture f;
    AppModel &window = f.window(WindowID::openingFor(key("claude:b")), false);
    f.runner.record("claude:a", testing::execution(1));
    window.tabs().setOpenSession(testing::summary("claude:a"));
    f.settle();
    RunController &run = window.shownRun();
    EXPECT_EQ(run.title(), "Fix the build");
    EXPECT_FALSE(run.runKey());
    EXPECT_FALSE(run.isRunning());
    EXPECT_FALSE(run.isStateUnknown());
    EXPECT_FALSE(run.terminalView());
    EXPECT_FALSE(run.appearance());
    EXPECT_FALSE(run.resumeBlockedReason());
    run.resume();
    f.settle();
    EXPECT_FALSE(f.runner.launcher->log.has("resume claude:a claim"));
}

} // namespace
} // namespace corvane::ui
