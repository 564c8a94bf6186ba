#include "CorvaneUI/Windows/WindowFrameText.h"

#include <gtest/gtest.h>

namespace corvane::ui {
namespace {

TEST(WindowFrameText, PrintsAndReadsItsEightNumbers) {
    const WindowFrameText frame{{100, 50, 1440, 900}, {0, 28, 2560, 1412}};
    EXPECT_EQ(frame.text(), "100 50 1440 900 0 28 2560 1412");
    EXPECT_EQ(WindowFrameText::parse(frame.text()), frame);
    EXPECT_EQ(WindowFrameText::parse("-300 10 800 600 -1920 0 1920 1080")->frame.x, -300);

    for (const char *bad : {"", "1 2 3 4", "1 2 3 4 5 6 7 8 9", "1 2 0 4 5 6 7 8",
                            "a 2 3 4 5 6 7 8", "{{0, 0}, {10, 10}}"})
        EXPECT_FALSE(WindowFrameText::parse(bad)) << bad;
}

TEST(WindowFrameText, AFrameOnNoScreenIsCentredOnThePrimaryOne) {
    using Rect = WindowFrameText::Rect;
    const std::vector<Rect> screens{{0, 0, 1920, 1080}, {1920, 0, 1280, 1024}};
    const Rect onSecond{2000, 100, 800, 600};
    EXPECT_EQ(WindowFrameText::placed(onSecond, screens), onSecond);
    const Rect partlyOff{1800, 900, 800, 600};
    EXPECT_EQ(WindowFrameText::placed(partlyOff, screens), partlyOff);
    const Rect gone{4000, 100, 800, 600};
    EXPECT_EQ(WindowFrameText::placed(gone, screens), (Rect{560, 240, 800, 600}));
}

TEST(WindowFrameText, AWindowCentredOverAnotherStaysOnItsScreen) {
    using Rect = WindowFrameText::Rect;
    const Rect screen{0, 28, 1920, 1052};
    struct Case {
        const char *what;
        Rect over;
        int width, height;
        Rect placed;
    };
    const Case cases[]{
        {"in the middle", {400, 200, 1000, 700}, 600, 500, {600, 300, 600, 500}},
        {"over a window hanging off the bottom left",
         {-300, 800, 900, 600},
         600,
         500,
         {0, 580, 600, 500}},
        {"over a window off the right and top",
         {1700, -100, 800, 300},
         600,
         500,
         {1320, 28, 600, 500}},
        {"larger than the screen", {0, 28, 1920, 1052}, 2400, 1200, {0, 28, 2400, 1200}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(WindowFrameText::centredOver(c.width, c.height, c.over, screen), c.placed)
            << c.what;
}

// A window kept inside the usable area of its screen, title bar and borders included: it keeps
// its size where that fits and moves no further than it must.
TEST(WindowFrameText, AWindowKeptInsideTheAreaShrinksByWhatItsFrameOversteps) {
    using Rect = WindowFrameText::Rect;
    using Margins = WindowFrameText::Margins;
    struct Case {
        const char *what;
        Rect content;
        Margins margins;
        Rect area;
        Rect kept;
    };
    const Margins framed{1, 30, 1, 1};
    const Case cases[]{
        {"inside already", {100, 100, 800, 600}, framed, {0, 28, 1920, 1052}, {100, 100, 800, 600}},
        {"the default under a top panel of a screen 1400 wide",
         {1, 58, 1440, 900},
         framed,
         {0, 28, 1400, 872},
         {1, 58, 1398, 841}},
        {"the default on a small laptop, not framed yet",
         {0, 0, 1440, 900},
         {},
         {0, 0, 1366, 768},
         {0, 0, 1366, 768}},
        {"small enough but hanging off the bottom right",
         {1000, 700, 800, 400},
         {0, 20, 0, 0},
         {0, 0, 1366, 768},
         {566, 368, 800, 400}},
        {"on a second screen with a panel at its left",
         {1920, 0, 1440, 900},
         {},
         {1984, 0, 1296, 1024},
         {1984, 0, 1296, 900}},
        {"exactly as large as the area once framed",
         {1, 30, 1364, 737},
         framed,
         {0, 0, 1366, 768},
         {1, 30, 1364, 737}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(WindowFrameText::inside(c.content, c.margins, c.area), c.kept) << c.what;
}

} // namespace
} // namespace corvane::ui
