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

} // namespace
} // namespace corvane::ui
