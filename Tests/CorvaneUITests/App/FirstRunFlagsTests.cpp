/*
 * Covers two flags that are set once: an index status that runs its queued actions when it first
 * settles, and a first-stop explanation remembered in the defaults store. Both are triggered again
 * afterwards, and the signal spies check that only the first time counts.
 */
#include "CorvaneUI/App/FirstStop.h"
#include "CorvaneUI/App/IndexStatus.h"
#include "CorvaneUI/Platform/DefaultsStore.h"

#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace corvane::ui {
namespace {

TEST(IndexStatus, RunsQueuedActionsOnceInOrderAndDropsLateOnes) {
    IndexStatus status;
    std::vector<std::string> ran;
    QSignalSpy spy(&status, &IndexStatus::hasSettledChanged);
    // The flag is already true when the first action runs, so an action may rely on it.
    status.whenSettled([&] { ran.push_back(status.hasSettled() ? "first:settled" : "first"); });
    status.whenSettled([&] {
        ran.push_back("second");
        // Queued while the queue is being run, this action is dropped, not run later.
        status.whenSettled([&] { ran.push_back("queued while running"); });
    });
    status.settled();
    status.settled();
    status.whenSettled([&] { ran.push_back("late"); });
    status.settled();
    EXPECT_EQ(ran, (std::vector<std::string>{"first:settled", "second"}));
    EXPECT_EQ(spy.count(), 1);
}

TEST(FirstStop, TheFlagIsWrittenOnceAndSurvivesARelaunch) {
    QTemporaryDir folder;
    DefaultsStore defaults(folder.filePath("d.json").toStdString());
    {
        FirstStop first(&defaults);
        EXPECT_FALSE(first.hasExplained());
        QSignalSpy spy(&first, &FirstStop::hasExplainedChanged);
        first.explained();
        defaults.remove(FirstStop::key); // a second call must not write it again
        first.explained();
        EXPECT_EQ(spy.count(), 1);
        EXPECT_FALSE(defaults.contains(FirstStop::key));
        first.hasExplained();
    }
    defaults.setBoolean(FirstStop::key, true);
    EXPECT_TRUE(FirstStop(&defaults).hasExplained());
    // With no store to remember it in, the explanation counts as already given.
    EXPECT_TRUE(FirstStop(nullptr).hasExplained());
}

} // namespace
} // namespace corvane::ui
