#include "CorvaneUI/Windows/WindowGrid.h"

#include <gtest/gtest.h>

namespace corvane::ui {
namespace {

using Rect = WindowGrid::Rect;

TEST(WindowGrid, TilesTheAreaRowByRowFromTheTop) {
    // Five windows: two rows, three then two; the short row's cells are wider.
    const auto roomy = WindowGrid::layout(5, {0, 0, 1500, 1000}, {480, 452});
    EXPECT_EQ(roomy.columns, 3);
    EXPECT_EQ(roomy.rows, 2);
    EXPECT_EQ(roomy.cells, (std::vector<Rect>{{0, 500, 500, 500},
                                              {500, 500, 500, 500},
                                              {1000, 500, 500, 500},
                                              {0, 0, 750, 500},
                                              {750, 0, 750, 500}}));
}

TEST(WindowGrid, CountsAndLimits) {
    struct Case {
        const char *name;
        int count;
        Rect area;
        int columns, rows, cells, leftOver;
    };
    const Case cases[] = {
        {"nothing asked", 0, {0, 0, 1000, 1000}, 0, 0, 0, 0},
        {"no area", 3, {0, 0, 0.5, 1000}, 0, 0, 0, 0},
        {"three in one row", 3, {0, 0, 1500, 1000}, 3, 1, 3, 0},
        {"four in two rows", 4, {0, 0, 1500, 1000}, 2, 2, 4, 0},
        {"nine in three rows", 9, {0, 0, 1500, 1400}, 3, 3, 9, 0},
        {"a small display holds two", 5, {0, 0, 1000, 800}, 2, 1, 2, 3},
        {"rows grow when columns do not fit", 6, {0, 0, 1000, 1400}, 2, 3, 6, 0},
    };
    for (const auto &c : cases) {
        const auto grid = WindowGrid::layout(c.count, c.area, {480, 452});
        EXPECT_EQ(grid.columns, c.columns) << c.name;
        EXPECT_EQ(grid.rows, c.rows) << c.name;
        EXPECT_EQ(static_cast<int>(grid.cells.size()), c.cells) << c.name;
        EXPECT_EQ(grid.leftOver, c.leftOver) << c.name;
    }
}

TEST(WindowGrid, TheNoticeNamesWhatDidNotFit) {
    EXPECT_EQ(WindowGrid::notice(6, 0, 0), "");
    EXPECT_EQ(WindowGrid::notice(6, 2, 1), "Only 6 windows fit on this display: 2 sessions were "
                                           "not opened and 1 window was left where it was.");
    EXPECT_EQ(WindowGrid::notice(4, 1, 0),
              "Only 4 windows fit on this display: 1 session was not opened.");
    EXPECT_EQ(WindowGrid::notice(4, 0, 3),
              "Only 4 windows fit on this display: 3 windows were left where they were.");
}

} // namespace
} // namespace corvane::ui
