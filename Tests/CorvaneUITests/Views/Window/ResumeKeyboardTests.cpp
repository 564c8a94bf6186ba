// The keyboard of a window whose front session has no running terminal, in the started
// application over its own tmux: it is in the session's preview, and Return there presses the
// resume bar's Resume. Keys reach the window as the person types them.
#include "Views/Sidebar/ShownRows.h"
#include "Views/Window/SessionsInAWindow.h"

#include "CorvaneUI/Browser/OpenSessions.h"
#include "CorvaneUI/Views/Overview/OverviewGridView.h"
#include "CorvaneUI/Views/Sidebar/SessionListView.h"
#include "CorvaneUI/Views/Workspace/ResumeBarView.h"
#include "CorvaneUI/Views/Workspace/SessionStandInView.h"
#include "CorvaneUI/WindowModel/SessionEdits.h"
#include "CorvaneUI/WindowModel/TabOpening.h"
#include "CorvaneUI/WindowModel/WindowOverview.h"

#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

namespace corvane::ui {
namespace {

using testing::keyboardPlace;
using testing::SessionsInAWindow;
using testing::visibleView;

// A window over one conversation of the agent that has no run: pinned, so that it keeps its tab
// and its card, and opened from its row in the sidebar, shown by its preview over the resume
// bar.
struct PreviewInFront {
    SessionsInAWindow s{0, 1};

