#include "Views/Common/Animations.h"
#include "Views/Window/FrontSession.h"
#include "Views/Window/StartedApplication.h"

#include "CorvaneUI/Settings/WelcomeState.h"
#include "CorvaneUI/Views/Overview/OverviewGridView.h"
#include "CorvaneUI/Views/Sidebar/MachineGitSegment.h"
#include "CorvaneUI/Views/Workspace/StatusBarView.h"
#include "CorvaneUI/Views/Workspace/TabStripView.h"
#include "CorvaneUI/Views/Workspace/WorkspaceView.h"
#include "CorvaneUI/WindowModel/WindowLayout.h"
#include "CorvaneUI/WindowModel/WindowOverview.h"

#include <QAction>
#include <QScreen>
#include <QStatusBar>
#include <QToolBar>

#include <gtest/gtest.h>

#include <unistd.h>

namespace corvane::ui {
namespace {

using testing::StartedApplication;

// Every frame a window paints, taken as the screen shows it once painted, with whether the
// overview's grid was in it and whether it painted any of the status bar.
class PaintedFrames : public QObject {
public:
    struct Frame {
        QImage shown;
        bool gridShown = false;
        bool paintedStatusBar = false;
    };
    std::vector<Frame> frames;

    explicit PaintedFrames(MainWindow &window) : window_(window) {
        window.installEventFilter(this);
        window.statusBar()->installEventFilter(this);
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
        if (watched == window_.statusBar() && event->type() == QEvent::Paint)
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
        frames.push_back({shownNow(window_), gridShown(), paintedStatusBar_});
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
    bool paintedStatusBar_ = false;
};

QRect placeIn(const QWidget &window, const QWidget &widget) {
    return QRect(widget.mapTo(&window, QPoint(0, 0)), widget.size());
}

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
// the workspace then), its status bar filled and every motion held.
struct WindowWithASession {
    StartedApplication app;
    MainWindow *window = nullptr;

    bool start(bool sidebarShown) {
        app.useStandInAgent();
        if (!app.start())
            return false;
        app.primary().context().welcome->finish();
        if (!testing::frontSessionTerminal(app, app.root / "work" / "front"))
            return false;
        window = app.primaryWindow();
        if (!QTest::qWaitForWindowExposed(window))
            return false;
        app.primary().layout().setSidebarVisible(sidebarShown);
        return app.waitFor([&] {
            return tabRow().isVisible() != sidebarShown && gitShown() && overviewButton() &&
                   overviewButton()->isEnabled() && testing::runningAnimations(*window).empty();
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

// The overview button switches the window in one frame, both ways: the frame that first shows
// the grid (or first shows the session again) has the toolbar, the tab row and the status bar
// already as they stand once everything settled, and no frame after it paints the status bar
// again on the way in. Only the git part of the bar may come later, coming out, when git has
// answered for the session's folder anew.
TEST(OverviewSwitch, TheBarsChangeInTheFrameThatSwitchesTheContent) {
    if (::access("/usr/bin/tmux", X_OK) != 0)
        GTEST_SKIP() << "tmux is not installed (scripts/setup installs it)";
    for (const bool sidebarShown : {true, false}) {
        SCOPED_TRACE(sidebarShown ? "with the sidebar" : "with the tab row");
        WindowWithASession w;
        ASSERT_TRUE(w.start(sidebarShown));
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

            const QRect statusBar = placeIn(window, *window.statusBar());
            const QRect git = placeIn(window, *window.statusView()->gitView());
            EXPECT_TRUE(showsAsAtRest(frame->shown, rest, statusBar,
                                      goingIn ? std::vector<QRect>{} : std::vector{git}))
                << "the status bar";
            EXPECT_TRUE(showsAsAtRest(frame->shown, rest, w.toolbar().geometry())) << "the toolbar";
            if (!sidebarShown) {
                EXPECT_TRUE(showsAsAtRest(frame->shown, rest, placeIn(window, w.tabRow())))
                    << "the tab row";
            }
            if (goingIn) {
                int paintedAgain = 0;
                for (const PaintedFrames::Frame *later : painted.after(*frame))
                    paintedAgain += later->paintedStatusBar ? 1 : 0;
                EXPECT_EQ(paintedAgain, 0) << "frames that painted the status bar again";
            }
        }
    }
}

} // namespace
} // namespace corvane::ui
