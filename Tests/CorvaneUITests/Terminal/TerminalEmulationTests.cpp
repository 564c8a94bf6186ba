#include "CorvaneUI/Terminal/TerminalEmulation.h"
#include "CorvaneUI/Views/Terminal/TerminalWidget.h"
#include "Terminal/Eventually.h"

#include <QCoreApplication>
#include <QImage>
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

namespace corvane::ui {
namespace {

using testing::eventually;

// A feed that does not come back: the bell rings inside the feed, on the feeding thread, and
// waits there until the test lets it go.
struct StuckFeed {
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<bool> entered = false;
    bool letGone = false;
    std::thread feeder;

    explicit StuckFeed(TerminalEmulation &emulation) {
        if (auto screen = emulation.access(std::chrono::milliseconds(1000)))
            screen->onBell = [this] {
                entered = true;
                released.wait();
            };
        feeder = std::thread([&emulation] { emulation.feed("before\x07 after"); });
        while (!entered)
            std::this_thread::yield();
    }
    void letGo() {
        if (letGone)
            return;
        letGone = true;
        release.set_value();
        feeder.join();
    }
    ~StuckFeed() { letGo(); }
};

TEST(TerminalEmulation, TheMainThreadWaitsNoLongerThanItsBudgetForAFeedThatDoesNotEnd) {
    TerminalEmulation emulation(4, 20);
    StuckFeed stuck(emulation);
    EXPECT_FALSE(emulation.access(std::chrono::milliseconds(20)));
    stuck.letGo();
    const auto screen = emulation.access(std::chrono::milliseconds(1000));
    ASSERT_TRUE(screen);
    EXPECT_EQ(screen->screenRow(0).text(), "before after");
    EXPECT_FALSE(emulation.stuck());
}

TEST(TerminalEmulation, OutputFedOnAnotherThreadReachesTheViewAndItsCallbacksTheMainThread) {
    TerminalWidget view;
    view.resize(400, 200);
    std::string typed;
    std::thread::id typedOn;
    view.onTyped = [&](std::string bytes) {
        typed += bytes;
        typedOn = std::this_thread::get_id();
    };
    std::thread feeder([emulation = view.emulation()] {
        for (int line = 0; line < 200; ++line)
            emulation->feed("line " + std::to_string(line) + "\r\n");
        // A device attributes query: the answer goes to the program from the main thread.
        emulation->feed("last\x1b[c");
    });
    feeder.join();
    ASSERT_TRUE(eventually([&] {
        const auto rows = view.visibleRows();
        return !typed.empty() && !rows.empty() && rows.back().text == "last";
    }));
    EXPECT_EQ(typedOn, std::this_thread::get_id());
    EXPECT_EQ(typed.rfind("\x1b[?", 0), 0u) << typed;
    EXPECT_TRUE(view.followsOutput());
    EXPECT_EQ(view.visibleRows()[view.rows() - 2].text, "line 199");
}

TEST(TerminalEmulation, AViewWhoseFeedIsStuckKeepsItsLastFrameAndSaysSo) {
    TerminalWidget view;
    view.resize(400, 200);
    view.feedNow("shown before");
    view.flushRepaint();
    const ThemeColor notice = view.terminalPalette().foreground;
    // The stuck notice is drawn in the terminal's foreground from the corner on.
    const auto showsNotice = [&] {
        QImage image(view.viewport()->size(), QImage::Format_RGB32);
        view.viewport()->render(&image);
        return image.pixelColor(1, 1) == QColor(notice.red, notice.green, notice.blue);
    };
    {
        StuckFeed stuck(*view.emulation());
        // The window goes on: painting, keys and queries come back within the budget.
        view.flushRepaint();
        EXPECT_TRUE(view.visibleRows().empty());
        ASSERT_TRUE(eventually(showsNotice));
    }
    ASSERT_TRUE(eventually([&] { return !showsNotice(); }));
    EXPECT_EQ(view.visibleRows()[0].text, "shown beforebefore after");
}

} // namespace
} // namespace corvane::ui
