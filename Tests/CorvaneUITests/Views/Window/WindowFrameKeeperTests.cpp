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

// A window not shown yet, at 300,300 500×400, placed by a keeper over a model that does not know
// where it goes.
struct PlacedWindow {
    WindowFixture f;
    std::unique_ptr<AppModel> model = f.makeWindow();
    QWidget window;
    ShowWatch watch{window};
    WindowFrameKeeper keeper{&window};

    PlacedWindow() {
        window.setGeometry(300, 300, 500, 400);
        keeper.follow(model->layout());
        keeper.place();
        f.settle();
    }
    // A frame on the usable area of the primary screen, as the model would save it.
    static std::string savedFrame(const QRect &frame) {
        const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
        return WindowFrameText{{frame.x(), frame.y(), frame.width(), frame.height()},
                               {area.x(), area.y(), area.width(), area.height()}}
            .text();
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
    PlacedWindow w;
    EXPECT_FALSE(w.window.isVisible());
    EXPECT_TRUE(w.keeper.isHidingWindow());

    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    const QRect saved(area.x() + 20, area.y() + 30, 420, 310);
    w.model->layout().setFrameToRestore(PlacedWindow::savedFrame(saved));
    w.keeper.settle();
    EXPECT_FALSE(w.window.isVisible()) << "a frame alone does not say the placement is known";
    w.model->layout().setPlacementKnown(true);
    w.keeper.settle();
    EXPECT_TRUE(w.window.isVisible());
    ASSERT_EQ(w.watch.shownAt.size(), 1u);
    EXPECT_EQ(w.watch.shownAt.front(), saved);
    EXPECT_FALSE(w.keeper.isHidingWindow());
    w.f.settle();
    EXPECT_EQ(w.model->layout().frameToRestore(), std::nullopt) << "told it was put back";
}

// A model that never says where its window goes: the window shows a second after it was placed,
// where it stands; a placement that comes later still puts the saved frame on, now in view.
TEST(WindowFrameKeeper, AWindowWhosePlacementStaysUnknownShowsAfterASecond) {
    PlacedWindow w;
    EXPECT_FALSE(w.window.isVisible());
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.window.isVisible(); }, 30'000));
    EXPECT_FALSE(w.keeper.isHidingWindow());
    ASSERT_EQ(w.watch.shownAt.size(), 1u);
    EXPECT_EQ(w.watch.shownAt.front(), QRect(300, 300, 500, 400));

    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    const QRect saved(area.x() + 10, area.y() + 10, 400, 300);
    w.model->layout().setFrameToRestore(PlacedWindow::savedFrame(saved));
    w.model->layout().setPlacementKnown(true);
    w.keeper.settle();
    EXPECT_EQ(w.window.geometry(), saved);
    EXPECT_EQ(w.watch.shownAt.size(), 1u);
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

// A placement known before the model is made (the saved frame read ahead): the window shows at
// once, at that frame. The model's restore of the same frame later moves nothing and is
// acknowledged, and the model is told where the window stands; a different frame still wins.
TEST(WindowFrameKeeper, APlacementKnownAheadShowsAtOnceAndTheRestoreLeavesIt) {
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    const QRect saved(area.x() + 20, area.y() + 30, 420, 310);
    WindowFixture f;
    auto model = f.makeWindow();
    QWidget window;
    window.setGeometry(300, 300, 500, 400);
    ShowWatch watch{window};
    WindowFrameKeeper keeper{&window};
    keeper.placeAt(PlacedWindow::savedFrame(saved));
    EXPECT_TRUE(window.isVisible());
    EXPECT_FALSE(keeper.isHidingWindow());
    ASSERT_EQ(watch.shownAt.size(), 1u);
    EXPECT_EQ(watch.shownAt.front(), saved);

    keeper.follow(model->layout());
    // The user moves it before the restore has read the saved state: that stays.
    const QRect moved(area.x() + 40, area.y() + 50, 420, 310);
    window.setGeometry(moved);
    model->layout().setFrameToRestore(PlacedWindow::savedFrame(saved));
    model->layout().setPlacementKnown(true);
    keeper.settle();
    EXPECT_EQ(window.geometry(), moved) << "the frame put on ahead was put on again";
    f.settle();
    EXPECT_EQ(model->layout().frameToRestore(), std::nullopt) << "the restore was acknowledged";
    ASSERT_TRUE(model->layout().frame().has_value()) << "the model was not told the frame";
    EXPECT_TRUE(model->layout().frame()->starts_with(std::to_string(moved.x()) + " " +
                                                     std::to_string(moved.y()) + " 420 310 "))
        << *model->layout().frame();

    const QRect other(area.x() + 10, area.y() + 10, 400, 300);
    model->layout().setFrameToRestore(PlacedWindow::savedFrame(other));
    keeper.settle();
    EXPECT_EQ(window.geometry(), other);
    EXPECT_EQ(watch.shownAt.size(), 1u);
}

// Nothing saved, known ahead: the window shows at once where it was made.
TEST(WindowFrameKeeper, NoSavedFrameKnownAheadShowsTheWindowWhereItWasMade) {
    QWidget window;
    window.setGeometry(300, 300, 500, 400);
    ShowWatch watch{window};
    WindowFrameKeeper keeper{&window};
    keeper.placeAt(std::nullopt);
    EXPECT_TRUE(window.isVisible());
    ASSERT_EQ(watch.shownAt.size(), 1u);
    EXPECT_EQ(watch.shownAt.front(), QRect(300, 300, 500, 400));
}

// A window held out of sight that something else shows meanwhile (brought forward, a question
// asked over it) is held back no longer: its placement then applies in view.
TEST(WindowFrameKeeper, AWindowShownMeanwhileIsHeldBackNoLonger) {
    PlacedWindow asked;
    ASSERT_TRUE(asked.keeper.isHidingWindow());
    asked.keeper.reveal();
    EXPECT_TRUE(asked.window.isVisible());
    EXPECT_FALSE(asked.keeper.isHidingWindow());

    PlacedWindow brought;
    brought.window.showMinimized();
    EXPECT_FALSE(brought.keeper.isHidingWindow());
}

} // namespace
} // namespace corvane::ui
