/*
 * Checks how a number of windows is divided into rows and columns over a display's usable area.
 * The layout starts from a preferred row count, bounds it by how many windows of the minimum size
 * fit, and reports those without a cell as left over. The tests cover the exact cell rectangles,
 * the counts when space is short, the empty grid, and the preferred row count by itself.
 */
#include "CorvaneUI/Windows/WindowGrid.h"

#include <gtest/gtest.h>

namespace corvane::ui {
namespace {

using Cells = std::vector<QRectF>;

// Decides what fits in the cases below: an area 1920 x 1055 holds 1920 / 480 = 4 columns and 1055
// / 452 = 2 whole rows.
const QSizeF minimum{480, 452};

TEST(WindowGrid, CellsTileTheAreaExactlyRowByRowFromTheTop) {
    struct Case {
        const char *name;
        int count;
        QRectF area;
        int columns, rows, leftOver;
        Cells cells;
    };
    // Three windows need 3 x 480 = 1440 points in one row, so an area 1000 wide takes two columns
    // and a second row, whose single cell spans the full width. At negative coordinates the offset
    // 1001 / 2 = 500.5 rounds to 501, which puts the shared edge at -1001 + 501 = -500.
    const Case cases[] = {
        {"three in one row of full height",
         3,
         {0, 25, 1920, 1055},
         3,
         1,
         0,
         {{0, 25, 640, 1055}, {640, 25, 640, 1055}, {1280, 25, 640, 1055}}},
        // 1055 / 2 = 527.5 rounds up, so the top row takes the extra point.
        {"a short last row has wider cells",
         5,
         {0, 25, 1920, 1055},
         3,
         2,
         0,
         {{0, 25, 640, 528},
          {640, 25, 640, 528},
          {1280, 25, 640, 528},
          {0, 553, 960, 527},
          {960, 553, 960, 527}}},
        {"too wide for one row, so two",
         3,
         {0, 0, 1000, 2000},
         2,
         2,
         0,
         {{0, 0, 500, 1000}, {500, 0, 500, 1000}, {0, 1000, 1000, 1000}}},
        // A display left of the main one: only the offsets are rounded, not the coordinates.
        {"an area at negative coordinates",
         3,
         {-1001, -10, 1001, 1000},
         2,
         2,
         0,
         {{-1001, -10, 501, 500}, {-500, -10, 500, 500}, {-1001, 490, 1001, 500}}},
    };
    for (const auto &c : cases) {
        const WindowGrid grid = WindowGrid::layout(c.count, c.area, minimum);
        EXPECT_EQ(grid.columns, c.columns) << c.name;
        EXPECT_EQ(grid.rows, c.rows) << c.name;
        EXPECT_EQ(grid.leftOver, c.leftOver) << c.name;
        EXPECT_EQ(grid.cells, c.cells) << c.name;
    }
}

TEST(WindowGrid, WhatFitsBoundsTheCountAndTheRows) {
    struct Case {
        const char *name;
        int count;
        QRectF area;
        int columns, rows, cells, leftOver;
    };
    // A width of 1440 holds exactly three minimum widths, so an exact fit counts. Ten windows
    // prefer three rows, giving four columns with rows of 4, 4 and 2. The 300 x 300 area still
    // gets one cell, below the minimum size.
    const Case cases[] = {
        {"nine on a display for eight", 9, {0, 25, 1920, 1055}, 4, 2, 8, 1},
        {"only one row fits", 4, {0, 0, 1440, 875}, 3, 1, 3, 1},
        {"only one row fits, many asked", 7, {0, 0, 1440, 875}, 3, 1, 3, 4},
        {"ten in three rows", 10, {0, 0, 3000, 1400}, 4, 3, 10, 0},
        {"a display smaller than one window still shows one", 2, {0, 0, 300, 300}, 1, 1, 1, 1},
    };
    for (const auto &c : cases) {
        const WindowGrid grid = WindowGrid::layout(c.count, c.area, minimum);
        EXPECT_EQ(grid.columns, c.columns) << c.name;
        EXPECT_EQ(grid.rows, c.rows) << c.name;
        EXPECT_EQ(static_cast<int>(grid.cells.size()), c.cells) << c.name;
        EXPECT_EQ(grid.leftOver, c.leftOver) << c.name;
    }
    const WindowGrid tenInThree = WindowGrid::layout(10, {0, 0, 3000, 1400}, minimum);
    // The last row starts at 1400 x 2 / 3, rounded to 933, and takes the remaining 467 points; its
    // two cells share the width of 3000.
    EXPECT_EQ(tenInThree.cells.back(), QRectF(1500, 933, 1500, 467));
}

TEST(WindowGrid, NothingAskedOrNoRoomGivesTheEmptyGrid) {
    EXPECT_EQ(WindowGrid::layout(0, {0, 0, 1000, 1000}, minimum), WindowGrid::empty());
    // Windows were asked for, yet none counts as left over: there is no display to speak of.
    EXPECT_EQ(WindowGrid::layout(3, {0, 0, 0.5, 1000}, minimum), WindowGrid::empty());
    EXPECT_EQ(WindowGrid::layout(3, {0, 0, 1000, 0}, minimum), WindowGrid::empty());
}

TEST(WindowGrid, PreferredRowsGrowAtFourAndNine) {
    // The pairs sit on both sides of each step: 3 and 4, then 8 and 9. Twenty shows that the count
    // stays at three.
    const std::pair<int, int> cases[] = {{1, 1}, {3, 1}, {4, 2}, {8, 2}, {9, 3}, {20, 3}};
    for (const auto &[count, rows] : cases)
        EXPECT_EQ(WindowGrid::preferredRows(count), rows) << count;
}

} // namespace
} // namespace corvane::ui
