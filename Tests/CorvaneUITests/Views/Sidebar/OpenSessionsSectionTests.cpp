/*
 * Drives a sidebar section of open sessions through window fixtures and checks the rows a user
 * would see. Each test attaches the section to a column widget that already has a layout, puts
 * sessions into the fixture's open list, and calls settle() before reading anything back. Rows,
 * headers, drops, scroll position and context menus are then read from the live widgets. The tests
 * share no state, since each builds its own fixture, column and section.
 */
#include "Views/Common/Animations.h"
#include "Views/Sidebar/SidebarSessionFixtures.h"
#include "WindowModel/ActionsFixture.h"
#include "WindowModel/WindowFixture.h"

#include "CorvaneUI/Browser/OpenSessions.h"
#include "CorvaneUI/Runner/RunSurvey.h"
#include "CorvaneUI/Runner/SessionRunner.h"
#include "CorvaneUI/Views/Common/DraggedTab.h"
#include "CorvaneUI/Views/Sidebar/OpenSessionsSection.h"
#include "CorvaneUI/Views/Window/ViewServices.h"
#include "CorvaneUI/WindowModel/WindowTabs.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace corvane::ui {
namespace {

using namespace sidebarFixtures;
using testing::WindowFixture;

// Reads the keys in the order rows() returns them, so one comparison covers both which sessions
// are listed and their order.
std::vector<std::string> rowKeys(const OpenSessionsSection &section) {
    std::vector<std::string> keys;
    for (const OpenSessionRow *row : section.rows())
        keys.push_back(row->session().key().rawValue());
    return keys;
}

TEST(OpenSessionsSection, ListsTheOpenSessionsAboveTheColumnWhileAnyIsOpen) {
    WindowFixture f;
    auto model = f.makeWindow();
    QWidget column;
    auto *layout = new QVBoxLayout(&column);
    layout->addWidget(new QLabel(QStringLiteral("the list")));
    OpenSessionsSection *section =
        OpenSessionsSection::attach(&column, ViewServices::openSessions(*model), {});
    // Everything below dereferences the pointer, so a failed attach has to end the test here.
    ASSERT_TRUE(section);
    EXPECT_EQ(layout->itemAt(0)->widget(), section) << "first in the column";
    f.settle();
    EXPECT_TRUE(section->isHidden()) << "nothing open: no section";

    // Two pinned sessions come first, so the divider is expected before index 2, the first
    // unpinned row. The last one has no folder, which exercises the fallback text in its
    // presentation.
    f.openSessions.list({listed({.key = "claude:a", .pinned = true}),
                         listed({.key = "claude:b", .pinned = true}), listed({.key = "claude:c"}),
                         listed({.key = "claude:d", .hasFolder = false})});
    f.settle();
    EXPECT_FALSE(section->isHidden());
    EXPECT_EQ(rowKeys(*section),
              (std::vector<std::string>{"claude:a", "claude:b", "claude:c", "claude:d"}));
    EXPECT_TRUE(section->hasDividerBefore(2)) << "between the pinned and the others";
    EXPECT_FALSE(section->hasDividerBefore(1));
    EXPECT_EQ(section->header()->accessibleName().toStdString(), "Open sessions, 4");
    EXPECT_EQ(section->rows()[3]->presentation().folder, "No folder");

    // Rows stay with their sessions when the list is reordered.
    OpenSessionRow *third = section->rows()[2];
    // Moving d onto c puts d in c's place: a, b, c, d becomes a, b, d, c.
    f.openSessions.move(*SessionKey::fromRawValue("claude:d"),
                        *SessionKey::fromRawValue("claude:c"));
    f.settle();
    EXPECT_EQ(rowKeys(*section),
              (std::vector<std::string>{"claude:a", "claude:b", "claude:d", "claude:c"}));
    // Compares pointers, not keys: the widget that stood at index 2 must be the one now at index
    // 3. A section that rebuilt its rows would show the right keys and still fail here.
    EXPECT_EQ(section->rows()[3], third);

    OpenSessions::KeySet every;
    for (const char *key : {"claude:a", "claude:b", "claude:c", "claude:d"})
        every.insert(*SessionKey::fromRawValue(key));
    f.openSessions.remove(every);
    f.settle();
    EXPECT_TRUE(section->isHidden()) << "the last one closed: no section";
}

// The row's shown attention mark: the help of its visible mark, empty for none.
std::string attentionShown(const OpenSessionRow &row) {
    // isHidden() tells whether the label itself was hidden, even when its window is not on screen,
    // where isVisible() would be false. The tooltip prefix keeps the row's other labels out of the
    // result.
    for (const QLabel *label : row.findChildren<QLabel *>())
        if (!label->isHidden() && label->toolTip().startsWith("Needs"))
            return label->toolTip().toStdString();
    return "";
}

// A row draws again only what a report of its run changed: what it then shows must still
// follow each report, on that row alone.
TEST(OpenSessionsSection, ARowFollowsTheReportsOfItsOwnRun) {
    testing::ActionsFixture f;
    auto &model = f.window();
    QWidget column;
    new QVBoxLayout(&column);
    OpenSessionsSection *section =
        OpenSessionsSection::attach(&column, ViewServices::openSessions(model), {});
    column.show();
    f.fixture.openSessions.list({listed({.key = "claude:a"}), listed({.key = "claude:b"})});
    // Run 1 belongs to claude:a and run 2 to claude:b. The reports below name only run 1, so b
    // serves as the control.
    f.recordRun("claude:a", 1);
    f.recordRun("claude:b", 2);
    f.settle();
    ASSERT_EQ(section->rows().size(), 2u);
    // These references are kept across every report below, so the test also relies on a report
    // updating the rows in place.
    const OpenSessionRow &a = *section->rows()[0];
    const OpenSessionRow &b = *section->rows()[1];
    // Taken from b before any report, as the dot of a run that needs nothing. Row a has to leave
    // this value while it waits and come back to it afterwards.
    const LiveDot running = b.presentation().dot;
    // Files one activity for run 1 and settles, so the expectations after each call see the
    // updated row.
    auto report = [&](std::optional<ReportedActivity> activity) {
        std::unordered_map<ExecutionID, ReportedActivity> reported;
        if (activity)
            reported.emplace(testing::executionID(1), *activity);
        f.runner.runner->survey().fileActivities(reported, {});
        f.settle();
    };
    const ReportedActivity permission(SessionState::waitingForPermission(),
                                      AttentionReason::permissionRequested());
    const ReportedActivity question(SessionState::waitingForInput(),
                                    AttentionReason::waitingForInput());
    report(permission);
    EXPECT_EQ(attentionShown(a), "Needs permission");
    EXPECT_EQ(attentionShown(b), "");
    EXPECT_NE(a.presentation().dot, running);
    report(question);
    EXPECT_EQ(attentionShown(a), "Needs an answer") << "a new mark replaces the old one";
    // Running with no reason has to clear the mark as well as restore the dot; a row that only
    // ever added marks would fail here.
    report(ReportedActivity(SessionState::running(), std::nullopt));
    EXPECT_EQ(attentionShown(a), "");
    EXPECT_EQ(a.presentation().attention, std::nullopt);
    EXPECT_EQ(a.presentation().dot, running);
    EXPECT_EQ(b.presentation().dot, running) << "the other run reported nothing";
}

// Whether the row is drawn whole inside the section's scrolled area.
bool isWhole(const OpenSessionsSection &section, const OpenSessionRow &row) {
    // Maps the row's rectangle into viewport coordinates, because its own position is relative to
    // its parent and ignores scrolling. A row cut by even one pixel at an edge is not contained
    // and counts as not whole.
    const QWidget *viewport = section.scrollArea()->viewport();
    const QRect shown(row.mapTo(viewport, QPoint(0, 0)), row.size());
    return row.isVisible() && viewport->rect().contains(shown);
}

// Sessions open one by one while the sidebar shows: every row shows whole while the column has
// room; only a column too short for them scrolls them.
TEST(OpenSessionsSection, EveryRowShowsWholeWhileThereIsRoomAndOnlyAShortColumnScrolls) {
    WindowFixture f;
    auto model = f.makeWindow();
    QWidget column;
    auto *layout = new QVBoxLayout(&column);
    layout->setContentsMargins(0, 0, 0, 0);
    // The stretch of 1 gives spare height to the label, so the section gets no more than it asks
    // for. That makes the test notice a section that asks for too little.
    layout->addWidget(new QLabel(QStringLiteral("the list")), 1);
    OpenSessionsSection *section =
        OpenSessionsSection::attach(&column, ViewServices::openSessions(*model), {});
    column.resize(300, 700);
    column.show();
    std::vector<SessionSummary> open;
    for (const char *key : {"claude:a", "claude:b", "claude:c", "claude:d", "claude:e"}) {
        // The list grows and is handed over whole each time, so the section is checked at one,
        // two, three, four and five rows, not just at its final size.
        open.push_back(listed({.key = key}));
        f.openSessions.list(open);
        f.settle();
        ASSERT_EQ(section->rows().size(), open.size());
        for (const OpenSessionRow *row : section->rows())
            EXPECT_TRUE(isWhole(*section, *row))
                << row->session().key().rawValue() << " of " << open.size();
        EXPECT_FALSE(section->scrollArea()->verticalScrollBar()->isVisible()) << open.size();
    }

    // At 150 pixels the five rows no longer fit. The view stays at the top, so the first row is
    // whole and the last is not.
    column.resize(300, 150);
    f.settle();
    EXPECT_TRUE(section->scrollArea()->verticalScrollBar()->isVisible());
    EXPECT_FALSE(isWhole(*section, *section->rows().back())) << "scrolled out of view";
    EXPECT_TRUE(isWhole(*section, *section->rows().front()));

    // The front session's row comes into view inside a 0.1 s ease-out, no further than it must.
    model->tabs().setOpenSession(open.back());
    f.settle();
    QScrollBar &bar = *section->scrollArea()->verticalScrollBar();
    // Must be read before finishAnimations(), while the scroll bar is still moving. Exactly one
    // animation also shows that no second glide was started for the same change.
    const auto glides = testing::runningAnimations(bar);
    ASSERT_EQ(glides.size(), 1u) << "a glide, not a jump";
    EXPECT_EQ(glides.front()->duration(), 100);
    EXPECT_EQ(glides.front()->easingCurve().type(), QEasingCurve::OutQuad);
    testing::finishAnimations(bar);
    const OpenSessionRow &last = *section->rows().back();
    EXPECT_TRUE(isWhole(*section, last));
    // The point at y = height() lies just past the row's last pixel, so it equals the viewport
    // height exactly when the row touches the bottom edge. Scrolling further would give a smaller
    // value.
    EXPECT_EQ(last.mapTo(section->scrollArea()->viewport(), QPoint(0, last.height())).y(),
              section->scrollArea()->viewport()->height())
        << "at the bottom edge, not further";

    column.resize(300, 700);
    f.settle();
    EXPECT_FALSE(section->scrollArea()->verticalScrollBar()->isVisible());
    EXPECT_TRUE(isWhole(*section, *section->rows().back())) << "room again: all of them";
}

TEST(OpenSessionsSection, ADropReordersOrIsRefused) {
    WindowFixture f;
    auto model = f.makeWindow();
    QWidget column;
    new QVBoxLayout(&column);
    OpenSessionsSection *section =
        OpenSessionsSection::attach(&column, ViewServices::openSessions(*model), {});
    f.openSessions.list({listed({.key = "claude:a", .pinned = true}), listed({.key = "claude:b"}),
                         listed({.key = "claude:c"})});
    f.settle();
    // Both session drops land on this same row; the first one leaves the order as it was, so the
    // second starts from a, b, c.
    OpenSessionRow *b = section->rows()[1];

    QMimeData junk;
    junk.setText(QStringLiteral("not a session"));
    EXPECT_FALSE(b->takeDrop(&junk));

    std::unique_ptr<QMimeData> pinned(DraggedTab::mimeData(*SessionKey::fromRawValue("claude:a")));
    // A true result means the drop was accepted, not that the order changed. Dropping pinned a on
    // b leaves a, b, c.
    EXPECT_TRUE(b->takeDrop(pinned.get())) << "taken, though the list keeps the pinned first";
    f.settle();
    EXPECT_EQ(rowKeys(*section), (std::vector<std::string>{"claude:a", "claude:b", "claude:c"}));

    std::unique_ptr<QMimeData> last(DraggedTab::mimeData(*SessionKey::fromRawValue("claude:c")));
    // The dragged session goes in front of the row it is dropped on: c on b turns a, b, c into a,
    // c, b.
    EXPECT_TRUE(b->takeDrop(last.get()));
    f.settle();
    EXPECT_EQ(rowKeys(*section), (std::vector<std::string>{"claude:a", "claude:c", "claude:b"}));
}

TEST(OpenSessionsSection, TheRowMenuOffersTheTabCommands) {
    WindowFixture f;
    auto model = f.makeWindow();
    QWidget column;
    new QVBoxLayout(&column);
    OpenSessionsSection *section =
        OpenSessionsSection::attach(&column, ViewServices::openSessions(*model), {});
    f.openSessions.list({listed({.key = "claude:a", .pinned = true}), listed({.key = "claude:b"})});
    f.settle();
    // The row's context menu as a right click opens it: the titles of its items, without the
    // dividers and the submenus.
    auto titles = [](OpenSessionRow *row) {
        const QPoint at(4, 4);
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, row->mapToGlobal(at));
        // sendEvent() delivers the event before it returns, so the menu can be looked up right
        // after. Only direct children are searched, which leaves out submenus nested inside the
        // menu, and back() takes the newest one.
        QApplication::sendEvent(row, &event);
        std::vector<std::string> shown;
        const auto menus = row->findChildren<QMenu *>(QString(), Qt::FindDirectChildrenOnly);
        if (menus.isEmpty())
            return shown;
        for (const QAction *action : menus.back()->actions())
            if (!action->isSeparator() && !action->menu())
                shown.push_back(action->text().toStdString());
        // Closes the popup so that it is not still open when the next row is asked for its menu.
        menus.back()->close();
        return shown;
    };
    const auto pinned = titles(section->rows()[0]);
    EXPECT_EQ(pinned.front(), "Close Other Tabs") << "a pinned session has no Close Tab";
    const auto other = titles(section->rows()[1]);
    EXPECT_EQ(other.front(), "Close Tab");
    EXPECT_NE(std::find(other.begin(), other.end(), "Open in Grid"), other.end())
        << "the embedded session menu offers the grid";
}

} // namespace
} // namespace corvane::ui
