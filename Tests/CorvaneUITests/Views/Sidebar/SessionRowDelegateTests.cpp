#include "SidebarSessionFixtures.h"
#include "Views/Ink.h"

#include "CorvaneUI/Machines/MachineBadge.h"
#include "CorvaneUI/Views/Sidebar/SessionRowDelegate.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QStandardItemModel>

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace corvane::ui {
namespace {

constexpr int headerHeight = 28;

// What the delegate paints for a group header on a white ground.
QImage paintedHeader(const SessionListItem &item, int width) {
    QStandardItemModel model(1, 1);
    model.setData(model.index(0, 0), QVariant::fromValue(&item), SessionRowDelegate::itemRole);
    QStyleOptionViewItem option;
    option.rect = QRect(0, 0, width, headerHeight);
    option.font = QApplication::font();
    option.palette = QApplication::palette();
    QImage image(width, headerHeight, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    SessionRowDelegate().paint(&painter, option, model.index(0, 0));
    painter.end();
    return image;
}

bool isOrange(QRgb pixel) {
    return qRed(pixel) > qGreen(pixel) + 40 && qGreen(pixel) > qBlue(pixel) + 20;
}
bool isInk(QRgb pixel) {
    return pixel != qRgb(255, 255, 255);
}

// The first and last columns that hold a pixel the test picks; none when no column does.
std::optional<std::pair<int, int>> columns(const QImage &image, bool (*picks)(QRgb)) {
    std::optional<std::pair<int, int>> found;
    for (int x = 0; x < image.width(); ++x)
        for (int y = 0; y < image.height(); ++y)
            if (picks(image.pixel(x, y))) {
                found = std::pair(found ? found->first : x, x);
                break;
            }
    return found;
}

bool sameUpTo(const QImage &a, const QImage &b, int lastColumn) {
    for (int x = 0; x <= lastColumn; ++x)
        for (int y = 0; y < a.height(); ++y)
            if (a.pixel(x, y) != b.pixel(x, y))
                return false;
    return true;
}

SessionListItem header(bool worktree, bool onMachine, bool missing,
                       const std::string &title = "shop") {
    SessionListItem item;
    item.kind = SessionListItem::Kind::groupHeader;
    item.key = "group:shop";
    item.title = title;
    item.isWorktree = worktree;
    if (onMachine)
        item.machine = MachineBadge(MachineID::fromIdentity("studio"), "studio", "desktopcomputer",
                                    MachineBadge::Look::plain, "studio", std::nullopt);
    item.folderMissing = missing;
    return item;
}

// A header reads from its leading edge: the title, the Worktree capsule, the computer, then
// "Folder missing", the room left over after them all. Each part comes after the ones before
// and leaves them as they were drawn.
TEST(SessionRowDelegate, AHeadersPartsFollowTheTitleInOrderWithTheRoomLast) {
    const int width = 600;
    const QImage steps[] = {
        paintedHeader(header(false, false, false), width),
        paintedHeader(header(true, false, false), width),
        paintedHeader(header(true, true, false), width),
        paintedHeader(header(true, true, true), width),
    };
    for (std::size_t n = 1; n < std::size(steps); ++n) {
        SCOPED_TRACE(n);
        const auto before = columns(steps[n - 1], isInk);
        const auto after = columns(steps[n], isInk);
        ASSERT_TRUE(before && after);
        EXPECT_GT(after->second, before->second) << "the new part follows";
        EXPECT_TRUE(sameUpTo(steps[n - 1], steps[n], before->second)) << "what came before stays";
        EXPECT_LT(after->second, width / 2) << "nothing is pushed to the trailing edge";
    }
    const auto orange = columns(steps[3], isOrange);
    ASSERT_TRUE(orange);
    EXPECT_GT(orange->first, columns(steps[2], isInk)->second);

    // Alone beside the title, "Folder missing" follows it just as closely.
    const QImage missingOnly = paintedHeader(header(false, false, true), width);
    const auto alone = columns(missingOnly, isOrange);
    ASSERT_TRUE(alone);
    EXPECT_TRUE(sameUpTo(steps[0], missingOnly, columns(steps[0], isInk)->second));
    EXPECT_LT(alone->second, width / 2);
}

// In a narrow column a long title is cut; the parts after it keep their whole width.
TEST(SessionRowDelegate, ALongTitleGivesWayToThePartsAfterIt) {
    const std::string longTitle(200, 'w');
    const auto wide = columns(paintedHeader(header(true, true, true), 600), isOrange);
    const int narrow = 260;
    const QImage cut = paintedHeader(header(true, true, true, longTitle), narrow);
    const auto orange = columns(cut, isOrange);
    ASSERT_TRUE(wide && orange);
    EXPECT_EQ(orange->second - orange->first, wide->second - wide->first);
    EXPECT_LT(orange->second, narrow - 1);
}

// A session row as the delegate paints it, selected or not, on a white ground: a sidebar row
// (in a list that draws the selection) or a switcher row (one that draws its own).
struct PaintedRow {
    explicit PaintedRow(bool isListRow, bool selected, int width = 400) {
        SessionRowInputs inputs(sidebarFixtures::listed({}));
        inputs.isListRow = isListRow;
        inputs.showsDate = true;
        item.kind = SessionListItem::Kind::session;
        item.key = "claude:one";
        item.row = LazyRowPresentation(std::make_shared<const SessionRowInputs>(inputs));
        QStandardItemModel model(1, 1);
        const QModelIndex index = model.index(0, 0);
        model.setData(index, QVariant::fromValue<const SessionListItem *>(&item),
                      SessionRowDelegate::itemRole);
        model.setData(index, QVariant::fromValue(&item.row.at(Date{})),
                      SessionRowDelegate::presentationRole);
        QStyleOptionViewItem option;
        option.font = QApplication::font();
        option.palette = QApplication::palette();
        option.state = QStyle::State_Enabled | QStyle::State_Active;
        if (selected)
            option.state |= QStyle::State_Selected;
        SessionRowDelegate delegate;
        option.rect = QRect(QPoint(), QSize(width, delegate.sizeHint(option, index).height()));
        image = QImage(option.rect.size(), QImage::Format_ARGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        delegate.paint(&painter, option, index);
    }

    // The columns the selection's colour reaches, anywhere in the row.
    std::pair<int, int> fill() const {
        const QColor highlight = QApplication::palette().color(QPalette::Highlight);
        int left = image.width(), right = -1;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (QColor(image.pixel(x, y)) == highlight) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                }
        return {left, right};
    }
    // The darkest and lightest grey of the title's words, on the row's first line.
    std::pair<int, int> titleGreys() const {
        const int line = QFontMetrics(QApplication::font()).height();
        int darkest = 255, lightest = 0;
        for (int y = 4; y < 4 + line; ++y)
            for (int x = 20; x < 120; ++x) {
                darkest = std::min(darkest, qGray(image.pixel(x, y)));
                lightest = std::max(lightest, qGray(image.pixel(x, y)));
            }
        return {darkest, lightest};
    }

    SessionListItem item;
    QImage image;
};

// The sidebar's selection stands 4 inside its row with the words turned to the highlighted
// text's colour; a switcher row's selection fills the whole row behind words that keep their
// colours. Both rows set their content 8 in from their edges and draw the agent's mark 11
// square.
TEST(SessionRowDelegate, ARowThatDrawsItsOwnSelectionFillsItAndKeepsItsColours) {
    const int width = 400;
    const int highlightGrey = qGray(QApplication::palette().color(QPalette::Highlight).rgb());
    const PaintedRow sidebar(true, true, width);
    EXPECT_EQ(sidebar.fill(), std::pair(4, width - 5));
    EXPECT_GT(sidebar.titleGreys().second, 230) << "white words on the selection";

    const PaintedRow switcher(false, true, width);
    EXPECT_EQ(switcher.fill(), std::pair(0, width - 1)) << "the whole row";
    EXPECT_LT(switcher.titleGreys().first, highlightGrey - 60) << "dark words, as unselected";
    EXPECT_LT(switcher.titleGreys().second, 230) << "no white words";

    for (const bool isListRow : {true, false}) {
        SCOPED_TRACE(isListRow ? "sidebar" : "switcher");
        const PaintedRow row(isListRow, false, width);
        const QImage &image = row.image;
        const auto ink = testing::inkColumns(image, image.rect(), qRgb(255, 255, 255), 15);
        ASSERT_TRUE(ink);
        EXPECT_GE(ink->first, 8);
        EXPECT_LE(ink->first, 10) << "the state mark, 8 in";
        EXPECT_LE(ink->second, width - 1 - 8);
        EXPECT_GE(ink->second, width - 1 - 10) << "the time, 8 in from the end";
        // The second line's head: the agent's mark, after the state mark's 10 and 8 of room.
        const int line = QFontMetrics(QApplication::font()).height();
        const QRect mark(8 + 10 + 8 - 1, 4 + line, 14, image.height() - 4 - line - 4);
        const auto columns = testing::inkColumns(image, mark, qRgb(255, 255, 255), 30);
        const auto bands = testing::inkBands(image, mark, qRgb(255, 255, 255), 30);
        ASSERT_TRUE(columns);
        ASSERT_FALSE(bands.empty());
        EXPECT_EQ(columns->first, 8 + 10 + 8);
        EXPECT_LE(columns->second - columns->first + 1, 11);
        EXPECT_LE(bands.back().bottom - bands.front().top + 1, 11);
        EXPECT_GE(bands.back().bottom - bands.front().top + 1, 9);
    }
}

// The header's parts stand 6 apart, "·" among them; only the computer's icon and its name keep 3
// between them, as one label.
TEST(SessionRowDelegate, AHeadersPartsStandSixApartAndTheComputersLabelThree) {
    QStyleOptionViewItem option;
    option.rect = QRect(0, 0, 600, headerHeight);
    option.font = QApplication::font();
    const auto places = SessionRowDelegate::headerPlaces(option, header(true, true, true));
    ASSERT_TRUE(places.worktree && places.dot && places.machineIcon && places.machineName &&
                places.missing);
    EXPECT_EQ(places.title.left(), places.chevron.right() + 1 + 6);
    const QRect order[] = {places.title, *places.worktree, *places.dot, *places.machineIcon};
    for (std::size_t n = 1; n < std::size(order); ++n)
        EXPECT_EQ(order[n].left() - (order[n - 1].right() + 1), 6) << "part " << n;
    EXPECT_EQ(places.machineName->left() - (places.machineIcon->right() + 1), 3);
    EXPECT_EQ(places.missing->left() - (places.machineName->right() + 1), 6);
    EXPECT_EQ(places.machineIcon->height(), 10);
}

} // namespace
} // namespace corvane::ui
