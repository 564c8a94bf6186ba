// The shells' tab row in the started window, narrowed by the file panel, with shells opened by
// the window's own key and the row scrolled by the wheel as the person scrolls it.
#include "Views/Window/FrontSession.h"
#include "Views/Window/StartedApplication.h"

#include "CorvaneUI/Files/Workspace/EditorTabs.h"
#include "CorvaneUI/Files/Workspace/WorkspaceFiles.h"
#include "CorvaneUI/Runner/SessionRunner.h"
#include "CorvaneUI/Settings/WelcomeState.h"
#include "CorvaneUI/Terminal/SessionShells.h"
#include "CorvaneUI/Views/Files/EditorPaneView.h"
#include "CorvaneUI/Views/Workspace/ShellPaneView.h"
#include "CorvaneUI/Views/Workspace/ShellTabBarView.h"
#include "CorvaneUI/Views/Workspace/ShellTabView.h"
#include "CorvaneUI/WindowModel/ShellActions.h"
#include "CorvaneUI/WindowModel/WindowLayout.h"
#include "CorvaneUI/WindowModel/WindowTabs.h"

#include <QApplication>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <unistd.h>

namespace corvane::ui {
namespace {

using testing::StartedApplication;

template <class View> View *shownShellView(QWidget &window) {
    for (QWidget *child : window.findChildren<QWidget *>())
        if (auto *view = dynamic_cast<View *>(child); view && view->isVisible())
            return view;
    return nullptr;
}

QRect placeInWindow(const QWidget &window, const QWidget &widget) {
    return QRect(widget.mapTo(&window, QPoint(0, 0)), widget.size());
}

std::string toldPlace(const QRect &place) {
    std::ostringstream out;
    out << place.width() << "x" << place.height() << " at (" << place.x() << ", " << place.y()
        << ")";
    return out.str();
}

// Where the row's parts stand in the window, and what of them the row lets be seen.
struct TabRow {
    QRect shown;
    std::vector<QRect> tabs;
    int front = -1;
    QRect newButton;
    QRect placement;
    QRect hide;

