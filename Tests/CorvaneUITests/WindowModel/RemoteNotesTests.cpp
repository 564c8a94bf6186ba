/*
 * Moves a manual clock by hand to check that a second note restarts the countdown, so that the
 * expiry is measured from the newest note.
 */
#include "CorvaneUI/Kit/EventLoop.h"
#include "CorvaneUI/WindowModel/RemoteNotes.h"
#include "Support/ManualSleeper.h"

#include "Support/ManualClock.h"

#include <gtest/gtest.h>

namespace corvane::ui {
namespace {

TEST(RemoteNotes, ANoteStaysFourSecondsAfterTheLastOne) {
    ManualClock clock(date::fromSecondsSinceReferenceDate(0));
    ManualSleeper sleeper(clock);
    RemoteNotes notes(&sleeper);
    // Draining first lets queued work run before time moves; draining again runs what the move
    // released.
    auto advance = [&](int ms) {
        EventLoop::drain();
        sleeper.advance(std::chrono::milliseconds(ms));
        EventLoop::drain();
    };
    notes.note("Copied a path on Studio");
    ASSERT_TRUE(notes.latest());
    EXPECT_EQ(notes.latest()->serial, 1);
    advance(3000);
    notes.note("Copied a path on Studio");
    EXPECT_EQ(notes.latest()->serial, 2) << "the same text is a new note";
    advance(1500); // 4.5 s after the first
    EXPECT_TRUE(notes.latest());
    advance(2600); // 4.1 s after the second
    EXPECT_FALSE(notes.latest());
}

} // namespace
} // namespace corvane::ui
