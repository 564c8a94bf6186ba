#include "WindowModel/WindowFixture.h"

#include "CorvaneUI/Browser/StopNotices.h"
#include "CorvaneUI/Views/Common/Fade.h"
#include "CorvaneUI/Views/Workspace/StopNoticeView.h"
#include "CorvaneUI/WindowModel/TabClosing.h"
#include "Views/Common/Animations.h"

#include <QLabel>
#include <QPainter>
#include <QTest>

#include <gtest/gtest.h>

namespace corvane::ui {
namespace {

const QColor noticeGround(30, 30, 200);

// What the notice lies over: a view that paints the whole of itself in a colour of its own.
class NoticeGround : public QWidget {
protected:
    void paintEvent(QPaintEvent *) override { QPainter(this).fillRect(rect(), noticeGround); }
};

// The notice over a window's workspace, its motion held still between the steps a test takes.
struct MovingNotice {
    testing::HeldAnimations held;
    testing::WindowFixture f;
    std::unique_ptr<AppModel> model = f.makeWindow();
    NoticeGround host;
    StopNoticeView *view =
        new StopNoticeView([](const std::string &) {}, model->tabClosing(), &host);

    MovingNotice() {
        host.resize(1000, 500);
        host.show();
        f.settle();
    }
    StopNotices &notices() { return model->tabClosing().stopNotices(); }
    // Takes every motion under way to `milliseconds` of its 0.2 s.
    void at(int milliseconds) {
        for (QPropertyAnimation *animation : testing::runningAnimations(host))
            animation->setCurrentTime(milliseconds);
    }
    // The picture of a notice on its way out, while there is one.
    QLabel *leaving() const { return host.findChild<QLabel *>("stopNoticeLeaving"); }
    // How far a colour painted over the ground lies on the way from the ground to `to`.
    double share(const QColor &painted, const QColor &to) const {
        return double(painted.red() - noticeGround.red()) / (to.red() - noticeGround.red());
    }
};

// A notice comes down from above the top edge of what it lies over to its place 10 below it,
// fading in, in 0.2 s that ease out; every frame on the way paints it where it stands, as clear
// as it is then. Before, it stood at its place whole at once.
TEST(StopNoticeMotion, ANoticeComesDownFromTheTopEdgeFadingIn) {
    MovingNotice n;
    n.notices().post("Stopped “First”.", std::nullopt);
    n.f.settle();
    ASSERT_FALSE(n.view->isHidden());
    const auto running = testing::runningAnimations(n.host);
    ASSERT_EQ(running.size(), 2u) << "a slide and a fade, not a jump";
    for (QPropertyAnimation *animation : running) {
        EXPECT_EQ(animation->duration(), StopNoticeView::motionMilliseconds);
        EXPECT_EQ(animation->easingCurve().type(), Fade::easeOut().type());
    }

    const int rest = 10;
    const QColor capsule = n.view->capsule()->palette().color(QPalette::Window);
    int lastY = -n.view->height() - 1;
    double lastOpacity = -1;
    for (int milliseconds : {0, 50, 100, 150}) {
        n.at(milliseconds);
        SCOPED_TRACE(milliseconds);
        EXPECT_GT(n.view->y(), lastY) << "on its way down";
        EXPECT_LT(n.view->y(), rest);
        EXPECT_GT(Fade::opacity(*n.view), lastOpacity);
        EXPECT_LT(Fade::opacity(*n.view), 1);
        lastY = n.view->y();
        lastOpacity = Fade::opacity(*n.view);
        if (milliseconds == 0) {
            EXPECT_EQ(n.view->y(), -n.view->height()) << "starting wholly above the top edge";
            EXPECT_EQ(lastOpacity, 0) << "and clear";
        }
        if (milliseconds == 100) {
            // Inside the capsule at its middle, above its words: the ground through it.
            const QPoint inside = n.view->mapTo(
                &n.host, QPoint(n.view->capsule()->width() / 2, n.view->capsule()->y() + 3));
            const QImage frame = n.host.grab().toImage();
            const double shown = n.share(frame.pixelColor(inside), capsule);
            EXPECT_GT(shown, 0.5) << "drawn where it stands";
            EXPECT_LT(shown, 0.95) << "partly clear";
        }
    }
    n.at(100);
    EXPECT_GT(n.view->y(), (rest - n.view->height()) / 2) << "past half the way at half the time";
    n.at(StopNoticeView::motionMilliseconds);
    EXPECT_EQ(n.view->y(), rest);
    EXPECT_EQ(Fade::opacity(*n.view), 1);
    EXPECT_EQ(n.view->graphicsEffect(), nullptr) << "at rest it paints as it would unfaded";
    EXPECT_TRUE(testing::runningAnimations(n.host).empty());
}

// A new notice is a new view, even with the same words: a picture of the one shown goes back up
// and out, fading, while the new one comes down afresh. The last goes the same way, its
// picture gone once clear; the notice itself takes no clicks from the moment it goes.
TEST(StopNoticeMotion, EachNewNoticeComesAfreshAndTheLastGoesBackUp) {
    MovingNotice n;
    n.notices().post("Stopped “First”.", std::nullopt);
    n.f.settle();
    n.at(StopNoticeView::motionMilliseconds);
    const QRect rest = n.view->geometry();

    n.notices().post("Stopped “First”.", std::nullopt);
    n.f.settle();
    QLabel *picture = n.leaving();
    ASSERT_NE(picture, nullptr) << "the notice shown leaves as a picture";
    EXPECT_EQ(picture->geometry(), rest);
    EXPECT_EQ(Fade::opacity(*picture), 1);
    EXPECT_EQ(n.view->y(), -n.view->height()) << "the new one comes from above the top edge";
    EXPECT_EQ(Fade::opacity(*n.view), 0);
    n.at(100);
    EXPECT_LT(picture->y(), rest.y()) << "the old one on its way up";
    EXPECT_GT(picture->y(), -picture->height());
    EXPECT_LT(Fade::opacity(*picture), 0.5) << "easing out: more than half gone";
    EXPECT_GT(n.view->y(), -n.view->height()) << "the new one on its way down";
    EXPECT_GT(Fade::opacity(*n.view), 0.5);
    n.at(StopNoticeView::motionMilliseconds);
    n.f.settle();
    EXPECT_EQ(n.leaving(), nullptr) << "the picture is gone once clear";
    EXPECT_EQ(n.view->geometry(), rest);

    n.notices().dismiss();
    n.f.settle();
    EXPECT_TRUE(n.view->isHidden()) << "gone at once: no more clicks on Resume";
    picture = n.leaving();
    ASSERT_NE(picture, nullptr);
    n.at(100);
    EXPECT_LT(picture->y(), rest.y());
    EXPECT_GT(Fade::opacity(*picture), 0);
    EXPECT_LT(Fade::opacity(*picture), 1);
    n.at(StopNoticeView::motionMilliseconds);
    n.f.settle();
    EXPECT_EQ(n.leaving(), nullptr);
    EXPECT_TRUE(testing::runningAnimations(n.host).empty());
}

// The host grows while a notice comes down: it goes on to its new place, still coming from the
// top edge, and ends there.
TEST(StopNoticeMotion, ANoticeOnItsWayDownGoesOnToItsNewPlace) {
    MovingNotice n;
    n.notices().post("Stopped “First”.", std::nullopt);
    n.f.settle();
    n.at(50);
    const int before = n.view->x();
    n.host.resize(1400, 500);
    EXPECT_GT(n.view->x(), before) << "centred again at once";
    EXPECT_LT(n.view->y(), 10) << "still on its way";
    n.at(StopNoticeView::motionMilliseconds);
    EXPECT_EQ(n.view->x(), (1400 - n.view->width()) / 2);
    EXPECT_EQ(n.view->y(), 10);
}

} // namespace
} // namespace corvane::ui
