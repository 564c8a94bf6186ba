#include "WindowModel/WindowFixture.h"

#include "CorvaneUI/Views/Window/WindowFrameKeeper.h"
#include "CorvaneUI/WindowModel/WindowLayout.h"
#include "CorvaneUI/Windows/WindowFrameText.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <vector>

namespace corvane::ui {
namespace {

using testing::WindowFixture;

// The window's geometry each time it was shown, as the window manager was first handed it.
class ShowWatch : public QObject {
public:
    explicit ShowWatch(QWidget &window) { window.installEventFilter(this); }
    std::vector<QRect> shownAt;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() == QEvent::Show)
            shownAt.push_back(static_cast<QWidget *>(watched)->geometry());
        return QObject::eventFilter(watched, event);
    }
};

TEST(WindowFrameKeeper, AnArrangedFrameIsTakenOnceAndAcknowledged) {
    WindowFixture f;
    auto model = f.restoredWindow();
    QWidget window;
    window.setGeometry(300, 300, 500, 400);
    window.show();
    WindowFrameKeeper keeper(&window);
    keeper.follow(model->layout());

    model->layout().arrange({40, 60, 640, 527}, std::nullopt, std::nullopt);
    keeper.settle();
    EXPECT_EQ(window.frameGeometry(), QRect(40, 60, 640, 527)) << "the frame, title bar included";
    f.settle();
    EXPECT_EQ(model->layout().frameToArrange(), std::nullopt) << "the request was acknowledged";

    // A later request moves it again; settling again without one leaves it where the user put it.
    model->layout().arrange({0, 0, 960, 500}, std::nullopt, std::nullopt);
    keeper.settle();
    EXPECT_EQ(window.frameGeometry(), QRect(0, 0, 960, 500));
    f.settle();
    window.setGeometry(100, 100, 700, 600);
    keeper.settle();
    EXPECT_EQ(window.geometry(), QRect(100, 100, 700, 600));
}

TEST(WindowFrameKeeper, ASavedFrameArrivingAfterAnArrangementDoesNotUndoIt) {
    WindowFixture f;
    auto model = f.restoredWindow();
    QWidget window;
    window.show();
    WindowFrameKeeper keeper(&window);
    keeper.follow(model->layout());
    model->layout().arrange({40, 60, 640, 527}, std::nullopt, std::nullopt);
    keeper.settle();

    model->layout().setFrameToRestore("0 0 800 600 0 0 1920 1080");
    model->layout().setPlacementKnown(true);
    keeper.settle();
    EXPECT_EQ(window.frameGeometry(), QRect(40, 60, 640, 527));
}

// A new window is kept out of sight while its model does not yet know where it goes, with no
// frame of its own reported; once it knows, the saved frame is put on and only then is the window
// shown, so that it first appears where it was.
TEST(WindowFrameKeeper, ANewWindowFirstShowsWhereItsSavedFrameIs) {
    WindowFixture f;
    auto model = f.makeWindow();
    QWidget window;
    window.setGeometry(300, 300, 500, 400);
    ShowWatch watch(window);
    WindowFrameKeeper keeper(&window);
    keeper.follow(model->layout());
    keeper.place();
    f.settle();
    EXPECT_FALSE(window.isVisible());
    EXPECT_TRUE(keeper.isHidingWindow());

    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    const QRect saved(area.x() + 20, area.y() + 30, 420, 310);
    model->layout().setFrameToRestore(WindowFrameText{
        {saved.x(), saved.y(), saved.width(), saved.height()},
        {area.x(), area.y(), area.width(),
         area.height()}}.text());
    keeper.settle();
    EXPECT_FALSE(window.isVisible()) << "a frame alone does not say the placement is known";
    model->layout().setPlacementKnown(true);
    keeper.settle();
    EXPECT_TRUE(window.isVisible());
    ASSERT_EQ(watch.shownAt.size(), 1u);
    EXPECT_EQ(watch.shownAt.front(), saved);
    EXPECT_FALSE(keeper.isHidingWindow());
    f.settle();
    EXPECT_EQ(model->layout().frameToRestore(), std::nullopt) << "told it was put back";
}

// A model that never says where its window goes: the window shows a second after it was placed,
// where it stands; a placement that comes later still puts the saved frame on, now in view.
TEST(WindowFrameKeeper, AWindowWhosePlacementStaysUnknownShowsAfterASecond) {
    WindowFixture f;
    auto model = f.makeWindow();
    QWidget window;
    window.setGeometry(300, 300, 500, 400);
    ShowWatch watch(window);
    WindowFrameKeeper keeper(&window);
    keeper.follow(model->layout());
    keeper.place();
    f.settle();
    EXPECT_FALSE(window.isVisible());
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.isVisible(); }, 30'000));
    EXPECT_FALSE(keeper.isHidingWindow());
    ASSERT_EQ(watch.shownAt.size(), 1u);
    EXPECT_EQ(watch.shownAt.front(), QRect(300, 300, 500, 400));

    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    model->layout().setFrameToRestore(WindowFrameText{
        {area.x() + 10, area.y() + 10, 400, 300},
        {area.x(), area.y(), area.width(),
         area.height()}}.text());
    model->layout().setPlacementKnown(true);
    keeper.settle();
    EXPECT_EQ(window.geometry(), QRect(area.x() + 10, area.y() + 10, 400, 300));
    EXPECT_EQ(watch.shownAt.size(), 1u);
}

// A window whose model knew its place already (the main window opened again) shows at once.
TEST(WindowFrameKeeper, AWindowWhosePlacementIsKnownShowsAtOnce) {
    WindowFixture f;
    auto model = f.restoredWindow();
    QWidget window;
    WindowFrameKeeper keeper(&window);
    keeper.follow(model->layout());
    keeper.place();
    EXPECT_TRUE(window.isVisible());
    EXPECT_FALSE(keeper.isHidingWindow());
}

// A window held out of sight that something else shows meanwhile (brought forward, a question
// asked over it) is held back no longer: its placement then applies in view.
TEST(WindowFrameKeeper, AWindowShownMeanwhileIsHeldBackNoLonger) {
    WindowFixture f;
    auto model = f.makeWindow();
    QWidget window;
    WindowFrameKeeper keeper(&window);
    keeper.follow(model->layout());
    keeper.place();
    ASSERT_TRUE(keeper.isHidingWindow());
    keeper.reveal();
    EXPECT_TRUE(window.isVisible());
    EXPECT_FALSE(keeper.isHidingWindow());

    QWidget other;
    WindowFrameKeeper otherKeeper(&other);
    otherKeeper.follow(model->layout());
    otherKeeper.place();
    other.showMinimized();
    EXPECT_FALSE(otherKeeper.isHidingWindow());
}

} // namespace
} // namespace corvane::ui
