#include "CorvaneUI/Views/Overview/OverviewGridLayout.h"
#include "CorvaneUI/Views/Overview/OverviewGridView.h"
#include "Views/Common/Animations.h"

#include <QApplication>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QTest>
#include <QToolTip>

#include <gtest/gtest.h>

namespace corvane::ui {
namespace {

namespace grid = OverviewGridLayout;
using Size = OverviewCardSize;
using grid::Arrow;

constexpr Size sizes[] = {Size::small, Size::medium, Size::large, Size::larger, Size::largest};

TEST(OverviewGridLayout, RowLengthsFollowTheWidthAndTheCardSize) {
    const std::pair<double, std::array<int, 5>> cases[] = {
        {700, {2, 2, 1, 1, 1}},  {1000, {3, 3, 2, 2, 1}}, {1400, {5, 4, 3, 2, 2}},
        {2000, {7, 6, 5, 4, 3}}, {200, {1, 1, 1, 1, 1}},  {0, {1, 1, 1, 1, 1}},
    };
    for (const auto &[width, lengths] : cases)
        for (std::size_t s = 0; s < 5; ++s)
            EXPECT_EQ(grid::rowLength(sizes[s], width), lengths[s])
                << "width " << width << " size " << s;
    for (Size size : sizes)
        EXPECT_EQ(grid::cardWidths(size, 200).least, 164) << "one column fills a narrow grid";
    EXPECT_EQ(grid::cardWidths(Size::large, 0), (grid::WidthRange{360, 540}));
}

TEST(OverviewGridLayout, ArrowKeysStayInsideTheGrid) {
    struct Case {
        const char *what;
        Arrow arrow;
        std::optional<std::size_t> from;
        std::size_t count;
        double width;
        std::optional<std::size_t> to;
    } cases[] = {
        // 1000 points of small cards: rows of three.
        {"down from the second row to the last card", Arrow::down, 4, 7, 1000, 6},
        {"down from the last card stays", Arrow::down, 6, 7, 1000, 6},
        {"down from the first row", Arrow::down, 2, 7, 1000, 5},
        {"up on the first row stays", Arrow::up, 1, 7, 1000, 1},
        {"up one row", Arrow::up, 4, 7, 1000, 1},
        {"left on the first card stays", Arrow::left, 0, 7, 1000, 0},
        {"right on the last card stays", Arrow::right, 6, 7, 1000, 6},
        {"right", Arrow::right, 3, 7, 1000, 4},
        {"unmeasured grids move by one card", Arrow::down, 2, 7, 0, 3},
        {"nothing chosen chooses the first", Arrow::up, std::nullopt, 7, 1000, 0},
        {"a closed card's key chooses the first", Arrow::right, 9, 7, 1000, 0},
        {"no cards clear the choice", Arrow::down, 2, 0, 1000, std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(grid::move(c.arrow, c.from, c.count, Size::small, c.width), c.to) << c.what;
}

TEST(OverviewGridLayout, PinchesAndTheSliderStepThroughTheSizes) {
    const std::pair<double, Size> pinches[] = {
        {1.29, Size::medium}, {1.3, Size::large}, {2.0, Size::largest},
        {0.7, Size::small},   {0.1, Size::small}, {1.0, Size::medium},
    };
    for (const auto &[scale, size] : pinches)
        EXPECT_EQ(grid::pinched(Size::medium, scale), size) << scale;
    EXPECT_EQ(grid::pinchSteps(std::numeric_limits<double>::quiet_NaN()), 0);
    EXPECT_EQ(grid::pinchSteps(100), 5);
    EXPECT_EQ(grid::sliderSize(2.4, Size::small), Size::large);
    EXPECT_EQ(grid::sliderSize(2.6, Size::small), Size::larger);
    EXPECT_EQ(grid::sliderSize(7, Size::small), Size::small);
}

std::vector<OverviewCardPresentation> cards(int count, int returning = -1) {
    std::vector<OverviewCardPresentation> list;
    for (int n = 0; n < count; ++n) {
        OverviewCardPresentation card;
        card.key = "claude:" + std::to_string(n);
        card.title = "session " + std::to_string(n);
        card.isReturn = n == returning;
        list.push_back(card);
    }
    return list;
}

struct GridFixture {
    OverviewGridView view;
    std::vector<std::string> opened;
    std::vector<Size> sizesSet;
    int leaves = 0;

    GridFixture() {
        view.resize(1000 + 2, 700);
        view.onOpen = [this](const std::string &key) { opened.push_back(key); };
        view.onSetSize = [this](Size size) { sizesSet.push_back(size); };
        view.onLeave = [this] { ++leaves; };
        view.show();
        view.activateWindow();
        view.setFocus();
        QApplication::processEvents();
    }

    bool press(Qt::Key key) {
        QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(&view, &event);
        return event.isAccepted();
    }
};

TEST(OverviewGridView, TheKeyboardChoosesAndOpensCardsAndReturnWithoutAChoicePassesOn) {
    GridFixture f;
    f.view.present(cards(7, 4), Size::small);
    EXPECT_FALSE(f.press(Qt::Key_Return)) << "nothing chosen yet: the window gets the key";
    EXPECT_TRUE(f.opened.empty());

    f.view.shown();
    EXPECT_EQ(f.view.chosen(), "claude:4") << "the session the window came from";
    // Cards in a row at this size across the grid's width.
    const int columns =
        OverviewGridLayout::rowLength(Size::small, f.view.scrollArea()->viewport()->width());
    ASSERT_GE(columns, 1);
    f.press(Qt::Key_Down);
    f.press(Qt::Key_Space);
    ASSERT_EQ(f.opened.size(), 1u);
    EXPECT_EQ(f.opened.back(),
              4u + columns < 7 ? "claude:" + std::to_string(4 + columns) : std::string("claude:6"));

    f.press(Qt::Key_Escape);
    EXPECT_EQ(f.leaves, 1);

    // The chosen card's session closed: the next arrow chooses the first card.
    f.view.present(cards(3), Size::small);
    f.press(Qt::Key_Left);
    EXPECT_EQ(f.view.chosen(), "claude:0");
    f.view.present({}, Size::small);
    f.press(Qt::Key_Right);
    EXPECT_FALSE(f.view.chosen());
}

TEST(OverviewGridView, CardsUpdateInPlaceAndTheSliderAsksForASize) {
    GridFixture f;
    f.view.present(cards(3), Size::medium);
    OverviewCardView *first = f.view.card("claude:0");
    ASSERT_NE(first, nullptr);
    auto changed = cards(4);
    changed[0].title = "renamed";
    f.view.present(changed, Size::medium);
    EXPECT_EQ(f.view.card("claude:0"), first) << "the same card, updated";
    EXPECT_EQ(first->card().title, "renamed");
    EXPECT_EQ(f.view.shownKeys().size(), 4u);
    EXPECT_EQ(first->height(), grid::cardHeight(Size::medium));

    f.view.sizeBar()->slider()->setValue(3);
    EXPECT_EQ(f.sizesSet, std::vector<Size>{Size::larger});
    f.view.present(changed, Size::larger);
    EXPECT_EQ(f.view.sizeBar()->slider()->value(), 3);
    testing::finishAnimations(f.view);
    EXPECT_EQ(first->height(), grid::cardHeight(Size::larger));
}

// Where a card of the grid stands at a size, by its place among the cards.
QRect gridPlaceAt(Size size, int index, double width) {
    const int columns = grid::rowLength(size, width);
    const int height = grid::cardHeight(size);
    const auto margin = static_cast<int>(grid::margin);
    const auto spacing = static_cast<int>(grid::spacing);
    const auto cardWidth = static_cast<int>(grid::cardWidth(size, width));
    return {margin + index % columns * (cardWidth + spacing),
            margin + index / columns * (height + spacing), cardWidth, height};
}

// A new card size lays the cards out again in 0.18 s that ease out, every card growing on its
// way to its new place, and the scroll goes along in step: the card at the top stays at the top
// in every frame, the grid's margin above it at the end. What the cards show may change on the
// way. Before, the cards jumped to their places at once.
TEST(OverviewGridView, ANewCardSizeGlidesTheCardsAndKeepsTheTopCardAtTheTop) {
    testing::HeldAnimations held;
    GridFixture f;
    f.view.present(cards(30), Size::small);
    QScrollBar *bar = f.view.scrollArea()->verticalScrollBar();
    OverviewCardView *top = f.view.card("claude:9");
    const auto margin = static_cast<int>(grid::margin);
    // The card heads the view, 10 below its top: the row above is out of sight.
    const int below = 10;
    bar->setValue(top->y() - below);
    const QRect from = top->geometry();
    const QRect to = gridPlaceAt(Size::large, 9, f.view.scrollArea()->viewport()->width());
    ASSERT_GT(to.width(), from.width());

    f.view.present(cards(30), Size::large);
    const auto glides = testing::runningAnimations(f.view);
    ASSERT_EQ(glides.size(), 1u) << "a glide, not a jump";
    EXPECT_EQ(glides.front()->duration(), 180);
    EXPECT_EQ(glides.front()->easingCurve().type(), QEasingCurve::OutCubic);
    int lastWidth = from.width() - 1;
    int lastBelow = below;
    for (int milliseconds : {0, 45, 90, 135}) {
        glides.front()->setCurrentTime(milliseconds);
        SCOPED_TRACE(milliseconds);
        EXPECT_GT(top->width(), lastWidth) << "growing";
        EXPECT_LT(top->width(), to.width());
        EXPECT_LT(top->height(), to.height());
        // On its way from 10 to the grid's margin below the view's top, and never further.
        EXPECT_GE(top->y() - bar->value(), lastBelow) << "the top card stays at the top";
        EXPECT_LE(top->y() - bar->value(), margin) << "the top card stays at the top";
        lastWidth = top->width();
        lastBelow = top->y() - bar->value();
    }
    glides.front()->setCurrentTime(90);
    EXPECT_GT(top->width(), (from.width() + to.width()) / 2)
        << "past half the way at half the time";
    // What the cards show changes on the way: they go on gliding from where they are.
    const QRect midway = top->geometry();
    f.view.present(cards(30), Size::large);
    EXPECT_EQ(top->geometry(), midway);
    ASSERT_EQ(testing::runningAnimations(f.view).size(), 1u);
    glides.front()->setCurrentTime(180);
    EXPECT_EQ(top->geometry(), to);
    EXPECT_EQ(top->y() - bar->value(), margin);
    EXPECT_TRUE(testing::runningAnimations(f.view).empty());
    EXPECT_EQ(f.view.scrollArea()->widget()->height(),
              gridPlaceAt(Size::large, 29, f.view.scrollArea()->viewport()->width()).bottom() + 1 +
                  margin)
        << "as tall as the cards at their new size make the grid";
}

// The card chosen with an arrow key that lies below the view comes into view by the least
// distance, its foot the grid's margin above the view's, in 0.12 s that ease out. Before, the
// grid scrolled there at once.
TEST(OverviewGridView, AnArrowKeyGlidesToTheChosenCardByTheLeastDistance) {
    testing::HeldAnimations held;
    GridFixture f;
    f.view.present(cards(30, 0), Size::small);
    f.view.shown();
    QScrollBar *bar = f.view.scrollArea()->verticalScrollBar();
    ASSERT_EQ(bar->value(), 0);
    for (int press = 0; press < 10 && testing::runningAnimations(*bar).empty(); ++press)
        QTest::keyClick(&f.view, Qt::Key_Down);
    const auto glides = testing::runningAnimations(*bar);
    ASSERT_EQ(glides.size(), 1u) << "a glide, not a jump";
    EXPECT_EQ(glides.front()->duration(), 120);
    EXPECT_EQ(bar->value(), 0) << "not yet moved";
    const int target = glides.front()->endValue().toInt();
    int last = -1;
    for (int milliseconds : {0, 30, 60, 90}) {
        glides.front()->setCurrentTime(milliseconds);
        EXPECT_GT(bar->value(), last) << milliseconds;
        EXPECT_LT(bar->value(), target) << milliseconds;
        last = bar->value();
    }
    glides.front()->setCurrentTime(60);
    EXPECT_GT(bar->value(), target / 2) << "past half the way at half the time";
    glides.front()->setCurrentTime(120);
    const QRect chosen = f.view.card(*f.view.chosen())->geometry();
    EXPECT_EQ(chosen.bottom() + 1 + static_cast<int>(grid::margin) - bar->value(),
              f.view.scrollArea()->viewport()->height())
        << "scrolled no further than the card needs";
}

// Hovering the time in a card's footer says what it is, and the computer's icon in its header
// gives the computer's own help; elsewhere the card keeps its own help.
TEST(OverviewCardView, TheFootersTimeAndTheComputersIconSayWhatTheyAre) {
    OverviewCardView card;
    card.resize(260, grid::cardHeight(Size::medium));
    card.show();
    OverviewCardPresentation shown;
    shown.key = "claude:0";
    shown.title = "Fix it";
    shown.isElsewhere = true;
    shown.saidAt = "10:42";
    shown.machine =
        MachineBadge(MachineID::fromIdentity("studio"), "studio", "desktopcomputer",
                     MachineBadge::Look::dimmed, "studio is not connected", std::nullopt);
    card.present(shown, Size::medium, false);
    auto hover = [&](QPoint at) {
        QToolTip::hideText();
        QHelpEvent help(QEvent::ToolTip, at, card.mapToGlobal(at));
        QApplication::sendEvent(&card, &help);
        return QToolTip::text();
    };

    ASSERT_FALSE(card.saidAtRect().isEmpty());
    EXPECT_EQ(hover(card.saidAtRect().center()), "When this was said");
    EXPECT_EQ(hover(card.rect().center()), "In another window. Click to bring it to the front.");
    const QRect machine = card.machineRect();
    ASSERT_FALSE(machine.isEmpty());
    EXPECT_GT(machine.left(), card.width() / 2) << "among the marks at the header's end";
    EXPECT_EQ(hover(machine.center()), "studio is not connected");

    shown.saidAt.reset();
    shown.machine.reset();
    card.present(shown, Size::medium, false);
    EXPECT_TRUE(card.saidAtRect().isEmpty());
    EXPECT_TRUE(card.machineRect().isEmpty());
    EXPECT_EQ(hover(machine.center()), "In another window. Click to bring it to the front.");
}

} // namespace
} // namespace corvane::ui
