/*
 * Asks libvterm for its scrolling region through its own input and tells from the reply whether a
 * row survives the clamp after a CSI. csiKeepsRow reuses rows_ until the guard's change count
 * moves. To refresh it, ask swaps the output callback for capture, and parse turns the collected
 * bytes into rows.
 */
#include "CorvaneUI/Terminal/VtScrollRegion.h"

#include <vterm.h>

#include <algorithm>
#include <charconv>
#include <string_view>

namespace corvane::ui {

void VtScrollRegion::attach(VTerm *vt, Output output, void *user) {
    vt_ = vt;
    output_ = output;
    user_ = user;
    askedAt_.reset();
}

bool VtScrollRegion::csiKeepsRow(const VtInputGuard &guard, std::size_t at, int row) {
    if (!guard.originModeMaybeAt(at))
        return true;
    const std::uint64_t changes = guard.regionChangesAt(at);
    if (askedAt_ != changes) {
        // A failed ask is remembered as well: the result stays false until the count changes or
        // askedAt_ is reset.
        rows_ = ask();
        askedAt_ = changes;
    }
    // libvterm's bounds, in its order: up to the top, then down to the bottom.
    return rows_ && std::min(std::max(row, rows_->top), rows_->bottom - 1) == row;
}

std::optional<VtScrollRegion::Rows> VtScrollRegion::ask() {
    if (!vt_)
        return std::nullopt;
    std::string answer;
    vterm_output_set_callback(vt_, &VtScrollRegion::capture, &answer);
    static constexpr std::string_view request = "\x1bP$qr\x1b\\";
    vterm_input_write(vt_, request.data(), request.size());
    // The callback must go back before answer, which capture appends to, goes out of scope.
    vterm_output_set_callback(vt_, output_, user_);
    return parse(answer);
}

void VtScrollRegion::capture(const char *bytes, std::size_t length, void *user) {
    static_cast<std::string *>(user)->append(bytes, length);
}

std::optional<VtScrollRegion::Rows> VtScrollRegion::parse(const std::string &answer) {
    const std::size_t found = answer.find("1$r");
    if (found == std::string::npos)
        return std::nullopt;
    const char *at = answer.data() + found + 3;
    const char *end = answer.data() + answer.size();
    int top = 0;
    int bottom = 0;
    auto parsed = std::from_chars(at, end, top);
    if (parsed.ec != std::errc() || parsed.ptr == end || *parsed.ptr != ';')
        return std::nullopt;
    parsed = std::from_chars(parsed.ptr + 1, end, bottom);
    if (parsed.ec != std::errc() || parsed.ptr == end || *parsed.ptr != 'r')
        return std::nullopt;
    // Only top shifts to zero-based: "5;20r" gives rows 4 to 19, so row 22 clamps to 19 and is not
    // kept.
    return Rows{top - 1, bottom};
}

} // namespace corvane::ui
