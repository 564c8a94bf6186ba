#include "CorvaneUI/Kit/EventLoop.h"
#include "CorvaneUI/Views/Files/FilesWorkspace.h"
#include "CorvaneUI/Views/Overview/OverviewGridView.h"
#include "CorvaneUI/Views/Workspace/WorkspaceView.h"
#include "Views/Common/Animations.h"

#include <QApplication>
#include <QPainter>
#include <QPointer>
#include <QPropertyAnimation>
#include <QScreen>

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <utility>

#include <gtest/gtest.h>

namespace corvane::ui {
namespace {

const QColor terminalColour(200, 30, 30);
const QColor cardColour(20, 60, 200);

// A terminal's view paints the whole of itself, as the real one's viewport does.
class SolidView : public QWidget {
public:
    SolidView() { setAttribute(Qt::WA_OpaquePaintEvent); }

protected:
    void paintEvent(QPaintEvent *) override { QPainter(this).fillRect(rect(), terminalColour); }
};

// The pane with a session (its terminal beside the file panel and the editor) or the window's
// real grid of cards (a scroll area that paints the whole of its viewport, over the size bar),
// painted frame by frame at the fade's own time.
struct OverviewFade {
    testing::HeldAnimations held;
    WorkspaceView workspace;
    QWidget *panel = new QWidget;
    QPointer<QWidget> terminal = new SolidView;
    QPointer<OverviewGridView> grid = new OverviewGridView;

    OverviewFade() {
        workspace.resize(1000, 600);
        workspace.files().setFilePanel(panel);
        workspace.files().setEditorPane(new QWidget);
        OverviewCardPresentation card;
        card.key = "claude:a";
        card.title = "First";
        card.background = cardColour;
        grid->present({card}, OverviewCardSize::medium);
        showSession();
        workspace.show();
        frame();
    }
    ~OverviewFade() {
        workspace.showSession(nullptr);
        delete grid.data();
        delete terminal.data();
    }

