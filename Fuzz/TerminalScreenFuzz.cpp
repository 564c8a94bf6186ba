// The terminal screen: what a program printed, fed to one screen whole and to another in slices,
// as reads hand output over. Both must come back (no hang), with the same characters and cursor,
// the cursor on the screen, the same cells linked to the same targets and drawn alike, and stay
// so through resizes with output after each, as a program goes on printing while its pane is
// resized: one to another size (larger or smaller) followed by the first half of the output
// again, then a shrink followed by the second half.
//
// The first three bytes choose the feed: the slice size, 1 + (byte % 37); the screen's rows,
// 1 + (byte % 30); its columns, 1 + (byte % 100). The rest is the output. The first resize is to
// 1 + (rows * 7) % 40 rows by 1 + (columns * 3) % 120 columns, the second to half of that.
#include "TerminalFeed.h"

#include "CorvaneUI/Terminal/Utf8.h"
#include "CorvaneUI/Terminal/VtScreen.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

using corvane::fuzz::TerminalFeed;
using corvane::ui::VtScreen;

namespace {

void fail(const char *what) {
    std::fprintf(stderr, "terminal screen: %s\n", what);
    std::abort();
}

void checkCursor(const VtScreen &screen) {
    const VtScreen::Cursor cursor = screen.cursor();
    if (cursor.row < 0 || cursor.row >= screen.rows() || cursor.column < 0 ||
        cursor.column >= screen.columns())
        fail("the cursor is off the screen");
}

// Whether the output's text is UTF-8. Bytes that are not decode as U+FFFD whole, but a broken
// sequence cut between writes may read as one U+FFFD or two.
bool sameWholeAndSliced(std::string_view output) {
    const std::u32string decoded = corvane::ui::utf8::decode(output);
    return std::find(decoded.begin(), decoded.end(), U'\uFFFD') == decoded.end();
}

// Every cell's link names one of its row's targets, and both feeds link the same cells.
void compareLinks(const VtScreen &whole, const VtScreen &sliced, bool sameText) {
    for (int r = 0; r < whole.rows(); ++r) {
        const corvane::ui::TerminalRow a = whole.screenRow(r), b = sliced.screenRow(r);
        for (const auto *row : {&a, &b})
            for (const auto &cell : row->cells)
                if (cell.link > row->links.size())
                    fail("a cell names a link its row does not hold");
        if (!sameText)
            continue;
        for (std::size_t c = 0; c < a.cells.size() && c < b.cells.size(); ++c)
            if (a.linkAt(c) != b.linkAt(c))
                fail("the sliced feed links other cells than the whole one");
    }
}

// Both feeds give every cell the same width and look.
void compareLooks(const VtScreen &whole, const VtScreen &sliced) {
    for (int r = 0; r < whole.rows(); ++r) {
        const corvane::ui::TerminalRow a = whole.screenRow(r), b = sliced.screenRow(r);
        if (a.cells.size() != b.cells.size())
            fail("the sliced feed keeps rows of another width");
        for (std::size_t c = 0; c < a.cells.size(); ++c)
            if (a.cells[c].width != b.cells[c].width || !a.cells[c].sameLook(b.cells[c]))
                fail("the sliced feed draws other cells than the whole one");
    }
}

void compare(const VtScreen &whole, const VtScreen &sliced, bool sameText) {
    checkCursor(whole);
    checkCursor(sliced);
    compareLinks(whole, sliced, sameText);
    if (sameText)
        compareLooks(whole, sliced);
    if (sameText && whole.text() != sliced.text())
        fail("the sliced feed shows other text than the whole one");
    if (sameText && (whole.cursor().row != sliced.cursor().row ||
                     whole.cursor().column != sliced.cursor().column))
        fail("the sliced feed leaves the cursor elsewhere");
}

void feedWholeAndSliced(VtScreen &whole, VtScreen &sliced, std::string_view output,
                        std::size_t slice) {
    whole.feed(output);
    for (std::size_t at = 0; at < output.size(); at += slice)
        sliced.feed(output.substr(at, slice));
}

void resizeBoth(VtScreen &whole, VtScreen &sliced, int rows, int columns) {
    whole.resize(rows, columns);
    sliced.resize(rows, columns);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const auto feed = TerminalFeed::read(data, size, 1, 37);
    if (!feed)
        return 0;
    const auto [slice, rows, columns, output] = *feed;
    const bool sameText = sameWholeAndSliced(output);

    VtScreen whole(rows, columns);
    VtScreen sliced(rows, columns);
    feedWholeAndSliced(whole, sliced, output, slice);
    compare(whole, sliced, sameText);

    const std::size_t half = output.size() / 2;
    resizeBoth(whole, sliced, 1 + (rows * 7) % 40, 1 + (columns * 3) % 120);
    compare(whole, sliced, sameText);
    feedWholeAndSliced(whole, sliced, output.substr(0, half), slice);
    compare(whole, sliced, sameText);
    resizeBoth(whole, sliced, std::max(1, whole.rows() / 2), std::max(1, whole.columns() / 2));
    compare(whole, sliced, sameText);
    feedWholeAndSliced(whole, sliced, output.substr(half), slice);
    compare(whole, sliced, sameText);
    return 0;
}
