#include "CorvaneUI/Terminal/VtScrollRegion.h"

#include <vterm.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>

namespace corvane::ui {
namespace {

// A libvterm fed through a guard, as the screen feeds its own, with what it answers the program
// kept apart from what the region's question takes.
struct GuardedVterm {
    std::unique_ptr<VTerm, decltype(&vterm_free)> vt{vterm_new(24, 80), &vterm_free};
    VtInputGuard guard;
    std::string guarded;
    std::string answered;
    VtScrollRegion region;

    GuardedVterm() {
        vterm_set_utf8(vt.get(), 1);
        vterm_output_set_callback(vt.get(), &GuardedVterm::answer, this);
        vterm_state_reset(vterm_obtain_state(vt.get()), 1);
        region.attach(vt.get(), &GuardedVterm::answer, this);
    }
    static void answer(const char *bytes, std::size_t length, void *user) {
        static_cast<GuardedVterm *>(user)->answered.append(bytes, length);
    }
    void feed(std::string_view bytes) {
        guarded.clear();
        guard.filter(bytes, 80, guarded);
        vterm_input_write(vt.get(), guarded.data(), guarded.size());
    }
    // Whether a CSI after all that was fed leaves the cursor on `row`.
    bool keeps(int row) { return region.csiKeepsRow(guard, guarded.size(), row); }
};

TEST(VtScrollRegion, AsksLibvtermForTheRegionOnlyWhereOriginModeMayMoveTheCursor) {
    GuardedVterm vt;
    vt.feed("\x1b[5;20r");
    EXPECT_TRUE(vt.keeps(1)) << "outside origin mode every row stays";
    // Either form of libvterm's answer, 7-bit and 8-bit controls.
    for (const std::string_view controls : {"\x1b F", "\x1b G"}) {
        SCOPED_TRACE(controls);
        vt.feed(controls);
        vt.feed("\x1b[5;20r\x1b[?6h");
        EXPECT_FALSE(vt.keeps(3));
        EXPECT_TRUE(vt.keeps(4));
        EXPECT_TRUE(vt.keeps(19));
        EXPECT_FALSE(vt.keeps(20));
    }
    EXPECT_EQ(vt.answered, "") << "the question's answers never reach the program";
    // A region set again is asked again; a resize sets it anew.
    vt.feed("\x1b[10;12r");
    EXPECT_FALSE(vt.keeps(4));
    EXPECT_TRUE(vt.keeps(11));
    vterm_set_size(vt.vt.get(), 8, 80);
    vt.region.forget();
    EXPECT_FALSE(vt.keeps(11));
    EXPECT_TRUE(vt.keeps(7));
    // The program's own question is still answered to it.
    vt.feed("\x1bP$qr\x1b\\");
    EXPECT_NE(vt.answered.find("$r"), std::string::npos);
}

TEST(VtScrollRegion, FollowsOriginModeAndRegionChangesWithinOneWrite) {
    // One write through the guard, handed on to libvterm piece by piece as the screen does,
    // each question asked where libvterm has been given what comes before.
    GuardedVterm vt;
    vt.guard.filter("\x1b[5;20r\x1b[?6hA\x1b[2;3rB\x1b[?6lC", 80, vt.guarded);
    std::size_t handed = 0;
    const auto handOnTo = [&](char c) {
        const std::size_t at = vt.guarded.find(c);
        vterm_input_write(vt.vt.get(), vt.guarded.data() + handed, at - handed);
        handed = at;
        return at;
    };
    std::size_t at = handOnTo('A');
    EXPECT_FALSE(vt.region.csiKeepsRow(vt.guard, at, 2));
    EXPECT_TRUE(vt.region.csiKeepsRow(vt.guard, at, 4));
    at = handOnTo('B');
    EXPECT_TRUE(vt.region.csiKeepsRow(vt.guard, at, 2));
    EXPECT_FALSE(vt.region.csiKeepsRow(vt.guard, at, 4));
    at = handOnTo('C');
    EXPECT_TRUE(vt.region.csiKeepsRow(vt.guard, at, 10)) << "origin mode is off by then";
}

} // namespace
} // namespace corvane::ui