    static TabRow of(QWidget &window, ShellTabBarView &bar) {
        TabRow row;
        QWidget *viewport = bar.newButton()->parentWidget()->parentWidget();
        row.shown = placeInWindow(window, *viewport);
        for (ShellTabView *tab : bar.tabs()) {
            if (tab->isFront())
                row.front = static_cast<int>(row.tabs.size());
            row.tabs.push_back(placeInWindow(window, *tab));
        }
        row.newButton = placeInWindow(window, *bar.newButton());
        row.placement = placeInWindow(window, *bar.placementButton());
        row.hide = placeInWindow(window, *bar.hideButton());
        return row;
    }
    bool frontWhole() const {
        return front >= 0 && shown.contains(tabs[static_cast<std::size_t>(front)]);
    }
    std::string toldPlace() const {
        std::ostringstream out;
        out << "the row shows " << ui::toldPlace(shown) << "; tabs";
        for (std::size_t i = 0; i < tabs.size(); ++i)
            out << " " << ui::toldPlace(tabs[i])
                << (static_cast<int>(i) == front ? " (front)" : "");
        out << "; new " << ui::toldPlace(newButton) << ", placement " << ui::toldPlace(placement)
            << ", hide " << ui::toldPlace(hide);
        return out.str();
    }
};

// Three shells beside a session, the file panel shown: the tabs and the new-terminal button
// scroll in the room before the two buttons, and nothing of them is drawn under those; the front
// tab is brought whole into view when it changes, and the wheel scrolls the row.
TEST(ShellTabRow, ThreeShellsScrollInTheRoomBeforeTheButtons) {
    if (::access("/usr/bin/tmux", X_OK) != 0)
        GTEST_SKIP() << "tmux is not installed (scripts/setup installs it)";
    StartedApplication app;
    // The shells read no start-up file of the machine's with the private home.
    ::setenv("HOME", app.home.c_str(), 1);
    app.useStandInAgent();
    ASSERT_TRUE(app.start());
    AppModel &model = app.primary();
    model.context().welcome->finish();
    const auto folder = app.root / "work" / "front";
    ASSERT_TRUE(testing::frontSessionTerminal(app, folder));
    MainWindow &window = *app.primaryWindow();
    window.resize(1400, 900);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ASSERT_TRUE(app.waitFor([&] { return QApplication::activeWindow() == &window; }, 10'000));
    model.files().setPanelVisible(true);
    model.layout().setShellPlacement(WorkspacePlacement::beside);
    const SessionKey session = model.tabs().openSession()->key();
    SessionShells &shells = app.scenes->runner()->shells();

    // New Terminal's key, three times; each new shell comes in front.
    for (std::size_t count = 1; count <= 3; ++count) {
        QTest::keyClick(window.windowHandle(), Qt::Key_T, Qt::ControlModifier | Qt::ShiftModifier);
        ASSERT_TRUE(app.waitFor([&] {
            const auto list = shells.shells(session);
            const auto front = shells.frontShell(session);
            ShellPaneView *pane = shownShellView<ShellPaneView>(window);
            return list.size() == count && front && front->id() == list.back().id() && pane &&
                   pane->tabBar()->tabs().size() == count;
        })) << "shell "
            << count;
    }
    ShellTabBarView &bar = *shownShellView<ShellPaneView>(window)->tabBar();
    ASSERT_TRUE(app.waitFor([&] { return TabRow::of(window, bar).frontWhole(); }))
        << "the new front tab whole in view: " << TabRow::of(window, bar).toldPlace();
    TabRow row = TabRow::of(window, bar);
    EXPECT_LT(placeInWindow(window, bar).width(), 400)
        << "beside the session, narrowed by the panel";
    EXPECT_LT(row.shown.right(), row.placement.left()) << row.toldPlace();
    EXPECT_LT(row.placement.right(), row.hide.left()) << row.toldPlace();
    EXPECT_TRUE(row.shown.contains(row.newButton))
        << "the new-terminal button after the last tab: " << row.toldPlace();
    ASSERT_FALSE(row.shown.contains(row.tabs.front()))
        << "three tabs outgrow the row: " << row.toldPlace();

    // The wheel turned up, over the row, scrolls it back to its first tab.
    QWidget *viewport = bar.newButton()->parentWidget()->parentWidget();
    const QPointF at(viewport->width() / 2.0, viewport->height() / 2.0);
    for (int turn = 0; turn < 10; ++turn) {
        QWheelEvent wheel(at, viewport->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(viewport, &wheel);
    }
    EventLoop::drain();
    row = TabRow::of(window, bar);
    EXPECT_TRUE(row.shown.contains(row.tabs.front())) << "after the wheel: " << row.toldPlace();
    EXPECT_FALSE(row.frontWhole()) << "the front tab scrolled away: " << row.toldPlace();

    // The first tab brought in front: it is in view and stays; the third, brought in front by
    // the model, is scrolled back into view.
    const auto list = shells.shells(session);
    model.shellActions().selectShell(list.front().id());
    ASSERT_TRUE(app.waitFor([&] { return TabRow::of(window, bar).front == 0; }));
    row = TabRow::of(window, bar);
    EXPECT_TRUE(row.frontWhole()) << row.toldPlace();
    model.shellActions().selectShell(list.back().id());
    EXPECT_TRUE(app.waitFor([&] {
        const TabRow now = TabRow::of(window, bar);
        return now.front == 2 && now.frontWhole();
    })) << TabRow::of(window, bar).toldPlace();

    // A file opened below the session lays the panes out again: the front tab stays in view.
    const auto file = folder / "notes.txt";
    std::ofstream(file) << "first\n";
    model.files().editorTabs().open(FileLocation{std::nullopt, file.string()}, std::nullopt, false);
    ASSERT_TRUE(app.waitFor([&] { return shownShellView<EditorPaneView>(window) != nullptr; }));
    EXPECT_TRUE(app.waitFor([&] {
        ShellPaneView *pane = shownShellView<ShellPaneView>(window);
        return pane && TabRow::of(window, *pane->tabBar()).frontWhole();
    })) << TabRow::of(window, *shownShellView<ShellPaneView>(window)->tabBar()).toldPlace();
}

} // namespace
} // namespace corvane::ui
