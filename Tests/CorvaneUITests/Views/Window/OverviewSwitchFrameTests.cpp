#include "Views/Common/Animations.h"
#include "Views/Window/FrontSession.h"
#include "Views/Window/StartedApplication.h"

#include "CorvaneUI/Files/Workspace/WorkspaceFiles.h"
#include "CorvaneUI/Settings/WelcomeState.h"
#include "CorvaneUI/Views/Files/FilesWorkspace.h"
#include "CorvaneUI/Views/Overview/OverviewGridView.h"
#include "CorvaneUI/Views/Sidebar/MachineGitSegment.h"
#include "CorvaneUI/Views/Workspace/StatusBarView.h"
#include "CorvaneUI/Views/Workspace/TabStripView.h"
#include "CorvaneUI/Views/Workspace/WorkspaceView.h"
#include "CorvaneUI/WindowModel/WindowLayout.h"
#include "CorvaneUI/WindowModel/WindowOverview.h"

#include <QAction>
#include <QScreen>
#include <QToolBar>

#include <gtest/gtest.h>

#include <unistd.h>

namespace corvane::ui {
namespace {

using testing::StartedApplication;

QRect placeIn(const QWidget &window, const QWidget &widget) {
    return QRect(widget.mapTo(&window, QPoint(0, 0)), widget.size());
}

// Every frame a window paints, taken as the screen shows it once painted, with whether the
// overview's grid was in it, and the status bar as that frame had it: shown or not, where, as it
// drew itself, and whether the frame painted any of it. The bar stands in the area the overview
// fades over, under its cover or its picture on the way: its own drawing tells what it holds.
class PaintedFrames : public QObject {
public:
    struct Frame {
        QImage shown;
        bool gridShown = false;
        bool barShown = false;
        QRect barPlace;
        QImage bar;
        bool paintedStatusBar = false;
    };
    std::vector<Frame> frames;

    explicit PaintedFrames(MainWindow &window) : window_(window) {
        window.installEventFilter(this);
        StatusBarView &bar = *window.statusView();
        bar.installEventFilter(this);
        for (QWidget *item : bar.findChildren<QWidget *>())
            item->installEventFilter(this);
    }

    // What `window` shows now: its backing store, as the screen shows it.
    static QImage shownNow(QWidget &window) {
        return window.screen()->grabWindow(window.winId()).toImage();
    }
    // The first frame painted after the grid came or went, none when it did not.
    const Frame *switchFrame(bool gridShown) const {
        for (const Frame &frame : frames)
            if (frame.gridShown == gridShown)
                return &frame;
        return nullptr;
    }
    // The frames painted after that one.
    std::vector<const Frame *> after(const Frame &first) const {
        std::vector<const Frame *> later;
        for (const Frame &frame : frames)
            if (&frame > &first)
                later.push_back(&frame);
        return later;
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() == QEvent::Paint && watched != &window_ && !grabbing_)
            paintedStatusBar_ = true;
        if (watched != &window_ || event->type() != QEvent::UpdateRequest || painting_)
            return false;
        // The window paints the frame as it would have, through every filter it has, and then
        // the frame is taken.
        painting_ = true;
        paintedStatusBar_ = false;
        QEvent request(QEvent::UpdateRequest);
        QCoreApplication::sendEvent(&window_, &request);
        painting_ = false;
        StatusBarView &bar = *window_.statusView();
        Frame frame{.shown = shownNow(window_),
                    .gridShown = gridShown(),
                    .barShown = bar.isVisible(),
                    .barPlace = placeIn(window_, bar),
                    .bar = {},
                    .paintedStatusBar = paintedStatusBar_};
        if (frame.barShown) {
            grabbing_ = true;
            frame.bar = bar.grab().toImage();
            grabbing_ = false;
        }
        frames.push_back(std::move(frame));
        return true;
    }

private:
    bool gridShown() const {
        // The grid's class is no QObject of its own: found among the workspace's widgets.
        for (QWidget *widget : window_.workspace()->findChildren<QWidget *>())
            if (dynamic_cast<OverviewGridView *>(widget) && widget->isVisible())
                return true;
        return false;
    }

    MainWindow &window_;
    bool painting_ = false;
    bool grabbing_ = false;
    bool paintedStatusBar_ = false;
};

// Whether `shown` holds in `area` what `rest` does, but for the `left` places.
::testing::AssertionResult showsAsAtRest(const QImage &shown, const QImage &rest, const QRect &area,
                                         const std::vector<QRect> &left = {}) {
    int differ = 0;
    QPoint first;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QPoint point(x, y);
            if (std::any_of(left.begin(), left.end(),
                            [&](const QRect &place) { return place.contains(point); }))
                continue;
            if (shown.pixel(point) != rest.pixel(point) && differ++ == 0)
                first = point;
        }
    if (differ == 0)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << differ << " of its points differ from its rest, the first at (" << first.x() << ", "
           << first.y() << "): " << QColor(shown.pixel(first)).name().toStdString()
           << " where it rests " << QColor(rest.pixel(first)).name().toStdString();
}

