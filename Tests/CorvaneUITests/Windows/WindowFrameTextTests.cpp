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

} // namespace
} // namespace corvane::ui