    bool start() {
        // More of it than the preview shows at once.
        s.exchanges = 40;
        if (!s.start() || !clickItsRow())
            return false;
        AppModel &model = s.model();
        model.edits().setPinned(true, *model.tabs().openSession());
        return s.app.waitFor([&] {
            const auto &front = model.tabs().openSession();
            return front && OpenSessions::isPinned(*front);
        }) && showsResumeBar();
    }
    // The person unfolds the sidebar's list and clicks the session's row, which opens it and
    // leaves the keyboard in the list.
    bool clickItsRow() {
        SessionListView *sidebar = nullptr;
        if (!s.app.waitFor([&] { return (sidebar = visibleView<SessionListView>(window())); }))
            return false;
        if (!sidebar->showsList())
            QTest::mouseClick(sidebar->foldToggle(), Qt::LeftButton);
        int row = -1;
        if (!s.app.waitFor([&] {
                row = shownRows(*sidebar).rowOf(key().rawValue());
                return sidebar->list()->isVisible() && row >= 0;
            }))
            return false;
        QAbstractItemView &list = *sidebar->list();
        QTest::mouseClick(list.viewport(), Qt::LeftButton, {},
                          list.visualRect(shownRows(*sidebar).index(row)).center());
        return s.app.waitFor([&] {
            const auto &front = s.model().tabs().openSession();
            return front && front->key() == key() && QApplication::focusWidget() == &list;
        });
    }
    SessionKey key() const {
        return *SessionKey::fromRawValue("claude:" + SessionsInAWindow::conversation(0));
    }
    MainWindow &window() const { return *s.window(); }
    SessionStandInView *standIn() const { return visibleView<SessionStandInView>(window()); }
    bool showsResumeBar() {
        return s.app.waitFor([&] {
            ResumeBarView *bar = visibleView<ResumeBarView>(window());
            return bar && bar->resumeButton()->isVisible() && bar->hintLabel()->isVisible();
        });
    }
    // The toolbar's overview button, clicked.
    bool clickOverviewButton() {
        QAction *action = window().toolbarAction("overview");
        if (!action || !s.app.waitFor([&] { return action->isEnabled(); }))
            return false;
        QToolButton *button = nullptr;
        for (auto *tool : window().findChildren<QToolButton *>())
            if (tool->defaultAction() == action)
                button = tool;
        if (!button)
            return false;
        QTest::mouseClick(button, Qt::LeftButton);
        return showsOverview();
    }
    bool showsOverview() {
        return s.app.waitFor([&] {
            auto *grid = visibleView<OverviewGridView>(window());
            return grid && grid->card(key().rawValue()) &&
                   grid->card(key().rawValue())->isVisible();
        });
    }
};

// A session in front whose run ended shows its preview and the resume bar. However it came to
// the front (a restart with it there, Escape out of the overview, a click on its card), the
// window's keyboard is in its preview, which its keys scroll; typed letters and a space do
// nothing else (the sidebar's "Recent Folders" stays as it was), and Return presses Resume, which
// starts its agent. The toolkit gave the keyboard to the sidebar's fold button, or it stayed in
// nothing, and Return reached no bar.
TEST(ResumeKeyboard, ReturnResumesTheSessionShownWithoutATerminal) {
    if (::access("/usr/bin/tmux", X_OK) != 0)
        GTEST_SKIP() << "tmux is not installed (scripts/setup installs it)";
    struct Route {
        const char *what;
        std::function<bool(PreviewInFront &)> reach;
    };
    const std::vector<Route> routes{
        {"a restart with it in front",
         [](PreviewInFront &p) {
             if (!p.s.restart())
                 return false;
             MainWindow &window = p.window();
             return p.s.app.waitFor([&] { return p.s.model().saving().hasRestored(); }) &&
                    p.showsResumeBar() && p.s.activate(window);
         }},
        {"Escape leaving the overview",
         [](PreviewInFront &p) {
             if (!p.clickOverviewButton())
                 return false;
             const std::string place = keyboardPlace(QApplication::focusWidget());
             QTest::keyClick(p.window().windowHandle(), Qt::Key_Escape);
             if (!p.s.app.waitFor([&] { return !p.s.model().overview().isShowingOverview(); },
                                  5'000)) {
                 ADD_FAILURE() << "Escape did not leave the overview: the keyboard is in " << place;
                 return false;
             }
             return p.showsResumeBar();
         }},
        {"a click on its card",
         [](PreviewInFront &p) {
             if (!p.clickOverviewButton())
                 return false;
             auto *grid = visibleView<OverviewGridView>(p.window());
             QTest::mouseClick(grid->card(p.key().rawValue()), Qt::LeftButton);
             return p.s.app.waitFor([&] { return !p.s.model().overview().isShowingOverview(); }) &&
                    p.showsResumeBar();
         }},
    };
    for (const Route &route : routes) {
        SCOPED_TRACE(route.what);
        PreviewInFront p;
        ASSERT_TRUE(p.start());
        if (!route.reach(p)) {
            ADD_FAILURE() << "the route did not lead to the session's preview";
            continue;
        }
        MainWindow &window = p.window();
        SessionStandInView *standIn = p.standIn();
        ASSERT_TRUE(standIn);
        auto *transcript = standIn->findChild<QScrollArea *>();
        ASSERT_TRUE(transcript && transcript->isVisible());
        EXPECT_TRUE(
            p.s.app.waitFor([&] { return QApplication::focusWidget() == transcript; }, 5'000))
            << "the keyboard is in " << keyboardPlace(QApplication::focusWidget());

        // Its keys scroll it: the preview starts at its newest turn.
        QScrollBar *scroll = transcript->verticalScrollBar();
        ASSERT_TRUE(p.s.app.waitFor(
            [&] { return scroll->maximum() > 0 && scroll->value() == scroll->maximum(); }));
        QTest::keyClick(window.windowHandle(), Qt::Key_PageUp);
        EXPECT_LT(scroll->value(), scroll->maximum()) << "Page Up did not scroll the preview";

        auto *sidebar = visibleView<SessionListView>(window);
        ASSERT_TRUE(sidebar);
        const bool unfolded = sidebar->showsList();
        for (char c : std::string("b "))
            QTest::keyClick(window.windowHandle(), c);
        EXPECT_EQ(sidebar->showsList(), unfolded) << "the keys folded the sidebar's list";
        EXPECT_FALSE(p.s.run(p.key())) << "a key other than Return resumed";

        QTest::keyClick(window.windowHandle(), Qt::Key_Return);
        EXPECT_TRUE(p.s.app.waitFor([&] {
            return p.s.screen(p.key()).find("ready") != std::string::npos;
        })) << "Return did not resume";
    }
}

} // namespace
} // namespace corvane::ui
