#pragma once

#include "CorvaneUI/Terminal/VtInputGuard.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

struct VTerm;

namespace corvane::ui {

// Whether libvterm keeps its cursor on its row through a CSI. In origin mode libvterm moves the
// cursor into the scrolling region at the end of every CSI, so a cursor a restore (DECRC) left
// outside the region is taken off its row by the shortest move, while text, line ends and
// wraps leave it where it stands.
//
// libvterm 0.1.4 has no call that tells the region; a settings request (DECRQSS "r") asked of it
// answers with it through its output and moves nothing. It is asked once per change the guard
// may have seen (any CSI ending in "r", a full reset) and after a resize, and only where origin
// mode may be on. For one libvterm, fed by one guard; single-threaded.
class VtScrollRegion {
public:
    // The output callback libvterm answers through while it is asked, and the one (with its
    // data) put back after: libvterm keeps no way to read it.
    using Output = void (*)(const char *bytes, std::size_t length, void *user);
    void attach(VTerm *vt, Output output, void *user);

    // Whether a CSI handed to libvterm at offset `at` of the guard's last output (everything
    // before it handed on) leaves the cursor on `row`. False when the region is not known.
    bool csiKeepsRow(const VtInputGuard &guard, std::size_t at, int row);
    // libvterm set its region anew (a resize): asked again at the next need.
    void forget() { askedAt_.reset(); }

private:
    // Rows, bottom exclusive, as libvterm keeps the cursor within them.
    struct Rows {
        int top = 0;
        int bottom = 0;
    };
    std::optional<Rows> ask();
    static void capture(const char *bytes, std::size_t length, void *user);
    // The region in a DECRQSS answer ("1$r" top ";" bottom "r"), either control form.
    static std::optional<Rows> parse(const std::string &answer);

    VTerm *vt_ = nullptr;
    Output output_ = nullptr;
    void *user_ = nullptr;
    std::optional<Rows> rows_;
    // The guard's count of possible region changes when it was last asked.
    std::optional<std::uint64_t> askedAt_;
};

} // namespace corvane::ui
