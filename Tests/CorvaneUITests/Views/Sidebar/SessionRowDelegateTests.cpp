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
