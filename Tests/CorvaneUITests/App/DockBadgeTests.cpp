/*
 * Checks that the badge shows a count as text, clears it at zero and writes only when the label
 * changes. The recording tile keeps the writes in order, so the last comparison proves their
 * number as well as their values.
 */
#include "CorvaneUI/App/DockBadge.h"
#include "CorvaneUI/Kit/EventLoop.h"

#include "Kit/SampleObservable.h"

#include <gtest/gtest.h>

namespace corvane::ui {
namespace {

struct RecordingTile : DockBadgeTile {
    std::optional<std::string> label;
    std::vector<std::optional<std::string>> writes;
    std::optional<std::string> badgeLabel() const override { return label; }
    void setBadgeLabel(const std::optional<std::string> &next) override {
        label = next;
        writes.push_back(next);
    }
};

TEST(DockBadge, FollowsTheWaitingCountAndWritesOnlyChanges) {
    testing::SampleObservable runner; // its count stands for the runner's blocked count
    RecordingTile tile;
    DockBadge badge([&] { return runner.count(); }, tile);
    EXPECT_EQ(tile.label, std::nullopt);
    EXPECT_TRUE(tile.writes.empty());

    runner.setCount(3);
    EventLoop::drain();
    EXPECT_EQ(tile.label, "3");
    runner.setCount(2);
    // Three changes before one drain end at 2 and give a single write; 5 never reaches the tile.
    runner.setCount(5);
    runner.setCount(2);
    EventLoop::drain();
    EXPECT_EQ(tile.label, "2");
    runner.setCountAlways(2);
    EventLoop::drain();
    runner.setCount(0);
    EventLoop::drain();
    EXPECT_EQ(tile.writes, (std::vector<std::optional<std::string>>{"3", "2", std::nullopt}));
}

} // namespace
} // namespace corvane::ui
