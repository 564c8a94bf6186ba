/*
 * Checks that the sidebar row and the tab of one session agree on whether it runs, what it is
 * doing and which computer it runs on. One model serves both views: three sessions are listed, two
 * of them get runs, and each view's presentation is compared with one made from a table of the
 * same facts. The expected side comes from the views' own presentation types, so these checks
 * prove that the right facts reach each view, not how a dot or a label should look.
 */
#include "Views/Sidebar/SidebarSessionFixtures.h"
#include "WindowModel/ActionsFixture.h"

#include "CorvaneUI/Runner/SessionRunner.h"
#include "CorvaneUI/Views/Common/CloseOrStopButton.h"
#include "CorvaneUI/Views/Sidebar/OpenSessionsSection.h"
#include "CorvaneUI/Views/Window/ViewServices.h"
#include "CorvaneUI/Views/Workspace/SessionTabView.h"
#include "CorvaneUI/Views/Workspace/TabStripView.h"

#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace corvane::ui {
namespace {

using namespace sidebarFixtures;

// The key has to be one that fromRawValue accepts, since the result is dereferenced directly.
SessionTabView *tabOf(const TabStripView &strip, const std::string &key) {
    return strip.tab(*SessionKey::fromRawValue(key));
}

// Null when no row has the key; the test asserts on that, naming the key, before it reads anything
// from the row.
OpenSessionRow *rowOf(const OpenSessionsSection &section, const std::string &key) {
    for (OpenSessionRow *row : section.rows())
        if (row->session().key().rawValue() == key)
            return row;
    return nullptr;
}

// A session's row among the open sessions and its tab read its run and its computer alike: each
// shows what its own presentation makes of the same facts.
TEST(OpenSessionTab, ARowAndATabReadTheSameRunAndComputer) {
    testing::ActionsFixture f;
    AppModel &model = f.window();
    QWidget column;
    new QVBoxLayout(&column);
    OpenSessionsSection *section =
        OpenSessionsSection::attach(&column, ViewServices::openSessions(model), {});
    TabStripView strip(ViewServices::openSessionTab(model),
                       SessionActionsMenu::forWindow(ViewServices::sessionMenu(model)));
    // The part after "@" is the raw id of the same computer that the remote run below is placed
    // on, so key and run agree.
    const std::string away = "claude:away@" + testing::studio().rawValue();
    const ReportedActivity busy(SessionState::running(), std::nullopt);
    f.fixture.openSessions.list(
        {listed({.key = "claude:idle"}), listed({.key = "claude:busy"}), listed({.key = away})});
    // The only run that comes with a reported activity. "claude:idle" gets no run at all, which is
    // the table's first case.
    f.recordRun("claude:busy", 1, 0, std::nullopt, busy);
    // Recorded with the runner directly and with no activity, so the third case expects a session
    // that runs while its state is unknown.
    SessionRunner::Running remote{
        *SessionKey::fromRawValue(away),
        testing::execution(2, ExecutionHost::remoteTmux(testing::studio(), "/tmp/s", "cv-a"))};
    f.runner.runner->record(remote, *SessionKey::fromRawValue(away));
    f.settle();

    struct Case {
        std::string key;
        bool isRunning;
        std::optional<ReportedActivity> activity;
        // A run on a computer that cannot be asked.
        bool isStateUnknown;
        std::optional<std::string> machineName;
    } cases[] = {
        {"claude:idle", false, std::nullopt, false, std::nullopt},
        {"claude:busy", true, busy, false, std::nullopt},
        {away, true, std::nullopt, true, "another computer"},
    };
    // Counts along with the cases, which stand in the order the sessions were listed: idle 0, busy
    // 1, away 2.
    int index = 0;
    for (const Case &c : cases) {
        const OpenSessionRow *row = rowOf(*section, c.key);
        const SessionTabView *tab = tabOf(strip, c.key);
        ASSERT_TRUE(row && tab) << c.key;
        // The facts the test knows; the rest as neither view is hovered, selected or in front.
        OpenSessionRowInputs rowIn(row->session(), index);
        SessionTabInputs tabIn(tab->session(), index);
        ++index;
        // Generic because the two inputs are different types that share these field names; one
        // body makes sure both are given the same facts.
        auto fill = [&](auto &in) {
            in.hasRunner = true;
            in.isRunning = c.isRunning;
            in.activity = c.activity;
            in.isStateUnknown = c.isStateUnknown;
            in.machineName = c.machineName;
        };
        fill(rowIn);
        fill(tabIn);
        EXPECT_EQ(row->closeButton()->isRunning(), c.isRunning) << c.key;
        EXPECT_EQ(tab->closeButton()->isRunning(), c.isRunning) << c.key;
        EXPECT_EQ(row->presentation().dot, OpenSessionRowPresentation::make(rowIn).dot) << c.key;
        EXPECT_EQ(row->presentation().accessibilityLabel,
                  OpenSessionRowPresentation::make(rowIn).accessibilityLabel)
            << c.key;
        EXPECT_EQ(tab->presentation().indicator, SessionTabPresentation::make(tabIn).indicator)
            << c.key;
        EXPECT_EQ(tab->presentation().accessibilityLabel,
                  SessionTabPresentation::make(tabIn).accessibilityLabel)
            << c.key;
        // Expected from the table and not from make, so a mistake in the presentation itself would
        // show here: only the third case names a computer.
        EXPECT_EQ(row->presentation().showsMachine, c.machineName.has_value()) << c.key;
        EXPECT_EQ(tab->presentation().showsMachine, c.machineName.has_value()) << c.key;
    }
}

} // namespace
} // namespace corvane::ui
