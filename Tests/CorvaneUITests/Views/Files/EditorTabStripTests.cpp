#include "CorvaneUI/Views/Common/ScrollGlide.h"
#include "CorvaneUI/Views/Files/EditorTabBar.h"
#include "CorvaneUI/Views/Files/EditorTabStrip.h"
#include "Views/Common/Animations.h"

#include <QApplication>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>
#include <QWheelEvent>

#include <gtest/gtest.h>

namespace corvane::ui::testing {
namespace {

// Seven tabs in a strip too narrow for them, the first in front, its motion held still between
// the steps a test takes.
struct OverflowingStrip {
    HeldAnimations held;
    QWidget header;
    EditorTabBar *bar = new EditorTabBar;
    EditorTabStrip *strip = new EditorTabStrip(*bar, &header);

    OverflowingStrip() {
        const char *names[] = {"CHANGES.md", "GUIDE.md",  "INSTALL.md", "LICENSE.md",
                               "NOTES.md",   "README.md", "TODO.md"};
        for (const char *name : names) {
            const int index = bar->addTab(name);
            EditorTabBar::Look look;
            look.name = name;
            look.isFront = index == 0;
            bar->setLook(index, look);
        }
        strip->resize(420, EditorTabBar::stripHeight);
        header.resize(420, EditorTabBar::stripHeight);
        header.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&header));
        strip->followTabs();
        finishAnimations(*strip);
    }
    QScrollBar &scroll() const { return *strip->horizontalScrollBar(); }
    // Where a tab shows in the strip.
    QRect shown(int index) const {
        return QRect(bar->mapTo(strip, bar->tabRect(index).topLeft()), bar->tabRect(index).size());
    }
    QRect view() const { return strip->viewport()->geometry(); }
    std::vector<QPropertyAnimation *> glides() const { return runningAnimations(scroll()); }
};

// Bringing a tab at the far end into view glides the strip there in 0.1 s that ease out, and it
// stops when the tab shows whole at the strip's end, no further. Before, the bar jumped there.
TEST(EditorTabStrip, RevealingATabGlidesByTheLeastDistance) {
    OverflowingStrip s;
    ASSERT_EQ(s.scroll().value(), 0);
    ASSERT_GT(s.bar->width(), s.view().width()) << "the bar is as wide as all its tabs";

    s.strip->reveal(6);
    const auto glides = s.glides();
    ASSERT_EQ(glides.size(), 1u) << "a glide, not a jump";
    EXPECT_EQ(glides.front()->duration(), 100);
    EXPECT_EQ(glides.front()->easingCurve().type(), QEasingCurve::OutQuad);
    const int target = glides.front()->endValue().toInt();
    int last = -1;
    for (int milliseconds : {0, 25, 50, 75}) {
        glides.front()->setCurrentTime(milliseconds);
        EXPECT_GT(s.scroll().value(), last) << milliseconds;
        EXPECT_LT(s.scroll().value(), target) << milliseconds;
        last = s.scroll().value();
    }
    glides.front()->setCurrentTime(50);
    EXPECT_GT(s.scroll().value(), target / 2) << "past half the way at half the time";
    glides.front()->setCurrentTime(100);
    EXPECT_EQ(s.shown(6).right(), s.view().right()) << "whole, at the strip's end";

    s.strip->reveal(6);
    EXPECT_TRUE(s.glides().empty()) << "a tab in view moves nothing";
    s.strip->reveal(-1);
    EXPECT_TRUE(s.glides().empty());
}

// While the tabs overflow, a button stands at each end, pressable only on the side where more tabs
// lie; each press brings the next tab on its side into view, gliding, and presses in quick
// succession go on tab by tab. Scrolled back to the start, the first tab stands whole beside the
// left button and the right one takes over. Tabs that fit need no buttons.
TEST(EditorTabStrip, TabsThatOverflowTheStripHaveAScrollButtonAtEachEnd) {
    OverflowingStrip s;
    auto *left = s.strip->findChild<QToolButton *>("editorTabsScrollLeft");
    auto *right = s.strip->findChild<QToolButton *>("editorTabsScrollRight");
    ASSERT_TRUE(left && right);
    ASSERT_TRUE(left->isVisible());
    ASSERT_TRUE(right->isVisible());
    EXPECT_EQ(left->geometry().left(), 0) << "the left button stands at the left end";
    EXPECT_EQ(right->geometry().right(), s.strip->width() - 1);
    EXPECT_EQ(s.view().left(), left->geometry().right() + 1) << "the tabs lie between them";
    EXPECT_FALSE(left->isEnabled());
    EXPECT_TRUE(right->isEnabled()) << "more tabs lie to the right";

    right->click();
    ASSERT_EQ(s.glides().size(), 1u) << "a glide, not a jump";
    const int onePress = ScrollGlide::destination(s.scroll());
    EXPECT_GT(onePress, 0);
    right->click();
    EXPECT_GT(ScrollGlide::destination(s.scroll()), onePress) << "on to the next tab";

    for (int press = 0; press < 20 && right->isEnabled(); ++press) {
        right->click();
        finishAnimations(s.scroll());
    }
    EXPECT_FALSE(right->isEnabled());
    EXPECT_TRUE(left->isEnabled()) << "more tabs lie to the left";
    EXPECT_EQ(s.shown(6).right(), s.view().right());

    for (int press = 0; press < 20 && left->isEnabled(); ++press) {
        left->click();
        finishAnimations(s.scroll());
    }
    EXPECT_FALSE(left->isEnabled());
    EXPECT_TRUE(right->isEnabled());
    EXPECT_GE(s.shown(0).left(), left->geometry().right()) << "the first tab stands whole";

    s.strip->resize(s.bar->sizeHint().width() + 40, EditorTabBar::stripHeight);
    EXPECT_FALSE(left->isVisible()) << "tabs that fit: no buttons";
    EXPECT_FALSE(right->isVisible());
    EXPECT_EQ(s.view().left(), 0);
}

// The wheel over the tabs scrolls the strip, either way it turns; it chooses no tab.
TEST(EditorTabStrip, TheWheelScrollsTheStrip) {
    OverflowingStrip s;
    const int current = s.bar->currentIndex();
    const QPoint over = s.bar->tabRect(1).center();
    QWheelEvent down(over, s.bar->mapToGlobal(over), QPoint(), QPoint(0, -120), Qt::NoButton,
                     Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(s.bar, &down);
    EXPECT_GT(s.scroll().value(), 0);
    EXPECT_EQ(s.bar->currentIndex(), current);
    QWheelEvent up(over, s.bar->mapToGlobal(over), QPoint(), QPoint(0, 120), Qt::NoButton,
                   Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(s.bar, &up);
    EXPECT_EQ(s.scroll().value(), 0);
}

} // namespace
} // namespace corvane::ui::testing