// A window with a session's terminal in front, the sidebar shown or hidden (the tab row over
// the workspace then), the file panel beside it or not, its status bar filled and every motion
// held.
struct WindowWithASession {
    StartedApplication app;
    MainWindow *window = nullptr;

    bool start(bool sidebarShown, bool filePanelShown) {
        app.useStandInAgent();
        if (!app.start())
            return false;
        app.primary().context().welcome->finish();
        // In the home, the bar shows the folder short ("~/work/front"), with room for every item
        // beside the sidebar and the file panel on the test's small screen.
        if (!testing::frontSessionTerminal(app, app.home / "work" / "front"))
            return false;
        window = app.primaryWindow();
        if (!QTest::qWaitForWindowExposed(window))
            return false;
        app.primary().layout().setSidebarVisible(sidebarShown);
        app.primary().files().setPanelVisible(filePanelShown);
        return app.waitFor([&] {
            QWidget *panel = window->workspace()->files().filePanel();
            return tabRow().isVisible() != sidebarShown &&
                   (panel && panel->isVisible()) == filePanelShown && gitShown() &&
                   overviewButton() && overviewButton()->isEnabled() &&
                   testing::runningAnimations(*window).empty();
        });
    }
    bool gitShown() const { return window->statusView()->gitView()->isVisible(); }
    QToolBar &toolbar() const { return *window->findChild<QToolBar *>(); }
    QWidget *overviewButton() const {
        return toolbar().widgetForAction(window->toolbarAction("overview"));
    }
    QWidget &tabRow() const { return *window->workspace()->findChild<TabStripView *>(); }

    // A click on the toolbar's overview button where a person clicks, through the window system.
    void clickOverviewButton() const {
        QWidget &button = *overviewButton();
        QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {},
                          button.mapTo(window, button.rect().center()));
    }
    // Waits until the grid came (or went) and what follows settled, then ends the fade.
    bool settle(bool gridShown) const {
        const WindowOverview &overview = app.primary().overview();
        if (!app.waitFor([&] { return overview.isShowingOverview() == gridShown; }))
            return false;
        testing::finishAnimations(*window);
        return app.waitFor([&] { return gridShown || gitShown(); });
    }
};

// The overview button switches the window in one frame, both ways. The status bar, at the foot
// of the session's column, goes with the session's content in the frame that first shows the
// grid, and no frame after it shows or paints it again; it comes back with the content in the
// frame that first shows the session again, in its place and drawn as it stands once everything
// settled (only its git part may come later, when git has answered for the session's folder
// anew), and stays there. The toolbar and the tab row, outside the area the grid fades over,
// show in that frame as they stand at rest.
TEST(OverviewSwitch, TheBarsChangeInTheFrameThatSwitchesTheContent) {
    if (::access("/usr/bin/tmux", X_OK) != 0)
        GTEST_SKIP() << "tmux is not installed (scripts/setup installs it)";
    struct Case {
        const char *name;
        bool sidebar;
        bool filePanel;
    };
    for (const Case &c :
         {Case{"with the sidebar", true, false}, Case{"with the tab row", false, false},
          Case{"with the file panel", true, true}}) {
        SCOPED_TRACE(c.name);
        WindowWithASession w;
        ASSERT_TRUE(w.start(c.sidebar, c.filePanel));
        MainWindow &window = *w.window;
        testing::HeldAnimations held;
        for (const bool goingIn : {true, false}) {
            SCOPED_TRACE(goingIn ? "going in" : "coming out");
            PaintedFrames painted(window);
            w.clickOverviewButton();
            ASSERT_TRUE(w.settle(goingIn));
            const QImage rest = PaintedFrames::shownNow(window);
            const PaintedFrames::Frame *frame = painted.switchFrame(goingIn);
            ASSERT_NE(frame, nullptr) << "no frame showed the switch";

            StatusBarView &bar = *window.statusView();
            EXPECT_EQ(frame->barShown, !goingIn) << "the status bar in the frame of the switch";
            if (!goingIn && frame->barShown) {
                EXPECT_EQ(frame->barPlace, placeIn(window, bar)) << "the status bar's place";
                const QRect git = placeIn(bar, *bar.gitView());
                EXPECT_TRUE(showsAsAtRest(frame->bar, bar.grab().toImage(), bar.rect(), {git}))
                    << "the status bar's items";
            }
            EXPECT_TRUE(showsAsAtRest(frame->shown, rest, w.toolbar().geometry())) << "the toolbar";
            if (!c.sidebar) {
                EXPECT_TRUE(showsAsAtRest(frame->shown, rest, placeIn(window, w.tabRow())))
                    << "the tab row";
            }
            int barChanged = 0;
            for (const PaintedFrames::Frame *later : painted.after(*frame))
                barChanged += later->barShown != frame->barShown ||
                                      later->barPlace != frame->barPlace ||
                                      (goingIn && later->paintedStatusBar)
                                  ? 1
                                  : 0;
            EXPECT_EQ(barChanged, 0) << "frames after it that showed the status bar otherwise";
        }
    }
}

} // namespace
} // namespace corvane::ui
