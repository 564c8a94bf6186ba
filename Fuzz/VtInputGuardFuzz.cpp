// The terminal's input guard, which stands between a program's output and libvterm: the same
// output fed to one screen whole, to one a byte at a time and to one in slices, as reads hand it
// over, must show the same characters with the cursor in the same place, on the screen, after
// a resize too. Every screen must come back (no hang, no read past a buffer).
//
// The first three bytes choose the feed: the slice size, 2 + (byte % 61); the screen's rows,
// 1 + (byte % 30); its columns, 1 + (byte % 100). The rest is the output.
#include "TerminalFeed.h"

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
    std::fprintf(stderr, "terminal input guard: %s\n", what);
    std::abort();
}

void checkCursor(const VtScreen &screen) {
    const VtScreen::Cursor cursor = screen.cursor();
    if (cursor.row < 0 || cursor.row >= screen.rows() || cursor.column < 0 ||
        cursor.column >= screen.columns())
        fail("the cursor is off the screen");
}

void compare(const VtScreen &whole, const VtScreen &other, const char *feed) {
    checkCursor(other);
    if (whole.text() != other.text() || whole.cursor().row != other.cursor().row ||
        whole.cursor().column != other.cursor().column) {
        std::fprintf(stderr, "terminal input guard: fed %s\n", feed);
        fail("the screen differs from the one fed whole");
    }
}

void compareAll(const VtScreen &whole, const VtScreen &bytes, const VtScreen &slices) {
    checkCursor(whole);
    compare(whole, bytes, "a byte at a time");
    compare(whole, slices, "in slices");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const auto feed = TerminalFeed::read(data, size, 2, 61);
    if (!feed)
        return 0;
    const auto [slice, rows, columns, output] = *feed;

    VtScreen whole(rows, columns);
    VtScreen bytes(rows, columns);
    VtScreen slices(rows, columns);
    whole.feed(output);
    for (std::size_t at = 0; at < output.size(); ++at)
        bytes.feed(output.substr(at, 1));
    for (std::size_t at = 0; at < output.size(); at += slice)
        slices.feed(output.substr(at, slice));
    compareAll(whole, bytes, slices);

    const int smallerRows = std::max(1, rows / 2);
    const int smallerColumns = std::max(1, columns / 2);
    whole.resize(smallerRows, smallerColumns);
    bytes.resize(smallerRows, smallerColumns);
    slices.resize(smallerRows, smallerColumns);
    compareAll(whole, bytes, slices);
    return 0;
}
