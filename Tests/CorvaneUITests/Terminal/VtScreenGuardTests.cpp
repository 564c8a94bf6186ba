// What no output may do to the screen: hang it, garble characters split between reads, or reach
// libvterm 0.1.4's memory faults. The stored inputs once did each of these.
#include "CorvaneUI/Terminal/VtInputGuard.h"
#include "CorvaneUI/Terminal/VtScreen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace corvane::ui {
namespace {

std::string shown(const VtScreen &screen) {
    return screen.text();
}

void expectCursorOnScreen(const VtScreen &screen, const std::string &what) {
    const VtScreen::Cursor cursor = screen.cursor();
    EXPECT_GE(cursor.row, 0) << what;
    EXPECT_LT(cursor.row, screen.rows()) << what;
    EXPECT_GE(cursor.column, 0) << what;
    EXPECT_LT(cursor.column, screen.columns()) << what;
}

// Feeds the output whole to one screen and in slices to another: the same text, the cursor in
// place, also after a shrinking resize.
void expectSameWholeAndSliced(std::string_view output, int rows, int columns, std::size_t slice,
                              const std::string &what) {
    VtScreen whole(rows, columns);
    VtScreen sliced(rows, columns);
    whole.feed(output);
    for (std::size_t at = 0; at < output.size(); at += slice)
        sliced.feed(output.substr(at, slice));
    EXPECT_EQ(shown(sliced), shown(whole)) << what << ", slices of " << slice;
    EXPECT_EQ(sliced.cursor().row, whole.cursor().row) << what;
    EXPECT_EQ(sliced.cursor().column, whole.cursor().column) << what;
    expectCursorOnScreen(whole, what);
    whole.resize(std::max(1, rows / 2), std::max(1, columns / 2));
    sliced.resize(std::max(1, rows / 2), std::max(1, columns / 2));
    expectCursorOnScreen(whole, what + ", after shrinking");
    expectCursorOnScreen(sliced, what + ", sliced, after shrinking");
    EXPECT_EQ(shown(sliced), shown(whole)) << what << ", after shrinking";
}

TEST(VtScreenGuard, EveryStoredInputFeedsTheSameWholeAndSlicedAndKeepsTheCursorOnScreen) {
    const std::filesystem::path folder =
        std::filesystem::path(CORVANE_FUZZ_CORPUS) / "terminal_screen";
    std::size_t count = 0;
    for (const auto &entry : std::filesystem::directory_iterator(folder)) {
        std::ifstream file(entry.path(), std::ios::binary);
        const std::string bytes{std::istreambuf_iterator<char>(file),
                                std::istreambuf_iterator<char>()};
        ASSERT_GE(bytes.size(), 3u) << entry.path();
        const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
        expectSameWholeAndSliced(std::string_view(bytes).substr(3), 1 + byte(1) % 30,
                                 1 + byte(2) % 100, 1 + byte(0) % 37,
                                 entry.path().filename().string());
        ++count;
    }
    EXPECT_GE(count, 6u) << "the stored inputs are missing from " << folder;
}

// A repeat steps by the width of the last character libvterm drew; before any, or after one of
// no width, it looped without end.
TEST(VtScreenGuard, RepeatsTheLastCharacterAndNeverLoopsOnOneWithoutWidth) {
    struct Case {
        std::string bytes;
        std::string text;
    };
    const std::vector<Case> cases{
        {"\x1b[b", ""},
        {"\x1b[5b", ""},
        {"\x1b[?1049h\x1b[8;b", ""},
        {"a\x1b[3b", "aaaa"},
        {"a\x1b[99999999999b", "aaaaaaaaaa"},
        {"\xe6\x97\xa5\x1b[2b", "\xe6\x97\xa5\xe6\x97\xa5\xe6\x97\xa5"},
        {"\xe2\x94\x80\x1b[4b", "\xe2\x94\x80\xe2\x94\x80\xe2\x94\x80\xe2\x94\x80\xe2\x94\x80"},
        {"a\r\n\xe2\x80\x8b\x1b[b", "a\n"},
        {"\xcc\x81\x1b[5b", ""},
        {"\x1b]0;t\x1b[b", ""},
        {"\x1bPx\x1b\\\x1b[b", ""},
        {"\x1b \x1b[b", ""},
        {"\x1b[1;2\x1b[b", ""},
        {"a\x1b[>b", "a"},
    };
    for (const Case &c : cases) {
        VtScreen screen(3, 10);
        screen.feed(c.bytes);
        std::string text = shown(screen);
        // Characters of no width are kept in their cells; only the visible ones are compared.
        for (const std::string invisible : {"\xe2\x80\x8b", "\xcc\x81"})
            for (std::size_t at; (at = text.find(invisible)) != std::string::npos;)
                text.erase(at, invisible.size());
        EXPECT_EQ(text, c.text) << ::testing::PrintToString(c.bytes);
        expectCursorOnScreen(screen, c.bytes);
    }
}

TEST(VtScreenGuard, ShowsCharactersSplitBetweenFeedsAndAcrossTheWriteSize) {
    const std::string text = "abcd\xe2\x94\x82"
                             "ef \xe6\x97\xa5\xf0\x9f\x98\x80 \xc3\xa9!";
    for (std::size_t slice = 1; slice <= text.size(); ++slice) {
        VtScreen screen(2, 40);
        for (std::size_t at = 0; at < text.size(); at += slice)
            screen.feed(std::string_view(text).substr(at, slice));
        EXPECT_EQ(shown(screen), text) << "slices of " << slice;
    }

    // One feed longer than libvterm's write size, a character on the cut.
    VtScreen screen(4, 80);
    screen.feed(std::string(4095, 'a') + "\xe2\x94\x82z");
    EXPECT_EQ(shown(screen).substr(shown(screen).size() - 4), "\xe2\x94\x82z");
    EXPECT_EQ(shown(screen).find("\xef\xbf\xbd"), std::string::npos);

    // A character cut short, and bytes that are no UTF-8, show as U+FFFD, sliced or not.
    VtScreen broken(2, 10);
    broken.feed("x\xe2\x94");
    broken.feed("\r\ny\xff\xe0\x80");
    EXPECT_EQ(shown(broken), "x\xef\xbf\xbd\ny\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd");
}

// A combining mark that arrives in a later write than its base joins it, also while the cursor
// waits at the right edge, where libvterm alone dropped it or put it on a row of its own.
TEST(VtScreenGuard, JoinsACombiningMarkToItsBaseWhateverTheWrites) {
    const std::string acute = "\xcc\x81";
    const std::string green = "\xf0\x9f\x9f\xa2";
    // One write's worth of libvterm (4,096 bytes) of "é", filling rows of 64 to the edge.
    std::string fullWrite;
    for (int i = 0; i < 2048; ++i)
        fullWrite += "\xc3\xa9";
    struct Case {
        const char *name;
        int rows;
        int columns;
        std::string output;
    };
    for (const Case &c : std::vector<Case>{
             {"after the last column", 24, 80, std::string(80, 'x') + acute + "zz"},
             {"after the last column, at libvterm's write size", 3, 64, fullWrite + acute},
             {"on a one-column screen", 1, 1, "be" + acute},
             {"two marks in the middle of a row", 2, 10,
              "ab" + acute +
                  "\xcc\xa3"
                  "c"},
             {"after a wide character at the edge", 2, 4, "ab\xe6\x97\xa5" + acute + "d"},
             {"after a cursor move, not joined", 2, 10, "ab\x1b[C" + acute + "c"},
             {"after a tab at the edge, not joined", 2, 2, "\nbe\t" + acute},
             {"inside a title after a glyph at the edge", 2, 2, "be\x1b]0;" + acute + "t\x07"},
             // This libvterm prints what follows ESC ^ (a string to other terminals) as text.
             {"printed after ESC ^ at the edge", 2, 2, "\x1b^be" + acute},
             {"printed after ESC _ at the edge", 1, 3, "\x1b_abc" + acute + "d"},
             // After a single shift libvterm decodes the next character on its own.
             {"after a single-shifted glyph at the edge", 1, 3, "ab\x1bOc" + acute},
             {"single shift waiting past a control", 1, 1, "e\x1bN\r\x1b[Ke" + acute},
             {"single-shifted wide character at the edge", 2, 4, "ab\x1bO\xe6\x97\xa5" + acute},
             // Under another character set libvterm decodes ASCII apart from UTF-8.
             {"after line drawing at the edge", 3, 1, "\x1b(0ae" + acute},
             {"after line drawing in G1 at the edge", 1, 2, "\x1b)0\x0e" "ab" + acute + "c"},
             // ...and ASCII after other text in one run with it, past the set in place.
             {"line drawing after a mark", 3, 1, "\x1b(0" + acute + "e"},
             {"line drawing after a box character", 1, 4, "\x1b(0\xe2\x94\x82qx"},
             // A two-cell character on a double-width row of two columns, one cell wide, which
             // it never fits: libvterm wraps it to a new row whenever it is written.
             {"after a wide character wider than its double-width row", 3, 1,
              "abcdef\x1b#6" + green + acute},
             {"after a wide character wider than its double-width row, text around", 3, 1,
              "abcdef\x1b#6EEEE" + green + acute + "dEEE"},
             // Written again in insert mode, the character moves aside before it is put back.
             {"after a wide character at the edge in insert mode", 2, 2,
              "ab\x1b[4h" + green + acute},
         }) {
        for (const std::size_t slice : {std::size_t{1}, std::size_t{2}, std::size_t{3}})
            expectSameWholeAndSliced(c.output, c.rows, c.columns, slice, c.name);
    }
    // A mark inside a sequence is the sequence's, not the glyph's.
    VtScreen titled(2, 2);
    std::string title;
    titled.onTitle = [&title](const std::string &told) { title = told; };
    for (const std::string_view part : {"be", "\x1b]0;", "\xcc\x81", "t\x07"})
        titled.feed(part);
    EXPECT_EQ(title, acute + "t");

    VtScreen screen(24, 80);
    screen.feed(std::string(80, 'x'));
    screen.feed(acute);
    EXPECT_EQ(shown(screen).substr(0, 82), std::string(80, 'x') + acute);

    VtScreen shifted(1, 3);
    shifted.feed("ab\x1bOc" + acute);
    EXPECT_EQ(shown(shifted).substr(0, 5), "abc" + acute);

    // tmux's attribute reset names ASCII as the character set (ESC ( B), after which libvterm
    // decodes a mark apart from an ASCII glyph: at the edge the mark joins it all the same, in
    // the glyph's write or in the next.
    for (const std::vector<std::string> &feeds : std::vector<std::vector<std::string>>{
             {"\x1b(B\x1b[m\x1b[1;3He" + acute + " x"}, {"\x1b(B\x1b[1;3He", acute, " x"}}) {
        VtScreen named(2, 3);
        for (const std::string &feed : feeds)
            named.feed(feed);
        EXPECT_EQ(named.screenRow(0).charactersAt(2), U"e\u0301") << feeds.size() << " feeds";
        EXPECT_EQ(named.screenRow(1).text(), " x") << feeds.size() << " feeds";
    }

    // In origin mode with side margins a glyph restored outside them at the edge takes its mark
    // where it stands, as libvterm's own screen shows it, and the text goes on from the next row.
    VtScreen margined(3, 20);
    margined.feed("\x1b[1;20H\x1b" "7\x1b[?69h\x1b[3;10s\x1b[?6h\x1b" "8e" + acute + "xyz");
    EXPECT_EQ(margined.screenRow(0).charactersAt(19), U"e\u0301");
    EXPECT_EQ(margined.screenRow(1).text(), "xyz");

    // A mark joined that way stays when a wider screen lets libvterm join the next one itself
    // (the cursor then stands past the glyph).
    for (const std::vector<std::string> &feeds :
         std::vector<std::vector<std::string>>{{"abcd" + acute}, {"abcd", acute}}) {
        VtScreen widened(2, 4);
        for (const std::string &feed : feeds)
            widened.feed(feed);
        widened.resize(2, 6);
        widened.feed("\xcc\xa3");
        EXPECT_EQ(widened.screenRow(0).charactersAt(3), U"d\u0301\u0323")
            << feeds.size() << " feeds";
    }

    // A mark after a wide character that no place on its row fits joins it where it went, as
    // in one write: the character is not wrapped to a row of its own again.
    VtScreen narrowRow(3, 2);
    for (const std::string &feed : {std::string("abcdef\x1b#6"), green, acute})
        narrowRow.feed(feed);
    EXPECT_EQ(narrowRow.text(), "abcde\n" + green + acute);
    EXPECT_EQ(narrowRow.screenRow(2).cells[0].width, 2);
    // ...and keeps it when a wider screen lets libvterm join the next one itself, which libvterm
    // does with the characters it knows of.
    const std::string wraps = "\x1b[2H\x1b#6\x1b[1Hab";
    for (const std::vector<std::string> &feeds : std::vector<std::vector<std::string>>{
             {wraps + green + acute}, {wraps, green, acute}}) {
        VtScreen widened(3, 3);
        for (const std::string &feed : feeds)
            widened.feed(feed);
        widened.resize(3, 8);
        widened.feed("\x1b[C\xcc\xa3");
        EXPECT_EQ(widened.screenRow(1).charactersAt(0), U"\U0001F7E2\u0301\u0323")
            << feeds.size() << " feeds";
    }
}

TEST(VtScreenGuard, DropsNulAndDelAndCutsWritesOnlyBetweenCharacters) {
    VtInputGuard guard;
    std::string out;
    guard.filter(std::string("\x1b]0;a\0b\x7f"
                             "c\x07"
                             "d\0e",
                             13),
                 80, out);
    EXPECT_EQ(out, "\x1b]0;abc\x07"
                   "de");

    const std::string text = "ab\xe2\x94\x82";
    EXPECT_EQ(VtInputGuard::characterBoundary(text, 2), 2u);
    EXPECT_EQ(VtInputGuard::characterBoundary(text, 3), 2u);
    EXPECT_EQ(VtInputGuard::characterBoundary(text, 4), 2u);
    EXPECT_EQ(VtInputGuard::characterBoundary(text, 5), 5u);
    EXPECT_EQ(VtInputGuard::characterBoundary("\x80\x80\x80\x80\x80", 4), 4u);
}

// libvterm put a C1 control written as UTF-8 as a glyph of width -1 and stepped the cursor back,
// off the row's start: the next character went into column -1 in the same write, and into
// column 0 in the next one.
TEST(VtScreenGuard, DropsC1ControlsWrittenAsUtf8WhateverTheWrites) {
    VtInputGuard guard;
    std::string out;
    guard.filter("a\xc2\x80"
                 "b\xc2\x92\xc2\x9f"
                 "c\xc2\xa0",
                 80, out);
    EXPECT_EQ(out, "abc\xc2\xa0");

    for (const std::string output : {"\xc2\x92\xe6\xe6", "\xc2\x92x", "ab\xc2\x85yz"}) {
        VtScreen whole(11, 2);
        VtScreen bytes(11, 2);
        whole.feed(output);
        for (const char c : output)
            bytes.feed(std::string_view(&c, 1));
        EXPECT_EQ(shown(bytes), shown(whole)) << output;
        EXPECT_EQ(bytes.cursor().row, whole.cursor().row) << output;
        EXPECT_EQ(bytes.cursor().column, whole.cursor().column) << output;
        expectCursorOnScreen(whole, output);
    }
    VtScreen screen(2, 4);
    screen.feed("\xc2\x92x");
    EXPECT_EQ(shown(screen).substr(0, 1), "x");
    EXPECT_EQ(screen.cursor().column, 1);
}

// libvterm stores every argument of a CSI, sub-arguments too, in an array of 16 and wrote past
// it: "ESC [" and twenty ";" crashed the window. Arguments past the sixteenth are dropped.
TEST(VtScreenGuard, KeepsSixteenArgumentsOfACsiAndDropsTheRest) {
    const std::string fifteen(15, ';');
    const struct {
        std::string input;
        std::string handedOn;
    } cases[] = {
        {"\x1b[" + fifteen + "m", "\x1b[" + fifteen + "m"},
        {"\x1b[" + fifteen + ";;;;1;2m", "\x1b[" + fifteen + "m"},
        {"\x1b[1" + std::string(40, ':') + "7m", "\x1b[1" + std::string(15, ':') + "m"},
        {"\x1b[>" + std::string(30, ';') + "c", "\x1b[>" + fifteen + "c"},
        // Controls inside still act, and the count starts afresh with the next CSI.
        {"\x1b[" + std::string(20, ';') + "\r9m\x1b[;1m", "\x1b[" + fifteen + "\rm\x1b[;1m"},
    };
    for (const auto &c : cases) {
        VtInputGuard guard;
        std::string out;
        guard.filter(c.input, 80, out);
        EXPECT_EQ(out, c.handedOn) << c.input;
    }

    for (const char separator : {';', ':'}) {
        VtScreen screen(4, 20);
        screen.feed("\x1b[" + std::string(300, separator) + "mok");
        EXPECT_EQ(screen.screenRow(0).text().substr(0, 2), "ok") << separator;
    }
}

TEST(VtScreenGuard, KeepsTwoColumnsAndTheCursorOnTheScreenAfterShrinking) {
    VtScreen narrow(3, 1);
    EXPECT_EQ(narrow.columns(), VtScreen::minColumns);
    narrow.feed("\xe6\x97\xa5\xe6\x97\xa5x");
    narrow.resize(3, 0);
    EXPECT_EQ(narrow.columns(), VtScreen::minColumns);
    expectCursorOnScreen(narrow, "narrow");

    VtScreen screen(10, 20);
    screen.feed("\x1b[10;20Hbottom right");
    screen.resize(2, 5);
    expectCursorOnScreen(screen, "after shrinking");
    screen.resize(1, 1);
    expectCursorOnScreen(screen, "after shrinking to one cell");
}

} // namespace
} // namespace corvane::ui
