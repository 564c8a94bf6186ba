#include "CorvaneUI/Kit/EventLoop.h"
#include "CorvaneUI/Views/Window/DefaultWindowFrame.h"

#include <QScreen>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

namespace corvane::ui {
namespace {

// A widget that tells when it was first painted.
struct PaintedWidget : QWidget {
    bool painted = false;
    void paintEvent(QPaintEvent *) override { painted = true; }
};

// A new window on the test platform's screen, sized as the windows' start-up sizes it: where the
// default fits it is kept, else the window is as large as the screen's area and inside it; once
// painted, a window the window manager put partly off the area is brought inside, and one whose
// size something else set meanwhile is left as it is.
TEST(DefaultWindowFrame, ANewWindowKeepsItsDefaultWhereItFitsAndLiesInsideItsScreen) {
    struct Case {
        const char *what;
        QSize larger;
        // Where the window manager puts it, when it moves it after the first size.
        std::optional<QPoint> placedAt;
        // Something else sizes the window before it shows.
        std::optional<QSize> sizedMeanwhile;
    };
    const Case cases[]{
        {"fits", {-200, -150}, std::nullopt, std::nullopt},
        {"larger than the screen", {640, 300}, std::nullopt, std::nullopt},
        {"fits but placed off the bottom right", {-200, -150}, QPoint(300, 250), std::nullopt},
        {"sized by a saved frame meanwhile", {640, 300}, std::nullopt, QSize(2000, 1500)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        PaintedWidget window;
        const QRect area = window.screen()->availableGeometry();
        const QSize size = area.size() + c.larger;
        DefaultWindowFrame::give(window, size);
        if (c.sizedMeanwhile)
            window.resize(*c.sizedMeanwhile);
        window.show();
        if (c.placedAt)
            window.move(*c.placedAt);
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                EventLoop::drain();
                return window.painted;
            },
            10'000));
        EventLoop::drain();
        if (c.sizedMeanwhile) {
            EXPECT_EQ(window.size(), *c.sizedMeanwhile);
            continue;
        }
        EXPECT_TRUE(area.contains(window.frameGeometry()))
            << window.frameGeometry().x() << "," << window.frameGeometry().y() << " "
            << window.frameGeometry().width() << "x" << window.frameGeometry().height();
        // The test platform draws a frame around its windows too.
        const QSize framing = window.frameGeometry().size() - window.size();
        EXPECT_EQ(window.size(), size.boundedTo(area.size() - framing));
    }
}

} // namespace
} // namespace corvane::ui
