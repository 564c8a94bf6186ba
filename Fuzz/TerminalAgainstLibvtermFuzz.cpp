// The terminal screen against libvterm's own: what a program printed, fed in the same slices and
// through the same resizes to a `VtScreen` (its grid, its shortcut for plain text, its guards)
// and to libvterm's screen with no shortcut (`LibvtermScreen`), must show the same on both after
// every feed and every resize: every cell's characters, width, attributes and colours, the
// cursor, the soft-wrap marks, the screen in use, and in the end the scrollback.
//
// The input reads as the terminal_screen harness's does, so that its seeds serve here too: the
// first three bytes choose the slice size, 1 + (byte % 37), the screen's rows, 1 + (byte % 30),
// and its columns, 1 + (byte % 100); the rest is the output. It is fed in slices, the screen is
// resized to 1 + (rows * 7) % 40 rows by 1 + (columns * 3) % 120 columns and fed the first half
// again, then resized to half of that and fed the second half.
//
// The first byte's quotient by 37, when not 0, also picks a mode for a second run of the same
// output, set anew before each of its feeds (a resize ends it): margins with origin mode, the
// same with the cursor saved outside them and restored, or margins alone with the cursor at
// their bottom, as tmux keeps a pane's; for 1 to 3 the output is fed whole, as a large read
// hands it over, so that long stretches of text reach the screen's shortcut, for 4 to 6 in the
// slices.
#include "LibvtermScreen.h"
#include "TerminalFeed.h"

#include "CorvaneUI/Terminal/Utf8.h"
#include "CorvaneUI/Terminal/VtScreen.h"
#include "CorvaneUI/Terminal/WidthStandIn.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

using corvane::fuzz::LibvtermScreen;
using corvane::fuzz::TerminalFeed;
using corvane::ui::CellColor;
using corvane::ui::TerminalCell;
using corvane::ui::TerminalRow;
using corvane::ui::VtScreen;
using corvane::ui::WidthStandIn;

