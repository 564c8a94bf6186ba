#include "CorvaneUI/Terminal/VtScreen.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace corvane::ui {
namespace {

std::vector<std::string> screenTexts(const VtScreen &screen) {
    std::vector<std::string> rows;
    for (int row = 0; row < screen.rows(); ++row)
        rows.push_back(screen.screenRow(row).text());
    return rows;
}

struct Captured {
    std::string output;
    std::vector<std::pair<int, std::string>> oscs;
    std::vector<std::string> titles;

    void attach(VtScreen &screen) {
        screen.onOutput = [this](std::string_view bytes) { output += bytes; };
        screen.onOsc = [this](int code, const std::string &payload) {
            oscs.emplace_back(code, payload);
        };
        screen.onTitle = [this](const std::string &title) { titles.push_back(title); };
    }
};

TEST(VtScreen, PutsTextAndLineEndsOnTheGrid) {
    VtScreen screen(4, 20);
    screen.feed("hello\r\nworld\r\n\tx");
    EXPECT_EQ(screenTexts(screen), (std::vector<std::string>{"hello", "world", "        x", ""}));
    EXPECT_EQ(screen.cursor().row, 2);
    EXPECT_EQ(screen.cursor().column, 9);
}

TEST(VtScreen, KeepsSixteenIndexedAndTrueColoursAndAttributes) {
    struct Case {
        std::string bytes;
        CellColor fg;
        CellColor bg;
        CellAttributes attrs;
    };
    CellAttributes bold;
    bold.bold = true;
    CellAttributes reverseUnderline;
    reverseUnderline.reverse = true;
    reverseUnderline.underline = 1;
    // The attributes share one byte: each keeps its own value beside all the others.
    CellAttributes allOthers;
    allOthers.italic = true;
    allOthers.underline = 3;
    allOthers.blink = true;
    allOthers.strike = true;
    CellAttributes boldDouble;
    boldDouble.bold = true;
    boldDouble.underline = 2;
    const std::vector<Case> cases{
        {"\x1b[31mX", CellColor::indexed(1), {}, {}},
        {"\x1b[1;94mX", CellColor::indexed(12), {}, bold},
        {"\x1b[38;5;200;48;5;17mX", CellColor::indexed(200), CellColor::indexed(17), {}},
        {"\x1b[38;2;1;2;3;48;2;250;251;252mX",
         CellColor::rgb(1, 2, 3),
         CellColor::rgb(250, 251, 252),
         {}},
        {"\x1b[7;4mX", {}, {}, reverseUnderline},
        {"\x1b[3;5;9;4:3mX", {}, {}, allOthers},
        {"\x1b[1;21mX", {}, {}, boldDouble},
        {"\x1b[31m\x1b[0mX", {}, {}, {}},
    };
    for (const Case &c : cases) {
        VtScreen screen(2, 10);
        screen.feed(c.bytes);
        const TerminalCell cell = screen.screenRow(0).cells[0];
        EXPECT_EQ(cell.ch, U'X') << c.bytes;
        EXPECT_EQ(cell.fg, c.fg) << c.bytes;
        EXPECT_EQ(cell.bg, c.bg) << c.bytes;
        EXPECT_EQ(cell.attrs, c.attrs) << c.bytes;
    }
}

TEST(VtScreen, GivesWideCharactersTwoCellsAndKeepsCombiningMarksInOne) {
    VtScreen screen(2, 10);
    screen.feed("\xe6\x97\xa5"
                "a\xf0\x9f\x98\x80"
                "e\xcc\x81!");
    const TerminalRow row = screen.screenRow(0);
    ASSERT_GE(row.cells.size(), 7u);
    EXPECT_EQ(row.cells[0].width, 2);
    EXPECT_EQ(row.cells[1].width, 0);
    EXPECT_EQ(row.cells[2].ch, U'a');
    EXPECT_EQ(row.cells[3].ch, U'\U0001F600');
    EXPECT_EQ(row.cells[3].width, 2);
    EXPECT_EQ(row.cells[4].width, 0);
    EXPECT_EQ(row.charactersAt(5), std::u32string(U"e\u0301"));
    EXPECT_EQ(row.cells[6].ch, U'!');
    EXPECT_EQ(row.text(), "\xe6\x97\xa5"
                          "a\xf0\x9f\x98\x80"
                          "e\xcc\x81!");
}

// Emoji newer than libvterm's table (U+1F7E2, U+1F97A) are two cells wide for tmux and the
// agents, which lay out the rest of the row by that: the screen gives them two cells too, wraps
// them at the edge as wide characters, repeats them, joins marks to them and keeps the stand-in
// libvterm is handed in their place off the screen. Characters libvterm takes for marks or two
// cells wide that programs give one cell get one.
TEST(VtScreen, GivesCharactersTheWidthProgramsGiveThem) {
    const std::string green = "\xf0\x9f\x9f\xa2", pleading = "\xf0\x9f\xa5\xba";
    const struct {
        const char *name;
        int columns;
        std::string output;
        std::vector<std::string> rows;
        int cursorRow;
        int cursorColumn;
    } cases[] = {
        {"amid text",
         10,
         "a" + green + "b" + pleading + "c",
         {"a" + green + "b" + pleading + "c", ""},
         0,
         7},
        {"at the right edge", 4, "abc" + green + "d", {"abc", green + "d"}, 1, 3},
        {"repeated", 10, green + "\x1b[2bx", {green + green + green + "x", ""}, 0, 7},
        {"with a mark", 10, green + "\xcc\x81x", {green + "\xcc\x81x", ""}, 0, 3},
        {"beside the stand-in itself",
         10,
         "\xef\xbf\xa0" + green,
         {"\xef\xbf\xa0" + green, ""},
         0,
         4},
        {"inside a title, not text", 10, "\x1b]0;" + green + "\x07x", {"x", ""}, 0, 1},
        // One cell wide for programs, a mark of no width or two cells wide for libvterm.
        {"one cell, not a mark", 10, "a\xdb\x9e" "b", {"a\xdb\x9e" "b", ""}, 0, 3},
        {"one cell, not two", 10, "a\xf0\x9f\xa5\x86" "b", {"a\xf0\x9f\xa5\x86" "b", ""}, 0, 3},
    };
    for (const auto &c : cases) {
        for (const std::size_t slice : {std::size_t{1}, std::size_t{64}}) {
            SCOPED_TRACE(std::string(c.name) + ", slices of " + std::to_string(slice));
            VtScreen screen(2, c.columns);
            for (std::size_t at = 0; at < c.output.size(); at += slice)
                screen.feed(std::string_view(c.output).substr(at, slice));
            EXPECT_EQ(screenTexts(screen), c.rows);
            EXPECT_EQ(screen.cursor().row, c.cursorRow);
            EXPECT_EQ(screen.cursor().column, c.cursorColumn);
        }
    }
    // A mark in the write after its glyph, with another such character after it: libvterm puts
    // the glyph again with the mark before the next one.
    VtScreen joined(1, 10);
    joined.feed(green);
    joined.feed("\xcc\x81" + pleading);
    EXPECT_EQ(screenTexts(joined), std::vector<std::string>{green + "\xcc\x81" + pleading});
    // ...and so it does for a mark past a control or a change of the pen in the same write.
    for (const std::string between : {"\x0e", "\x1b[1m"}) {
        VtScreen screen(1, 10);
        screen.feed(green + between + "\xcc\x81" + pleading);
        EXPECT_EQ(screenTexts(screen), std::vector<std::string>{green + "\xcc\x81" + pleading});
    }
    // ...also when the glyph holds as many characters as a cell keeps: the mark goes beyond them.
    std::string fiveMarks;
    for (int i = 0; i < 5; ++i)
        fiveMarks += "\xcc\x81";
    VtScreen full(1, 10);
    full.feed(green + fiveMarks + "\x0e\xcc\xa3" + pleading);
    EXPECT_EQ(screenTexts(full), std::vector<std::string>{green + fiveMarks + pleading});
    // A new such character with a mark put in the cell of the one before (a wrap on a one-row
    // screen, a carriage return) is itself, whole or sliced.
    const std::string orange = "\xf0\x9f\x9f\xa0";
    for (const auto &[columns, output] : std::vector<std::pair<int, std::string>>{
             {1, orange + green + "\xcc\x81"}, {10, orange + "\r" + green + "\xcc\x81"}}) {
        for (const std::size_t slice : {std::size_t{2}, output.size()}) {
            SCOPED_TRACE(::testing::PrintToString(output) + ", slices of " + std::to_string(slice));
            VtScreen screen(1, columns);
            for (std::size_t at = 0; at < output.size(); at += slice)
                screen.feed(std::string_view(output).substr(at, slice));
            EXPECT_EQ(screen.screenRow(0).charactersAt(0), U"\U0001F7E2\u0301");
        }
    }

    VtScreen screen(1, 6);
    screen.feed(green + "x");
    const TerminalRow row = screen.screenRow(0);
    EXPECT_EQ(row.cells[0].ch, U'\U0001F7E2');
    EXPECT_EQ(row.cells[0].width, 2);
    EXPECT_EQ(row.cells[1].width, 0);
    EXPECT_EQ(row.cells[2].ch, U'x');
}

// A character written over half of a wide one leaves the other half blank, as terminals and
// tmux blank it: tmux relies on that and sends nothing for the half left.
TEST(VtScreen, ShowsTheHalfThatAWriteOverTheOtherLeftBlank) {
    const struct {
        std::string output;
        std::string shown;
        std::vector<int> widths;
    } cases[] = {
        {"ab\xe4\xb8\xad" "cd\x1b[1;3Hx", "abx cd", {1, 1, 1, 1, 1, 1}},
        {"ab\xe4\xb8\xad" "cd\x1b[1;4Hx", "ab xcd", {1, 1, 1, 1, 1, 1}},
        {"\xe4\xb8\xad\xe6\x96\x87\x1b[1;2H\xe5\xad\x97", " \xe5\xad\x97", {1, 2, 0, 1, 1, 1}},
        {"\x1b[41mab\xe4\xb8\xad\x1b[m\x1b[1;4Hx", "ab x", {1, 1, 1, 1, 1, 1}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.output);
        VtScreen screen(1, 6);
        screen.feed(c.output);
        const TerminalRow row = screen.screenRow(0);
        EXPECT_EQ(row.text(), c.shown);
        std::vector<int> widths;
        for (const TerminalCell &cell : row.cells)
            widths.push_back(cell.width);
        EXPECT_EQ(widths, c.widths);
    }
    // The half left goes back to the default look, whatever the wide character's was.
    VtScreen screen(1, 6);
    screen.feed("\x1b[41mab\xe4\xb8\xad\x1b[m\x1b[1;4Hx");
    EXPECT_EQ(screen.screenRow(0).cells[2].bg, CellColor{});
    // So it shows in the scrollback too, and back on the screen from there.
    VtScreen scrolled(2, 6);
    scrolled.feed("a\xf0\x9f\x98\x80" "b\x1b[1;3Hx\r\n\r\n");
    ASSERT_EQ(scrolled.scrollback().size(), 1u);
    EXPECT_EQ(scrolled.scrollback().row(0).text(), "a xb");
    scrolled.resize(3, 6);
    EXPECT_EQ(scrolled.screenRow(0).text(), "a xb");
}

TEST(VtScreen, KeepsCombinedCharactersThroughManyOverwritesOfTheirRow) {
    VtScreen screen(2, 4);
    // One cell combined and then copied by an insert, another overwritten far more often than
    // the row is wide.
    screen.feed("e\xcc\x81\x1b[1;1H\x1b[@\x1b[1;1He\xcc\x81");
    for (int i = 0; i < 20; ++i)
        screen.feed("\x1b[1;3Ha\xcc\x80");
    const TerminalRow row = screen.screenRow(0);
    EXPECT_EQ(row.charactersAt(0), std::u32string(U"e\u0301"));
    EXPECT_EQ(row.charactersAt(1), std::u32string(U"e\u0301"));
    EXPECT_EQ(row.charactersAt(2), std::u32string(U"a\u0300"));
    EXPECT_LE(row.clusters.size(), 5u);
}

// The targets of the links a row's cells belong to, one string per cell ("" for none).
std::vector<std::string> linksOf(const TerminalRow &row, std::size_t columns) {
    std::vector<std::string> links;
    for (std::size_t column = 0; column < columns; ++column)
        links.emplace_back(row.linkAt(column));
    return links;
}

TEST(VtScreen, KeepsTheTargetOfEachLinkedCellUntilTheCellIsWrittenAgain) {
    VtScreen screen(2, 6);
    // A link around "ab" with parameters, a wide character inside another, a plain "e", then a
    // sequence without a ";" (ignored) and a target too long to keep (ends the link).
    screen.feed("\x1b]8;id=1;https://a.example\x1b\\ab\x1b]8;;file:///t\x07\xe6\x97\xa5"
                "\x1b]8;;\x1b\\e\x1b]8;;https://b.example\x1b\\\x1b]8;junk\x1b\\f\x1b]8;;" +
                std::string(5000, 'x') + "\x1b\\g");
    EXPECT_EQ(linksOf(screen.screenRow(0), 6),
              (std::vector<std::string>{"https://a.example", "https://a.example", "file:///t",
                                        "file:///t", "", "https://b.example"}));
    const TerminalRow second = screen.screenRow(1);
    EXPECT_EQ(second.text(), "g");
    EXPECT_EQ(second.linkAt(0), "");
    // Written again without a link, erased, or moved into the scrollback.
    screen.feed("\x1b[1;1Hz\x1b[1;6H\x1b[K\x1b[2;1H\r\n");
    const TerminalRow kept = screen.scrollback().row(0);
    EXPECT_EQ(linksOf(kept, kept.cells.size()),
              (std::vector<std::string>{"", "https://a.example", "file:///t", "file:///t", ""}));
}

TEST(VtScreen, KeepsLinkTargetsRightThroughManyOverwritesAndAReset) {
    VtScreen screen(2, 4);
    for (int i = 0; i < 20; ++i)
        screen.feed("\x1b[1;2H\x1b]8;;https://x.example/" + std::to_string(i) + "\x1b\\q");
    screen.feed("\x1b[1;1H\x1b]8;;https://first.example\x1b\\p\x1b[1;3Hr");
    const TerminalRow row = screen.screenRow(0);
    EXPECT_EQ(linksOf(row, 4),
              (std::vector<std::string>{"https://first.example", "https://x.example/19",
                                        "https://first.example", ""}));
    EXPECT_LE(row.links.size(), 4u);
    // A full reset ends the link the program had open.
    screen.feed("\x1b"
                "c"
                "s");
    const TerminalRow reset = screen.screenRow(0);
    EXPECT_EQ(reset.linkAt(0), "");
}

TEST(VtScreen, MovesRowsIntoTheScrollbackAndMarksSoftWraps) {
    VtScreen screen(3, 10);
    screen.feed("one\r\ntwo\r\n0123456789abcde\r\nfour\r\nfive");
    // one, two, the wrapped line's two halves, four, five: three rows went up.
    ASSERT_EQ(screen.scrollback().size(), 3u);
    EXPECT_EQ(screen.scrollback().row(0).text(), "one");
    EXPECT_EQ(screen.scrollback().row(2).text(), "0123456789");
    EXPECT_FALSE(screen.scrollback().row(2).wrapped);
    EXPECT_EQ(screen.screenRow(0).text(), "abcde");
    EXPECT_TRUE(screen.screenRow(0).wrapped);
    EXPECT_FALSE(screen.screenRow(1).wrapped);
    EXPECT_EQ(screen.text(), "one\ntwo\n0123456789abcde\nfour\nfive");
}

TEST(VtScreen, ARowFilledToTheEdgeAndEndedByTheProgramIsNoWrap) {
    VtScreen screen(3, 10);
    // A border exactly as wide as the screen, a line end, then text; then a real wrap.
    screen.feed("+--------+\r\nnext\r\n0123456789ab\r\nlast");
    ASSERT_EQ(screen.scrollback().size(), 2u);
    EXPECT_FALSE(screen.scrollback().row(1).wrapped);
    EXPECT_EQ(screen.text(), "+--------+\nnext\n0123456789ab\nlast");
    screen.resize(5, 10);
    EXPECT_EQ(screen.text(), "+--------+\nnext\n0123456789ab\nlast");
}

// A character cut short by a line end shows as U+FFFD before it, which may wrap: the line end
// ends the row it wrapped to, not the one it wrapped from, however the output came in.
TEST(VtScreen, ALineEndAfterACharacterCutShortEndsTheRowThatCharacterWrappedTo) {
    for (const std::vector<std::string> &feeds : std::vector<std::vector<std::string>>{
             {"ab\xe6\r\nc"},
             {"ab\xe6", "\r\nc"},
             {"ab", "\xe6\x97", "\n\rc"},
         }) {
        VtScreen screen(3, 2);
        for (const std::string &feed : feeds)
            screen.feed(feed);
        EXPECT_TRUE(screen.screenRow(1).wrapped) << feeds.size() << " feeds";
        EXPECT_EQ(screen.text(), "ab\xef\xbf\xbd\nc") << feeds.size() << " feeds";
    }
}

TEST(VtScreen, TheAlternateScreenLeavesTheMainScreenAndScrollbackAlone) {
    VtScreen screen(3, 10);
    screen.feed("a\r\nb\r\nc\r\nd");
    const std::size_t kept = screen.scrollback().size();
    screen.feed("\x1b[?1049h\x1b[2J\x1b[Hfull\r\nscreen\r\n\r\n\r\nmore");
    EXPECT_TRUE(screen.altScreen());
    EXPECT_EQ(screen.scrollback().size(), kept);
    screen.feed("\x1b[?1049l");
    EXPECT_FALSE(screen.altScreen());
    EXPECT_EQ(screenTexts(screen), (std::vector<std::string>{"b", "c", "d"}));
}

TEST(VtScreen, EraseScrollbackDropsOnlyTheLinesBeforeIt) {
    VtScreen screen(2, 10);
    screen.feed("1\r\n2\r\n3\r\n4\r\n\x1b[3J"
                "5\r\n6\r\n7");
    ASSERT_EQ(screen.scrollback().size(), 2u);
    EXPECT_EQ(screen.scrollback().row(0).text(), "4");
    EXPECT_EQ(screen.scrollback().row(1).text(), "5");
}

TEST(VtScreen, TheScrollbackKeepsTenThousandLines) {
    VtScreen screen(2, 8);
    std::string bytes;
    for (int i = 0; i < 10'010; ++i)
        bytes += std::to_string(i) + "\r\n";
    screen.feed(bytes);
    ASSERT_EQ(screen.scrollback().size(), LineStore::defaultCapacity);
    EXPECT_EQ(screen.scrollback().row(0).text(), "9");
    EXPECT_EQ(screen.scrollback().dropped(), 9u);
}

// Whether two kept rows hold the same: every cell's character, width, look, combined
// characters and link, and the row's marks.
void expectSameRow(const TerminalRow &expected, const TerminalRow &actual, const std::string &line) {
    SCOPED_TRACE(line);
    ASSERT_EQ(actual.cells.size(), expected.cells.size());
    for (std::size_t c = 0; c < expected.cells.size(); ++c) {
        SCOPED_TRACE(c);
        const TerminalCell &want = expected.cells[c];
        const TerminalCell &got = actual.cells[c];
        EXPECT_EQ(got.ch, want.ch);
        EXPECT_EQ(got.width, want.width);
        EXPECT_TRUE(got.sameLook(want));
        EXPECT_EQ(actual.charactersAt(c), expected.charactersAt(c));
        EXPECT_EQ(actual.linkAt(c), expected.linkAt(c));
    }
    EXPECT_EQ(actual.clusters.size(), expected.clusters.size());
    EXPECT_EQ(actual.links.size(), expected.links.size());
    EXPECT_EQ(actual.wrapped, expected.wrapped);
    EXPECT_EQ(actual.endedHard, expected.endedHard);
}

TEST(VtScreen, ARowKeptWhereADroppedOneWasHoldsOnlyItsOwn) {
    // Rows of every kind take the place of each other's in a full scrollback: combined marks,
    // links, wide characters, a background to the edge, a wrap, reverse video, empty rows.
    const std::vector<std::string> lines{
        "e\xcc\x81 mark and more text\r\n",
        "\x1b]8;;https://a.example\x1b\\link\x1b]8;;\x1b\\ plain\r\n",
        "\xe6\x97\xa5\xe6\x9c\xac wide\r\n",
        "\x1b[44m blue to the edge\x1b[K\x1b[0m\r\n",
        std::string(27, 'w') + "\r\n",
        "\r\n",
        "\x1b[?5hreversed\r\n\x1b[?5l",
        "\x1b[7mrev\x1b[0m\r\n",
        "short\r\n",
    };
    VtScreen alone(2, 20);
    VtScreen full(2, 20);
    full.setScrollbackCapacity(3);
    for (int round = 0; round < 3; ++round) {
        for (const std::string &line : lines) {
            alone.feed(line);
            full.feed(line);
            if (full.scrollback().size() == 0)
                continue;
            expectSameRow(alone.scrollback().row(alone.scrollback().size() - 1),
                          full.scrollback().row(full.scrollback().size() - 1), line);
        }
    }
    // A short row in a long one's place does not keep all of its room.
    full.feed(std::string(20, 'x') + "\r\n\r\n\r\n\r\n\r\n");
    const TerminalRow &empty = full.scrollback().row(full.scrollback().size() - 1);
    EXPECT_TRUE(empty.cells.empty());
    EXPECT_LT(empty.cells.capacity(), 20u);
}

TEST(VtScreen, TakesAFloodOfOutputInOneFeed) {
    VtScreen screen(5, 80);
    std::string flood;
    while (flood.size() < 4 * 1024 * 1024)
        flood += std::string(78, 'x') + "\r\n";
    screen.feed(flood + "last");
    EXPECT_EQ(screen.screenRow(4).text(), "last");
}

TEST(VtScreen, GrowingTheScreenPullsLinesBackFromTheScrollback) {
    VtScreen screen(2, 10);
    screen.feed("\x1b[31mred\x1b[0m\r\nb\r\nc");
    ASSERT_EQ(screen.scrollback().size(), 1u);
    screen.resize(3, 10);
    EXPECT_EQ(screen.scrollback().size(), 0u);
    EXPECT_EQ(screenTexts(screen), (std::vector<std::string>{"red", "b", "c"}));
    EXPECT_EQ(screen.screenRow(0).cells[0].fg, CellColor::indexed(1));

    // Under reverse video a row pulled back shows as it did when it left, reversed like the rest.
    for (const std::string &mode : {std::string(), std::string("\x1b[?5h")}) {
        VtScreen reversed(2, 10);
        reversed.feed(mode + "\x1b[7mab\x1b[0mcd\r\nb\r\nc");
        const TerminalRow before = reversed.scrollback().row(0);
        reversed.resize(3, 10);
        const TerminalRow after = reversed.screenRow(0);
        for (std::size_t c = 0; c < before.cells.size(); ++c)
            EXPECT_EQ(after.cells[c].attrs.reverse, before.cells[c].attrs.reverse)
                << "column " << c << (mode.empty() ? "" : ", under reverse video");
        EXPECT_EQ(after.cells[9].attrs.reverse, !mode.empty()) << "an unwritten cell";
    }
}

TEST(VtScreen, MovesRowsAndCellsAsScrollsInsertsAndDeletesAsk) {
    struct Case {
        const char *what;
        std::string bytes;
        std::vector<std::string> rows;
        std::vector<std::string> scrolledOff;
    };
    const std::vector<Case> cases{
        {"a region below the top scrolls in place",
         "top\x1b[4;1Hstatus\x1b[2;3r\x1b[2;1Ha\r\nb\r\nc",
         {"top", "b", "c", "status"},
         {}},
        {"a region at the top hands its rows to the scrollback",
         "\x1b[4;1Hstatus\x1b[1;3r\x1b[1;1Ha\r\nb\r\nc\r\nd",
         {"b", "c", "d", "status"},
         {"a"}},
        {"scrolling up by count", "a\r\nb\r\nc\r\nd\x1b[2S", {"c", "d", "", ""}, {"a", "b"}},
        {"a reverse index at the top", "a\r\nb\r\nc\x1b[H\x1bM", {"", "a", "b", "c"}, {}},
        {"inserting a line", "a\r\nb\r\nc\x1b[2;1H\x1b[L", {"a", "", "b", "c"}, {}},
        {"deleting a line", "a\r\nb\r\nc\x1b[2;1H\x1b[M", {"a", "c", "", ""}, {}},
        {"inserting characters", "abcdef\x1b[1;3H\x1b[2@", {"ab  cdef", "", "", ""}, {}},
        {"deleting characters keeps combined ones whole",
         "abe\xcc\x81"
         "f\x1b[1;1H\x1b[P",
         {"be\xcc\x81"
          "f",
          "", "", ""},
         {}},
        {"a scroll inside side margins carries combined characters across rows",
         "abcdef\r\nghe\xcc\x81jkl\r\nmnopqr\x1b[?69h\x1b[2;4s\x1b[1;3r\x1b[3;2H\n",
         {"ahe\xcc\x81jef", "gnopkl", "m   qr", ""},
         {}},
        {"a selective erase spares guarded characters",
         "\x1b[1\"qAB\x1b[0\"qCD\x1b[?2J",
         {"AB", "", "", ""},
         {}},
        {"a reverse index at the top of a region below the top",
         "top\x1b[2;4r\x1b[2;1Ha\r\nb\r\nc\x1b[2;1H\x1bM",
         {"top", "", "a", "b"},
         {}},
        {"a guarded character moves with its row as a region scrolls",
         "top\x1b[3;1Hx\x1b[1\"qG\x1b[0\"qy\x1b[2;4r\x1b[4;1H\n\x1b[?2J",
         {"", " G", "", ""},
         {}},
    };
    for (const Case &c : cases) {
        VtScreen screen(4, 8);
        screen.feed(c.bytes);
        EXPECT_EQ(screenTexts(screen), c.rows) << c.what;
        std::vector<std::string> scrolledOff;
        for (std::size_t i = 0; i < screen.scrollback().size(); ++i)
            scrolledOff.push_back(screen.scrollback().row(i).text());
        EXPECT_EQ(scrolledOff, c.scrolledOff) << c.what;
    }
}

TEST(VtScreen, ErasesAndScrollsInWithTheProgramsBackground) {
    VtScreen screen(2, 4);
    screen.feed("ab\r\ncd\x1b[44m\r\n");
    EXPECT_EQ(screen.scrollback().row(0).text(), "ab");
    for (const TerminalCell &cell : screen.screenRow(1).cells)
        EXPECT_EQ(cell.bg, CellColor::indexed(4));
    screen.feed("\x1b[41m\x1b[1;2H\x1b[K");
    const TerminalRow row = screen.screenRow(0);
    EXPECT_EQ(row.text(), "c");
    EXPECT_EQ(row.cells[0].bg, CellColor{});
    EXPECT_EQ(row.cells[3].bg, CellColor::indexed(1));
}

// The grid blanks a row scrolled in only up to where anything was written since its last
// blank, when that blank was the same, and the scrollback keeps a row without looking through
// its blank end: no written cell may be lost, and no cell of an earlier blank may stay.
TEST(VtScreen, BlanksScrolledInRowsWholeAndKeepsEveryWrittenCell) {
    const auto look = [](const TerminalRow &row) {
        std::string out;
        for (const TerminalCell &cell : row.cells)
            out += cell.ch != 0                          ? static_cast<char>(cell.ch)
                   : cell.bg == CellColor::indexed(1) ? 'r'
                   : cell.bg == CellColor::indexed(2) ? 'g'
                   : cell.bg == CellColor{}           ? '.'
                                                      : '?';
        return out;
    };
    VtScreen screen(3, 4);
    // Red, default, green and default blanks over the same three rows, with text and erases.
    screen.feed("\x1b[41mAB\x1b[K\r\n\x1b[0mCD\r\n\x1b[42m\r\n\x1b[0m\r\n\r\n\r\n");
    std::vector<std::string> kept;
    for (std::size_t i = 0; i < screen.scrollback().size(); ++i)
        kept.push_back(look(screen.scrollback().row(i)));
    EXPECT_EQ(kept, (std::vector<std::string>{"ABrr", "CD", "", "gggg"}));
    for (int row = 0; row < screen.rows(); ++row)
        EXPECT_EQ(look(screen.screenRow(row)), "....") << "row " << row;

    // Erases inside a row, and text after an erase to its end.
    VtScreen erased(2, 6);
    erased.feed("xxxxxx\x1b[1;3H\x1b[2X\r\n\r\nabcdef\x1b[2;3H\x1b[K\x1b[2;6Hz\r\n");
    ASSERT_EQ(erased.scrollback().size(), 2u);
    EXPECT_EQ(look(erased.scrollback().row(0)), "xx..xx");
    EXPECT_EQ(look(erased.scrollback().row(1)), "");
    EXPECT_EQ(look(erased.screenRow(0)), "ab...z");
}

TEST(VtScreen, AResizeAfterScrollsInAndOutOfRegionsKeepsTheRowsInOrder) {
    VtScreen screen(5, 8);
    // Rows turned by a region's scroll, by one down and by the whole screen's.
    screen.feed("a\r\nb\r\nc\r\nd\r\ne\x1b[2;4r\x1b[4;1H\n\x1b[2;1H\x1bM\x1b[r\x1b[5;1H\nf");
    const std::vector<std::string> before{"", "c", "d", "e", "f"};
    ASSERT_EQ(screenTexts(screen), before);
    screen.resize(5, 6);
    EXPECT_EQ(screenTexts(screen), before);
    screen.resize(6, 6);
    EXPECT_EQ(screenTexts(screen), (std::vector<std::string>{"a", "", "c", "d", "e", "f"}));
    screen.feed("\r\ng");
    EXPECT_EQ(screenTexts(screen), (std::vector<std::string>{"", "c", "d", "e", "f", "g"}));
}

TEST(VtScreen, ShrinkingTheScreenHandsTopRowsToTheScrollbackUnlessTheyFitAboveBlankOnes) {
    struct Case {
        std::string bytes;
        std::vector<std::string> rows;
        std::size_t scrolledOff;
        int cursorRow;
    };
    const std::vector<Case> cases{
        {"a\r\nb\r\nc\r\nd", {"c", "d"}, 2, 1},
        {"a\r\nb", {"a", "b"}, 0, 1},
        {"a\r\nb\r\nc\x1b[1;1H", {"b", "c"}, 1, 0},
    };
    for (const Case &c : cases) {
        VtScreen screen(4, 8);
        screen.feed(c.bytes);
        screen.resize(2, 8);
        EXPECT_EQ(screenTexts(screen), c.rows) << c.bytes;
        EXPECT_EQ(screen.scrollback().size(), c.scrolledOff) << c.bytes;
        EXPECT_EQ(screen.cursor().row, c.cursorRow) << c.bytes;
    }
}

// A shrink that hands the cursor's own row to the scrollback leaves the cursor on the top row,
// and what the program prints next lands as on a screen that held the rows left from the start:
// through libvterm and through the plain-text shortcut, on a row made double-width and between
// margins.
TEST(VtScreen, OutputAfterAShrinkThatTookTheCursorsRowLandsOnTheTopRow) {
    const std::vector<std::string> cases{
        "xy",
        "the quick brown fox",
        "\x1b#6wide and wider",
        "\x1b[?69h\x1b[2;9s\x1b[1;2Hthe quick brown fox",
    };
    for (const std::string &bytes : cases) {
        SCOPED_TRACE(bytes);
        VtScreen shrunk(4, 20);
        shrunk.feed("a\r\nb\r\nc\x1b[1;1H");
        shrunk.resize(2, 20);
        ASSERT_EQ(screenTexts(shrunk), (std::vector<std::string>{"b", "c"}));
        VtScreen fresh(2, 20);
        fresh.feed("b\r\nc\x1b[1;1H");
        shrunk.feed(bytes);
        fresh.feed(bytes);
        EXPECT_EQ(screenTexts(shrunk), screenTexts(fresh));
        EXPECT_EQ(shrunk.cursor().row, fresh.cursor().row);
        EXPECT_EQ(shrunk.cursor().column, fresh.cursor().column);
    }
}

// A row made double-width keeps its left half; so does one made double-height after that, with
// cells a shrink left in its right half.
TEST(VtScreen, ARowMadeDoubleWidthOrHeightShowsOnlyItsLeftHalf) {
    struct Case {
        const char *name;
        std::string before;
        int shrunkTo;
        std::string after;
        std::string shown;
    };
    for (const Case &c : std::vector<Case>{
             {"double-width", "abcd\x1b#6", 0, "", "ab"},
             {"double-width then single-width", "abcd\x1b#6\x1b#5", 0, "", "ab"},
             {"double-height after a shrink", "\x1b#6ab", 2, "\x1b#3", "a"},
             {"double-height bottom after a shrink", "\x1b#6ab", 2, "\x1b#4", "a"},
         }) {
        VtScreen screen(1, 4);
        screen.feed(c.before);
        if (c.shrunkTo > 0)
            screen.resize(1, c.shrunkTo);
        screen.feed(c.after);
        EXPECT_EQ(screen.screenRow(0).text(), c.shown) << c.name;
    }
}

// A cursor saved on a row that a shrink removed comes back on the nearest row, where what follows
// lands: by DECRC and by leaving the alternate screen, in the write that restores it, whatever
// controls or bytes past ASCII stand inside the sequence (libvterm acts on the controls and
// skips the bytes).
TEST(VtScreen, ACursorSavedBelowAShrunkScreenComesBackOnItsLastRow) {
    const std::vector<std::pair<std::string, std::string>> cases{
        {"\x1b" "7", "\x1b" "8restored"},
        {"\x1b[?1049h", "\x1b[?1049lrestored"},
        {"\x1b" "7", "\x1b\r" "8restored"},
        {"\x1b" "7", "\x1b\xe2" "8restored"},
    };
    for (const auto &[save, restore] : cases) {
        SCOPED_TRACE(restore);
        VtScreen screen(6, 20);
        screen.feed("top\x1b[6;5H" + save + "\x1b[1;4H");
        screen.resize(3, 20);
        screen.feed(restore);
        EXPECT_EQ(screenTexts(screen), (std::vector<std::string>{"top", "", "    restored"}));
        EXPECT_EQ(screen.cursor().row, 2);
    }
}

// A resize between two reads that cut a sequence leaves the sequence to go on as if there had
// been none: a CSI takes its final byte, a string its contents, and nothing of them is printed.
TEST(VtScreen, ASequenceCutByAResizeGoesOnAfterIt) {
    struct Case {
        std::string before, after, shown;
    };
    const std::vector<Case> cases{
        {"\x1b[3", "1mred", "red"},
        {"\x1b[?25", "lhidden", "hidden"},
        {"\x1b]0;ti", "tle\x07text", "text"},
        {"\x1b]8;;http://x", "/y\x1b\\linked\x1b]8;;\x1b\\", "linked"},
        {"\x1bP$", "qm\x1b\\text", "text"},
        {"\x1b", "7text", "text"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.before + c.after);
        VtScreen screen(4, 20);
        screen.feed(c.before);
        screen.resize(3, 10);
        screen.feed(c.after);
        EXPECT_EQ(screenTexts(screen), (std::vector<std::string>{c.shown, "", ""}));
    }
}

TEST(VtScreen, HandsOnWholeOscStringsEvenWhenLongAndSplitAcrossReads) {
    VtScreen screen(2, 10);
    Captured captured;
    captured.attach(screen);
    const std::string payload = "c;" + std::string(400, 'Q') + "==";
    const std::string bytes =
        "\x1b]52;" + payload + "\x07" + "\x1b]2;" + std::string(100, 't') + "\x1b\\";
    for (std::size_t at = 0; at < bytes.size(); at += 7)
        screen.feed(std::string_view(bytes).substr(at, 7));
    ASSERT_EQ(captured.oscs.size(), 2u);
    EXPECT_EQ(captured.oscs[0], (std::pair<int, std::string>{52, payload}));
    EXPECT_EQ(captured.titles, std::vector<std::string>{std::string(100, 't')});
}

TEST(VtScreen, AnswersColourQueriesFromThePaletteWithTheQueryTerminator) {
    struct Case {
        std::string query;
        std::string answer;
    };
    TerminalPalette palette;
    palette.foreground = {0x11, 0x22, 0x33};
    palette.background = {0xff, 0x00, 0x80};
    palette.indexed[1] = {0x01, 0x02, 0x03};
    const std::vector<Case> cases{
        {"\x1b]10;?\x07", "\x1b]10;rgb:1111/2222/3333\x07"},
        {"\x1b]11;?\x1b\\", "\x1b]11;rgb:ffff/0000/8080\x1b\\"},
        {"\x1b]10;?;?\x07", "\x1b]10;rgb:1111/2222/3333\x07\x1b]11;rgb:ffff/0000/8080\x07"},
        {"\x1b]4;1;?\x07", "\x1b]4;1;rgb:0101/0202/0303\x07"},
        {"\x1b]4;1;#ffffff\x07", ""},
        {"\x1b]4;300;?\x07", ""},
    };
    for (const Case &c : cases) {
        VtScreen screen(2, 10);
        Captured captured;
        captured.attach(screen);
        screen.setPalette(palette);
        screen.feed(c.query);
        EXPECT_EQ(captured.output, c.answer);
    }
}

TEST(VtScreen, FollowsTheModesLibvtermDoesNotReport) {
    VtScreen screen(2, 10);
    Captured captured;
    captured.attach(screen);
    screen.focusChanged(true);
    EXPECT_EQ(captured.output, "");
    screen.feed("\x1b[?1004;2004;1h\x1b=");
    EXPECT_TRUE(screen.reportsFocus());
    EXPECT_TRUE(screen.bracketedPaste());
    EXPECT_TRUE(screen.applicationCursorKeys());
    EXPECT_TRUE(screen.applicationKeypad());
    screen.focusChanged(false);
    screen.focusChanged(true);
    EXPECT_EQ(captured.output, "\x1b[I\x1b[O\x1b[I") << "the state when asked, then each change";
    screen.feed("\x1b[?2026h");
    EXPECT_TRUE(screen.synchronizedOutput());
    screen.feed("\x1b"
                "c");
    EXPECT_FALSE(screen.reportsFocus());
    EXPECT_FALSE(screen.bracketedPaste());
    EXPECT_FALSE(screen.applicationCursorKeys());
    EXPECT_FALSE(screen.synchronizedOutput());
}

// A program that asks for focus reports learns at once whether the terminal has the keyboard,
// and again each time it asks anew after it stopped: told only of changes, tmux would take its
// client for focused from the attach on, and tell the agent so.
TEST(VtScreen, TellsTheFocusWhenTheProgramAsksForItsReports) {
    struct Case {
        const char *what;
        bool focused;
        std::string output;
        std::string reported;
        bool byteByByte = false;
    };
    const std::vector<Case> cases{
        {"asked without the keyboard", false, "\x1b[?1004h", "\x1b[O"},
        {"asked with the keyboard", true, "\x1b[?1004h", "\x1b[I"},
        {"asked twice", false, "\x1b[?1004h\x1b[?1004h", "\x1b[O"},
        {"asked again after stopping", false, "\x1b[?1004h\x1b[?1004l\x1b[?1004h",
         "\x1b[O\x1b[O"},
        {"asked one byte at a time", false, "\x1b[?1004h", "\x1b[O", true},
        {"never asked", false, "\x1b[?2004h", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        VtScreen screen(2, 10);
        Captured captured;
        captured.attach(screen);
        screen.focusChanged(c.focused);
        if (c.byteByByte)
            for (char byte : c.output)
                screen.feed(std::string(1, byte));
        else
            screen.feed(c.output);
        EXPECT_EQ(captured.output, c.reported);
    }
}

TEST(VtScreen, ReportsTheMouseInTheModeTheProgramAskedFor) {
    struct Case {
        std::string modes;
        MouseTracking tracking;
        std::string press;
    };
    const std::vector<Case> cases{
        {"\x1b[?1000h\x1b[?1006h", MouseTracking::click, "\x1b[<0;3;2M"},
        {"\x1b[?1002h\x1b[?1006h", MouseTracking::drag, "\x1b[<0;3;2M"},
        {"\x1b[?1000h", MouseTracking::click, std::string("\x1b[M ") + "#\""},
        // No report at all while the program tracks nothing.
        {"", MouseTracking::none, ""},
    };
    for (const Case &c : cases) {
        VtScreen screen(4, 10);
        Captured captured;
        captured.attach(screen);
        screen.feed(c.modes);
        EXPECT_EQ(screen.mouseTracking(), c.tracking);
        screen.mouseMove(1, 2, 0);
        screen.mouseButton(1, true, 0);
        EXPECT_EQ(captured.output, c.press) << c.modes;
    }
}

TEST(VtScreen, FollowsCursorStylesAndVisibility) {
    struct Case {
        std::string bytes;
        CursorShape shape;
        bool blinking;
        bool visible;
    };
    const std::vector<Case> cases{
        {"\x1b[2 q", CursorShape::block, false, true},
        {"\x1b[3 q", CursorShape::underline, true, true},
        {"\x1b[6 q", CursorShape::bar, false, true},
        {"\x1b[?25l", CursorShape::block, true, false},
    };
    for (const Case &c : cases) {
        VtScreen screen(2, 10);
        screen.feed(c.bytes);
        EXPECT_EQ(screen.cursor().shape, c.shape) << c.bytes;
        EXPECT_EQ(screen.cursor().blinking, c.blinking) << c.bytes;
        EXPECT_EQ(screen.cursor().visible, c.visible) << c.bytes;
    }
}

// Long stretches of plain text go on the grid without libvterm; fed one byte at a time, every
// character goes through libvterm. Both must leave the same cells, scrollback and cursor, also
// where libvterm would do more with text than put it: insert mode, other character sets, single
// shifts, protected cells, double-width lines, margins, origin mode with the cursor inside the
// scrolling region or restored outside it (also after the region changed in the same feed),
// wraps, repeats and marks.
TEST(VtScreen, PlainTextLandsAsLibvtermPutsItWhateverTheModes) {
    const std::string text = "the quick brown fox jumps";
    const std::vector<std::string> cases{
        text + "\r\n" + text + text + "\r\n" + text,
        "abcdefghijklmnop\r\x1b[4h0123456789\x1b[4l",
        "\x1b[4;20habcdefghijklmnop\r0123456789\x1b[20l\r\nabcdefghijklmnop\r0123456789",
        "\x1b[4h\x1b" "cabcdefghijklmnop\r0123456789",
        "\x1b(0lqqqqqqqqqqqqqk\x1b(B" + text,
        "\x1b)0\x0eqqqqqqqqqqqqqq\x0f" + text,
        "\x1b*0\x1bNqqqqqqqqqqqqqqq" + text,
        "\x1b[1\"qprotected!!\x1b[0\"q\r\x1b[?2K",
        "\x1b#6" + text + "\r\n\x1b#3" + text,
        "\x1b[?69h\x1b[5;15s\x1b[1;5H" + text + text,
        "abcdefghijkl\x1b[5b" + text,
        "abcdefghijkl\xcc\x81" + text + "e\xcc\x81",
        "\x1b[1;5H" + std::string(16, 'x') + "Z" + text,
        "\x1b[5;10r\x1b[?6h\x1b[1;1H" + text + "\x1b[r",
        "\x1b[2;3r\x1b[?6h j\x1b" "8" + text,
        "\x1b" "7h\x1b[2;3r\x1b[?6h j\x1b" "8" + text,
        "\x1b[2;3r\x1b[?6;1h j\x1b" "8" + text,
        "\x1b[2;3r\x1b[?2147483654h j\x1b" "8" + text,
        "\x1b[2;3r\x1b[?6h\x1b[?1;6l\x1b[2;2H\x1b" "8" + text,
        "\x1b[2;3r\x1b[?6h\x1b[2;1H" + text + "\r\n" + text + text,
        "\x1b[2;3r\x1b[?6h\x1b[1;4H\x1b" "7\x1b[2;1H" + text + "\x1b" "8" + text,
        "\x1b[2;3H\x1b" "7\x1b[2;3r\x1b[?6h" + text + "\x1b[3;3r\x1b" "8" + text,
        "\x1b[3;3H\x1b" "7\x1b[1;2r\x1b[?6h" + text + "\x1b[r\x1b" "8" + text,
        "\x1b[3;1H\x1b" "7\x1b[1;2r\x1b[?6h\x1b" "c\x1b" "8" + text,
        "\x1b G\x1b[3;1H\x1b" "7\x1b[1;2r\x1b[?6h\x1b" "8" + text + "\x1b[1;1H" + text,
        "\x1b[2147483652habcdefghijklmnop\r0123456789",
        "\xe6\x97\xa5\xe6\x97\xa5\xe6\x97\xa5\r " + text,
        "\x1b]8;;https://x.example\x1b\\" + text + "\x1b]8;;\x1b\\" + text,
        "\x1b[31;44m" + text + "\x1b[0m" + text,
        "abcdefghij\tklmnopqrstuvwxyz\b\b\bXYZ" + text,
        "\x1b[?7l" + text + text,
        "\x1b[?1049h" + text + "\x1b[?1049l" + text,
        "\x1b[?5h" + text + "\r\n\r\n\r\n\x1b[?5l",
    };
    for (const std::string &bytes : cases) {
        SCOPED_TRACE(bytes);
        VtScreen whole(3, 20);
        VtScreen bytewise(3, 20);
        whole.feed(bytes);
        for (const char c : bytes)
            bytewise.feed(std::string_view(&c, 1));
        for (int row = 0; row < whole.rows(); ++row)
            expectSameRow(bytewise.screenRow(row), whole.screenRow(row), "row " + std::to_string(row));
        ASSERT_EQ(whole.scrollback().size(), bytewise.scrollback().size());
        for (std::size_t row = 0; row < whole.scrollback().size(); ++row)
            expectSameRow(bytewise.scrollback().row(row), whole.scrollback().row(row), "kept");
        EXPECT_EQ(whole.cursor().row, bytewise.cursor().row);
        EXPECT_EQ(whole.cursor().column, bytewise.cursor().column);
    }
}

TEST(VtScreen, AnswersDeviceQueriesButNeverTheKeyboardProtocolQuery) {
    VtScreen screen(3, 10);
    Captured captured;
    captured.attach(screen);
    screen.feed("\x1b[?u");
    EXPECT_EQ(captured.output, "");
    screen.feed("ab\x1b[6n");
    EXPECT_EQ(captured.output, "\x1b[1;3R");
    captured.output.clear();
    screen.feed("\x1b[c");
    EXPECT_EQ(captured.output.rfind("\x1b[?", 0), 0u);
}

} // namespace
} // namespace corvane::ui
