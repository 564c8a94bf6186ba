/*
 * Output is fed to a small VtScreen and then selected by line and column. begin() sets the anchor
 * and the unit, and extend() moves the other end. text() reads the screen as it stands at that
 * call, so output fed in between counts.
 */
#include "CorvaneUI/Terminal/TerminalSelection.h"
#include "CorvaneUI/Terminal/VtScreen.h"

#include <gtest/gtest.h>

namespace corvane::ui {
namespace {

TEST(TerminalSelection, CopiesSoftWrappedRowsAsOneLineAndHardEndsAsLineFeeds) {
    VtScreen screen(4, 10);
    screen.feed("$ echo 0123456789abc\r\nhello   \r\nend");
    // Rows: "$ echo 012", "3456789abc" (continued, filled to the edge), "hello", "end".
    TerminalSelection selection;
    selection.begin({0, 2}, TerminalSelection::Unit::character, screen);
    selection.extend({2, 5}, screen);
    EXPECT_EQ(selection.text(screen), "echo 0123456789abc\nhello");
    selection.selectAll(screen);
    EXPECT_EQ(selection.text(screen), "$ echo 0123456789abc\nhello\nend");
}

TEST(TerminalSelection, SelectsWordsAndLinesByUnit) {
    VtScreen screen(3, 40);
    screen.feed("open ~/src/main.cpp:12 now\r\nsecond line");
    TerminalSelection words;
    words.begin({0, 10}, TerminalSelection::Unit::word, screen);
    EXPECT_EQ(words.text(screen), "~/src/main.cpp:12");
    // Column 24 is inside "now", and the word unit widens the end to take in columns 23 to 25.
    words.extend({0, 24}, screen);
    EXPECT_EQ(words.text(screen), "~/src/main.cpp:12 now");
    TerminalSelection lines;
    lines.begin({1, 3}, TerminalSelection::Unit::line, screen);
    EXPECT_EQ(lines.text(screen), "second line\n");
}

TEST(TerminalSelection, KeepsNamingTheSameTextAsRowsMoveIntoTheScrollback) {
    VtScreen screen(2, 10);
    screen.feed("alpha\r\nbeta");
    TerminalSelection selection;
    selection.begin({1, 0}, TerminalSelection::Unit::character, screen);
    selection.extend({1, 4}, screen);
    screen.feed("\r\ngamma\r\ndelta");
    EXPECT_EQ(selection.text(screen), "beta");
}

} // namespace
} // namespace corvane::ui