namespace {

// What the comparison was after, for the message of a difference.
struct Place {
    const char *phase;
    std::size_t fed;
};

[[noreturn]] void fail(const Place &place, const std::string &what) {
    std::fprintf(stderr, "terminal against libvterm: %s (%s, %zu bytes fed)\n", what.c_str(),
                 place.phase, place.fed);
    std::abort();
}

CellColor colorOf(const VTermColor &color, bool foreground) {
    if (foreground ? VTERM_COLOR_IS_DEFAULT_FG(&color) : VTERM_COLOR_IS_DEFAULT_BG(&color))
        return {};
    if (VTERM_COLOR_IS_INDEXED(&color))
        return CellColor::indexed(color.indexed.idx);
    return CellColor::rgb(color.rgb.red, color.rgb.green, color.rgb.blue);
}

std::u32string charactersOf(const VTermScreenCell &cell) {
    std::u32string out;
    for (const std::uint32_t c : cell.chars) {
        if (c == 0)
            break;
        out += static_cast<char32_t>(c);
    }
    return out;
}

char32_t asLibvtermHolds(char32_t c) {
    const char32_t standIn = WidthStandIn::standInFor(c);
    return standIn != 0 ? standIn : c;
}

std::u32string asLibvtermHolds(std::u32string characters) {
    if (!characters.empty())
        characters.front() = asLibvtermHolds(characters.front());
    return characters;
}

std::string describe(const std::u32string &characters) {
    std::string out = "\"" + corvane::ui::utf8::encode(characters) + "\"";
    for (const char32_t c : characters) {
        char code[16];
        std::snprintf(code, sizeof code, " U+%04X", static_cast<unsigned>(c));
        out += code;
    }
    return out;
}

// What differs between a cell as VtScreen shows it (`column` of `row`) and as libvterm does;
// null when nothing does.
const char *cellDifference(const TerminalRow &row, std::size_t column,
                           const VTermScreenCell &expected) {
    const TerminalCell &cell = row.cells[column];
    const bool secondHalf = expected.chars[0] == LibvtermScreen::secondHalf;
    if ((cell.width == 0) != secondHalf)
        return secondHalf ? "libvterm holds the second half of a wide character there"
                          : "the screen holds the second half of a wide character there";
    if (secondHalf)
        return nullptr;
    // Nearly every cell holds one character or none. libvterm holds the stand-in where the screen
    // holds the character it took the place of.
    const bool same = cell.cluster == 0 && cell.ch != 0
                          ? expected.chars[0] == asLibvtermHolds(cell.ch) && expected.chars[1] == 0
                      : cell.cluster == 0
                          ? expected.chars[0] == 0
                          : asLibvtermHolds(row.charactersAt(column)) == charactersOf(expected);
    if (!same)
        return "other characters than libvterm's";
    if (cell.width != expected.width)
        return "another width than libvterm's";
    const VTermScreenCellAttrs &a = expected.attrs;
    if (cell.attrs.bold != static_cast<bool>(a.bold) ||
        cell.attrs.italic != static_cast<bool>(a.italic) || cell.attrs.underline != a.underline ||
        cell.attrs.blink != static_cast<bool>(a.blink) ||
        cell.attrs.reverse != static_cast<bool>(a.reverse) ||
        cell.attrs.strike != static_cast<bool>(a.strike))
        return "other attributes than libvterm's";
    if (cell.fg != colorOf(expected.fg, true) || cell.bg != colorOf(expected.bg, false))
        return "other colours than libvterm's";
    return nullptr;
}

void compareCell(const TerminalRow &row, std::size_t column, const VTermScreenCell &expected,
                 const Place &place, const char *area, std::size_t index) {
    if (const char *difference = cellDifference(row, column, expected))
        fail(place, std::string(area) + " " + std::to_string(index) + ", column " +
                        std::to_string(column) + ": " + difference + " (the screen shows " +
                        describe(row.charactersAt(column)) + ", libvterm " +
                        describe(charactersOf(expected)) + ")");
}

// A row of libvterm's screen as the terminal screen shows it.
std::vector<VTermScreenCell> shownRow(const LibvtermScreen &reference, int row) {
    std::vector<VTermScreenCell> cells(static_cast<std::size_t>(reference.columns()));
    for (std::size_t c = 0; c < cells.size(); ++c)
        cells[c] = reference.cell(row, static_cast<int>(c));
    return LibvtermScreen::shown(std::move(cells), reference.reverseVideo());
}

void compareScreens(const VtScreen &screen, const LibvtermScreen &reference, const Place &place) {
    if (screen.rows() != reference.rows() || screen.columns() != reference.columns())
        fail(place, "the screen is of another size than libvterm's");
    if (screen.altScreen() != reference.altScreen())
        fail(place, "the screen shows another screen (main or alternate) than libvterm");
    if (screen.reverseVideo() != reference.reverseVideo())
        fail(place, "the screen's reverse video differs from libvterm's");
    const VtScreen::Cursor cursor = screen.cursor();
    const LibvtermScreen::Cursor expected = reference.cursor();
    if (cursor.row != expected.row || cursor.column != expected.column)
        fail(place, "the cursor stands at " + std::to_string(cursor.row) + "," +
                        std::to_string(cursor.column) + ", libvterm's at " +
                        std::to_string(expected.row) + "," + std::to_string(expected.column));
    const corvane::ui::CursorShape shape =
        expected.shape == VTERM_PROP_CURSORSHAPE_UNDERLINE  ? corvane::ui::CursorShape::underline
        : expected.shape == VTERM_PROP_CURSORSHAPE_BAR_LEFT ? corvane::ui::CursorShape::bar
                                                            : corvane::ui::CursorShape::block;
    if (cursor.visible != expected.visible || cursor.blinking != expected.blinking ||
        cursor.shape != shape)
        fail(place, "the cursor shows, blinks or is shaped otherwise than libvterm's");
    for (int r = 0; r < screen.rows(); ++r) {
        const TerminalRow row = screen.screenRow(r);
        if (row.cells.size() != static_cast<std::size_t>(screen.columns()))
            fail(place, "row " + std::to_string(r) + " holds another number of cells than the " +
                            "screen's width");
        const std::vector<VTermScreenCell> shown = shownRow(reference, r);
        for (int c = 0; c < screen.columns(); ++c)
            compareCell(row, static_cast<std::size_t>(c), shown[static_cast<std::size_t>(c)], place,
                        "row", static_cast<std::size_t>(r));
        if (row.wrapped != reference.wrapped(r))
            fail(place, "row " + std::to_string(r) +
                            (row.wrapped ? " is marked as continuing the one above"
                                         : " is not marked as continuing the one above"));
    }
}

void compareScrollback(const VtScreen &screen, const LibvtermScreen &reference,
                       const Place &place) {
    const auto &kept = reference.scrollback();
    if (screen.scrollback().size() != kept.size())
        fail(place, "the scrollback holds " + std::to_string(screen.scrollback().size()) +
                        " rows, libvterm's screen gave up " + std::to_string(kept.size()));
    for (std::size_t i = 0; i < kept.size(); ++i) {
        const TerminalRow &row = screen.scrollback().row(i);
        if (row.cells.size() != kept[i].cells.size())
            fail(place, "scrollback row " + std::to_string(i) + " keeps " +
                            std::to_string(row.cells.size()) + " cells, not " +
                            std::to_string(kept[i].cells.size()));
        if (row.endedHard != kept[i].endedHard)
            fail(place, "scrollback row " + std::to_string(i) +
                            " is ended by the program on one side only");
        for (std::size_t c = 0; c < row.cells.size(); ++c)
            compareCell(row, c, kept[i].cells[c], place, "scrollback row", i);
    }
}

// Feeds both in slices, comparing after each that changed something on either side and after
// the last; false once the reference cannot follow.
bool feedBoth(VtScreen &screen, LibvtermScreen &reference, std::string_view output,
              std::size_t slice, const char *phase) {
    for (std::size_t at = 0; at < output.size(); at += slice) {
        const std::string_view part = output.substr(at, slice);
        screen.feed(part);
        reference.feed(part);
        if (reference.joinSpread())
            fail({phase, at + part.size()},
                 "a glyph written again with the marks of a later write changed other cells "
                 "than its own, as one write would not have");
        if (reference.lost())
            return false;
        // Both marks are taken, whichever shows a change.
        const bool screenChanged = screen.takeDamage();
        if (reference.takeChanged() || screenChanged)
            compareScreens(screen, reference, {phase, at + part.size()});
    }
    compareScreens(screen, reference, {phase, output.size()});
    compareScrollback(screen, reference, {phase, output.size()});
    return true;
}

bool resizeBoth(VtScreen &screen, LibvtermScreen &reference, int rows, int columns,
                const char *phase) {
    screen.resize(rows, columns);
    reference.resize(rows, columns);
    if (reference.lost())
        return false;
    compareScreens(screen, reference, {phase, 0});
    compareScrollback(screen, reference, {phase, 0});
    return true;
}

// The modes a second run sets before each feed.
enum class Mode { none, marginsAndOrigin, restoredOutsideMargins, marginsAlone };

// What sets `mode` on a screen of that size: the margins leave a quarter above and below.
std::string modeSequence(Mode mode, int rows, int columns) {
    const int top = 1 + rows / 4;
    const int bottom = std::max(top, rows - rows / 4);
    const std::string margins = "\x1b[" + std::to_string(top) + ";" + std::to_string(bottom) + "r";
    switch (mode) {
    case Mode::none:
        break;
    case Mode::marginsAndOrigin:
        return margins + "\x1b[?6h";
    case Mode::restoredOutsideMargins:
        return "\x1b[" + std::to_string(rows) + ";" + std::to_string(1 + columns / 2) + "H\x1b" "7" +
               margins + "\x1b[?6h\x1b" "8";
    case Mode::marginsAlone:
        return margins + "\x1b[" + std::to_string(bottom) + ";1H";
    }
    return {};
}

// One run of the output: fed, resized and fed again as the header says, each feed after the
// mode's sequence.
void run(const TerminalFeed &feed, Mode mode, std::size_t slice) {
    const std::string_view output = feed.output;
    const std::size_t half = output.size() / 2;
    VtScreen screen(feed.rows, feed.columns);
    LibvtermScreen reference(feed.rows, feed.columns);
    compareScreens(screen, reference, {"before any output", 0});
    auto feedInMode = [&](std::string_view part, const char *phase) {
        const std::string set = modeSequence(mode, screen.rows(), screen.columns());
        return (set.empty() || feedBoth(screen, reference, set, set.size(), "the mode")) &&
               feedBoth(screen, reference, part, slice, phase);
    };
    if (!feedInMode(output, "the output") ||
        !resizeBoth(screen, reference, 1 + (feed.rows * 7) % 40, 1 + (feed.columns * 3) % 120,
                    "the first resize") ||
        !feedInMode(output.substr(0, half), "its first half again") ||
        !resizeBoth(screen, reference, std::max(1, screen.rows() / 2),
                    std::max(1, screen.columns() / 2), "the second resize"))
        return;
    feedInMode(output.substr(half), "its second half again");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const auto feed = TerminalFeed::read(data, size, 1, 37);
    if (!feed)
        return 0;
    run(*feed, Mode::none, feed->slice);
    const int chosen = data[0] / 37;
    if (chosen == 0)
        return 0;
    const auto mode = static_cast<Mode>(1 + (chosen - 1) % 3);
    run(*feed, mode, chosen <= 3 ? std::max<std::size_t>(feed->output.size(), 1) : feed->slice);
    return 0;
}