    void showSession() {
        workspace.showSession(terminal);
        sessionPanes(true);
    }
    void showOverview() {
        sessionPanes(false);
        workspace.showOverview(grid, 120);
    }
    void sessionPanes(bool shown) {
        workspace.files().showFilePanel(shown, [](double) { return 200.0; });
        workspace.files().showEditorPane(shown, WorkspacePlacement::beside, 0.45);
    }
    // Lets the window lay out and paint what changed, as its next frame does.
    static void frame() {
        QApplication::processEvents();
        EventLoop::drain();
    }
    // Takes every fade under way to `milliseconds` of its 0.12 s, and paints that frame.
    void fadesAt(int milliseconds) {
        for (QPropertyAnimation *fade : testing::runningAnimations(workspace))
            fade->setCurrentTime(milliseconds);
        frame();
    }
    // What the window last painted: its backing store, as the screen shows it.
    QImage painted() { return workspace.screen()->grabWindow(workspace.winId()).toImage(); }
    QColor paintedAt(QPoint point) { return painted().pixelColor(point); }
    QRect placeOf(const QWidget &widget) const {
        return QRect(widget.mapTo(&workspace, QPoint(0, 0)), widget.size());
    }
    // A point the card paints in its own colour, away from its words and its edge.
    QPoint inCard() {
        const QImage shown = painted();
        const QRect card = placeOf(*grid->card("claude:a")).adjusted(8, 8, -8, -8);
        for (int y = card.bottom(); y > card.top(); --y)
            for (int x = card.left(); x < card.right(); ++x)
                if (shown.pixelColor(x, y) == cardColour)
                    return {x, y};
        return {};
    }
};

// How far `between` lies on the way from `from` to `to`, by the channel that differs most.
double share(const QColor &from, const QColor &between, const QColor &to) {
    const int ends[3][3] = {{from.red(), between.red(), to.red()},
                            {from.green(), between.green(), to.green()},
                            {from.blue(), between.blue(), to.blue()}};
    const auto *widest = std::max_element(std::begin(ends), std::end(ends), [](auto &a, auto &b) {
        return std::abs(a[2] - a[0]) < std::abs(b[2] - b[0]);
    });
    const auto &[a, b, c] = *widest;
    return a == c ? 0.0 : double(b - a) / (c - a);
}

::testing::AssertionResult partWay(const QColor &from, const QColor &between, const QColor &to) {
    const double part = share(from, between, to);
    if (part > 0.1 && part < 0.9)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << between.name().toStdString() << " is " << part << " of the way from "
           << from.name().toStdString() << " to " << to.name().toStdString();
}

// The points of `area`, 20 pixels apart, that the window painted in `colour`, and how many
// there are in all.
std::pair<int, int> pointsOf(const QImage &shown, const QRect &area, const QColor &colour) {
    int found = 0, all = 0;
    for (int y = area.top(); y <= area.bottom(); y += 20)
        for (int x = area.left(); x <= area.right(); x += 20, ++all)
            found += shown.pixelColor(x, y) == colour;
    return {found, all};
}

// The switch is one frame: going in, the first frame painted shows the grid over the whole area
// below the tab strip with nothing of the session's terminal or panes left; coming out, the
// session's layout is whole at once under the grid's fading picture. Each frame of the 0.12 s
// fade, in and out, repaints the whole area that fades, and the fade ends on what is shown
// painted as it is at rest.
TEST(OverviewFade, TheSwitchIsOneFrameAndEachFrameOfTheFadeRepaintsTheWholeArea) {
    OverviewFade f;
    const QRect area = f.workspace.rect();
    const QPoint overTerminal = f.placeOf(*f.terminal).center();
    ASSERT_EQ(f.paintedAt(overTerminal), terminalColour);
    ASSERT_LT(f.placeOf(*f.terminal).width(), area.width() - 300);

    f.showOverview();
    f.frame();
    EXPECT_TRUE(f.grid->isVisible());
    EXPECT_EQ(f.placeOf(*f.grid), area) << "in: over the whole area it ends in";
    EXPECT_FALSE(f.terminal->isVisible());
    EXPECT_FALSE(f.panel->isVisible());
    EXPECT_EQ(pointsOf(f.painted(), area, terminalColour).first, 0)
        << "points of the terminal left on screen in the first frame";
    const QColor clear = f.paintedAt(overTerminal);
    f.fadesAt(120);
    const QPoint inCard = f.inCard();
    ASSERT_FALSE(inCard.isNull()) << "the card painted once faded in";
    EXPECT_EQ(f.grid->graphicsEffect(), nullptr) << "at rest the grid paints unfaded";
    EXPECT_TRUE(testing::runningAnimations(f.workspace).empty());
    const QColor gridAtRest = f.paintedAt(overTerminal);

    f.showSession();
    f.frame();
    EXPECT_TRUE(f.terminal->isVisible());
    EXPECT_TRUE(f.panel->isVisible()) << "the session's layout is whole at once";
    EXPECT_LT(f.placeOf(*f.terminal).width(), area.width() - 300);
    EXPECT_FALSE(f.grid->isVisible());
    EXPECT_EQ(f.grid->parent(), nullptr) << "the grid itself is let go of at once";
    EXPECT_EQ(f.paintedAt(inCard), cardColour) << "its picture, whole in the first frame";
    EXPECT_EQ(f.paintedAt(overTerminal), gridAtRest);
    f.fadesAt(30);
    const QColor gridMidway = f.paintedAt(overTerminal);
    f.fadesAt(120);
    const auto [terminalPoints, allPoints] =
        pointsOf(f.painted(), f.placeOf(*f.terminal), terminalColour);
    EXPECT_EQ(terminalPoints, allPoints) << "the terminal whole once the grid faded out";
    EXPECT_TRUE(partWay(gridAtRest, gridMidway, terminalColour))
        << "the grid's empty area over the terminal, a quarter of the way out";

    f.showOverview();
    f.frame();
    EXPECT_LT(share(clear, f.paintedAt(inCard), cardColour), 0.1) << "the card in the first frame";
    f.fadesAt(30);
    EXPECT_TRUE(partWay(clear, f.paintedAt(inCard), cardColour))
        << "the card, a quarter of the way in";
    f.fadesAt(120);
    EXPECT_EQ(f.paintedAt(inCard), cardColour);
}

// Taken back on its way in or out, the grid turns back from as much of it as showed then: the
// session (or the blank under the grid) takes its place at once, as ever, and the grid fades on
// from there to the end.
TEST(OverviewFade, TakenBackMidwayItTurnsBackFromHowMuchOfItShowed) {
    OverviewFade f;
    f.showOverview();
    f.fadesAt(120);
    const QPoint inCard = f.inCard();
    ASSERT_FALSE(inCard.isNull());
    f.showSession();
    f.fadesAt(120);
    const QColor underCard = f.paintedAt(inCard);
    f.showOverview();
    f.frame();
    const QColor clear = f.paintedAt(inCard);

    f.fadesAt(30);
    const double wayIn = share(clear, f.paintedAt(inCard), cardColour);
    ASSERT_GT(wayIn, 0.1);
    ASSERT_LT(wayIn, 0.9);
    f.showSession();
    f.frame();
    EXPECT_NEAR(share(underCard, f.paintedAt(inCard), cardColour), wayIn, 0.02)
        << "out from where the fade in had got to";

    f.fadesAt(30);
    const double wayOut = share(underCard, f.paintedAt(inCard), cardColour);
    ASSERT_LT(wayOut, wayIn);
    ASSERT_GT(wayOut, 0.05);
    f.showOverview();
    f.frame();
    EXPECT_NEAR(share(clear, f.paintedAt(inCard), cardColour), wayOut, 0.02)
        << "in again from where the fade out had got to";
    EXPECT_EQ(pointsOf(f.painted(), f.workspace.rect(), terminalColour).first, 0);
    EXPECT_EQ(testing::runningAnimations(f.workspace).size(), 1u) << "the fade in alone";
    f.fadesAt(120);
    EXPECT_EQ(f.paintedAt(inCard), cardColour);
    EXPECT_TRUE(f.grid->isVisible());
    EXPECT_EQ(f.placeOf(*f.grid), f.workspace.rect());

    // The empty state takes its place as a session does.
    f.workspace.showEmpty("advice");
    f.frame();
    EXPECT_EQ(f.grid->parent(), nullptr);
    EXPECT_EQ(f.paintedAt(inCard), cardColour) << "its picture, whole in the first frame";
    f.fadesAt(120);
    EXPECT_EQ(f.paintedAt(inCard), clear) << "the empty state alone once the grid faded out";
}

} // namespace
} // namespace corvane::ui
