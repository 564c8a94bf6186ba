#include "WindowModel/WindowFixture.h"

#include "CorvaneUI/Views/Window/WindowFrameKeeper.h"
#include "CorvaneUI/WindowModel/WindowLayout.h"

#include <QWidget>

#include <gtest/gtest.h>

namespace corvane::ui {
namespace {

using testing::WindowFixture;

TEST(WindowFrameKeeper, AnArrangedFrameIsTakenOnceAndAcknowledged) {
    WindowFixture f;
    auto model = f.restoredWindow();
    QWidget window;
    window.setGeometry(300, 300, 500, 400);
    window.show();
    WindowFrameKeeper keeper(&window, model->layout());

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
    WindowFrameKeeper keeper(&window, model->layout());
    model->layout().arrange({40, 60, 640, 527}, std::nullopt, std::nullopt);
    keeper.settle();

    model->layout().setFrameToRestore("0 0 800 600 0 0 1920 1080");
    model->layout().setPlacementKnown(true);
    keeper.settle();
    EXPECT_EQ(window.frameGeometry(), QRect(40, 60, 640, 527));
}

} // namespace
} // namespace corvane::ui
