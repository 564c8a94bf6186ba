/*
 * Checks the status bar's run state at three stages: the symbol and wording chosen for an
 * activity, the items filled from a window's shown run, and the labels the bar shows for those
 * items. The second test carries one set of items through all its steps, so it also covers values
 * that must be cleared and not just set.
 */
#include "WindowModel/ActionsFixture.h"

#include "CorvaneUI/Views/Workspace/StatusBarPresentation.h"
#include "CorvaneUI/Views/Workspace/StatusBarRun.h"
#include "CorvaneUI/Views/Workspace/StatusBarView.h"
#include "CorvaneUI/WindowModel/RunController.h"
#include "CorvaneUI/WindowModel/WindowTabs.h"

#include <QLabel>

#include <gtest/gtest.h>

namespace corvane::ui {
namespace {

using testing::ActionsFixture;
using testing::key;

// The symbol follows the call for the person first, then whether the agent waits for input.
TEST(StatusBarRun, TheRunningStatesSymbolFollowsTheReportedActivity) {
    struct Case {
        std::optional<ReportedActivity> activity;
        std::string symbol;
    };
    // A reason for attention outranks the state: waiting for input alone gives "circle", the same
    // state with a reason gives "questionmark.circle.fill", and a running state with a reason
    // loses its "circle.fill". No report at all looks like plain running.
    const std::vector<Case> cases = {
        {std::nullopt, "circle.fill"},
        {ReportedActivity(SessionState::running(), std::nullopt), "circle.fill"},
        {ReportedActivity(SessionState::waitingForInput(), std::nullopt), "circle"},
        {ReportedActivity(SessionState::waitingForInput(), AttentionReason::waitingForInput()),
         "questionmark.circle.fill"},
        {ReportedActivity(SessionState::running(), AttentionReason::permissionRequested()),
         "exclamationmark.circle.fill"},
        {ReportedActivity(SessionState::running(), AttentionReason::exitedUnexpectedly(ExitStatus::exited(1))),
         "xmark.circle.fill"},
    };
    for (const Case &c : cases) {
        const StatusRunState state = StatusBarPresentation::runningState(c.activity);
        EXPECT_EQ(state.symbol, c.symbol) << (c.activity ? presentation::label(*c.activity) : "");
        EXPECT_EQ(state.title, c.activity ? presentation::label(*c.activity) : "Running");
        EXPECT_EQ(state.help, "");
    }
    // The computer's name is worked into the help when it is known; without one the sentence falls
    // back to "its computer".
    EXPECT_EQ(StatusBarPresentation::unknownRunState(std::string("Studio")).help,
              "Whether this session is running is unknown until Studio answers.");
    EXPECT_EQ(StatusBarPresentation::unknownRunState(std::nullopt).help,
              "Whether this session is running is unknown until its computer answers.");
    EXPECT_EQ(StatusBarPresentation::unknownRunState(std::nullopt).title, "Unknown");
}

// The bar shows the run state only while the runner holds a run of the shown session, and
// nothing of it in a window without a runner.
TEST(StatusBarRun, TheRunStateFollowsTheRunner) {
    ActionsFixture f;
    f.fixture.addSession("claude:a", "2024-03-01 10:00:00.000");
    const SessionSummary session = *f.fixture.store.session(key("claude:a"));
    AppModel &withRunner = f.window();
    // The false argument gives this window no runner. It is opened for another key, but both
    // windows then show the same session, so the runner is what sets their results apart.
    AppModel &withoutRunner = f.window(WindowID::openingFor(key("claude:b")), false);
    withRunner.tabs().setOpenSession(session);
    withoutRunner.tabs().setOpenSession(session);

    StatusBarItems items;
    StatusBarRun::fill(items, withRunner.shownRun());
    EXPECT_FALSE(items.run) << "not running";

    f.runner.record("claude:a", testing::execution(1));
    StatusBarRun::fill(items, withRunner.shownRun());
    ASSERT_TRUE(items.run);
    EXPECT_EQ(items.run->title, "Running");

    // The items still hold the run filled in just above, so this passes only if filling resets the
    // run when there is none to show.
    StatusBarRun::fill(items, withoutRunner.shownRun());
    EXPECT_FALSE(items.run);

    StatusBarView bar;
    items.run = StatusBarPresentation::runningState(std::nullopt);
    items.cost = "$1.20";
    items.costHelp = "What this session cost";
    bar.present(items);
    EXPECT_FALSE(bar.runStateLabel()->isHidden());
    EXPECT_EQ(bar.runStateLabel()->text().toStdString(), "Running");
    EXPECT_FALSE(bar.costLabel()->isHidden());
    EXPECT_EQ(bar.costLabel()->toolTip().toStdString(), "What this session cost");

    // The same bar is presented again, so labels that were showing must be hidden once the run is
    // gone and the cost is an empty string.
    items.run.reset();
    items.cost.clear();
    bar.present(items);
    EXPECT_TRUE(bar.runStateLabel()->isHidden());
    EXPECT_TRUE(bar.costLabel()->isHidden()) << "no cost known: no room taken";
}

} // namespace
} // namespace corvane::ui
