/*
 * Checks the text form of a window's frame and the arithmetic that puts windows on screens. The
 * text carries two rectangles, the window's and its screen's, and must survive a round trip. The
 * placing functions are tested as tables of plain integer rectangles, so no real window or screen
 * is needed: placed restores a saved frame, centredOver positions one window over another, and
 * inside fits a framed window into a usable area.
 */
#include "CorvaneUI/Windows/WindowFrameText.h"

#include <gtest/gtest.h>

namespace corvane::ui {

// Lets GoogleTest print a readable rectangle when a comparison fails. It is found by
// argument-dependent lookup, so it must stay in the namespace of WindowFrameText and outside the
// unnamed one.
void PrintTo(const WindowFrameText::Rect &rect, std::ostream *out) {
    *out << rect.x << "," << rect.y << " " << rect.width << "x" << rect.height;
}

namespace {

TEST(WindowFrameText, PrintsAndReadsItsEightNumbers) {
    const WindowFrameText frame{{100, 50, 1440, 900}, {0, 28, 2560, 1412}};
    EXPECT_EQ(frame.text(), "100 50 1440 900 0 28 2560 1412");
    EXPECT_EQ(WindowFrameText::parse(frame.text()), frame);
    // A screen left of the primary one has negative coordinates, so a minus sign must be accepted.
    EXPECT_EQ(WindowFrameText::parse("-300 10 800 600 -1920 0 1920 1080")->frame.x, -300);

    // Refused are too few or too many numbers, a width of zero, a letter, and a form with braces.
    for (const char *bad : {"", "1 2 3 4", "1 2 3 4 5 6 7 8 9", "1 2 0 4 5 6 7 8",
                            "a 2 3 4 5 6 7 8", "{{0, 0}, {10, 10}}"})
        EXPECT_FALSE(WindowFrameText::parse(bad)) << bad;
}

// A saved frame comes back where it was while it fits the screen it is on; one larger than that
// screen (a damaged state, or one saved on larger screens) is brought inside it, and one on no
// screen is centred on the primary one, so that the window can always be seen.
TEST(WindowFrameText, ASavedFrameIsPutWhereTheWindowCanBeSeen) {
    using Rect = WindowFrameText::Rect;
    // The second screen starts where the first ends, at x 1920, and is smaller, so the limits
    // differ by screen.
    const std::vector<Rect> screens{{0, 0, 1920, 1080}, {1920, 0, 1280, 1024}};
    const WindowFrameText::Size minimum{700, 400};
    struct Case {
        const char *what;
        Rect saved;
        Rect placed;
    };
    // The screen with the largest overlap counts. The frame at 1000, 500 covers 920 x 580 of the
    // first screen but 1280 x 524 of the second, so it is cut to the second. A frame on no screen
    // is centred: (1920 - 800) / 2 = 560 and (1080 - 600) / 2 = 240. In the last case 2147483000 +
    // 2000 exceeds a 32-bit int, so the right edge must not be computed in that type.
    const Case cases[]{
        {"on the second screen", {2000, 100, 800, 600}, {2000, 100, 800, 600}},
        {"partly off both", {1800, 900, 800, 600}, {1800, 900, 800, 600}},
        {"far too large", {0, 0, 100000, 100000}, {0, 0, 1920, 1080}},
        {"wider than its screen", {-200, 100, 2500, 700}, {0, 100, 1920, 700}},
        {"taller than the second screen", {2100, -300, 900, 1500}, {2100, 0, 900, 1024}},
        {"far too large, over the second screen most",
         {1000, 500, 100000, 100000},
         {1920, 0, 1280, 1024}},
        {"a single pixel, grown by the window itself", {0, 0, 1, 1}, {0, 0, 1, 1}},
        {"on no screen", {-5000, 100, 800, 600}, {560, 240, 800, 600}},
        {"on no screen and larger than the primary one",
         {50000, 50000, 100000, 100000},
         {0, 0, 1920, 1080}},
        {"numbers near the limit", {2147483000, 0, 2000, 600}, {0, 240, 1920, 600}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(WindowFrameText::placed(c.saved, screens, minimum), c.placed) << c.what;

    // The screen is smaller than the minimum of 700 x 400, and the minimum wins over fitting the
    // screen.
    const std::vector<Rect> small{{0, 0, 600, 300}};
    EXPECT_EQ(WindowFrameText::placed({0, 0, 100000, 100000}, small, minimum),
              (Rect{0, 0, 700, 400}))
        << "never smaller than the window may be, its top left corner on the screen";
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
    // Centring comes first, then the shift onto the screen. In the second case x is -300 + (900 -
    // 600) / 2 = -150, raised to 0, and y is 800 + 50 = 850, lowered to 1080 - 500 = 580. A window
    // larger than the screen keeps its size and starts at the top left.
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
    // The rectangles are the content without its frame, so the margins come off the area first.
    // Under the top panel the width is 1400 - 1 - 1 = 1398 and the height 872 - 30 - 1 = 841,
    // starting at y 28 + 30 = 58. The last case fills the area exactly, 1364 + 2 = 1366 and 737 +
    // 31 = 768, and must stay untouched.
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
