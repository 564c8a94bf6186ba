/*
 * Checks the table of runs: lookup by session key and by execution, the order of its rows, its
 * change signal, ends that arrive before their run, and activities. Each test fills a fresh table,
 * makes an edit and then reads back through the lookups or counts the notifications. Rows are
 * found by either key or execution id, so an edit has to keep both ways in step. Activities take a
 * separate path that tells the readers of a single run and leaves the table's signal alone.
 */
#include "Runner/RunnerFixture.h"

#include "CorvaneUI/Kit/Tracking.h"
#include "CorvaneUI/Runner/RunTable.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace corvane::ui::testing {
namespace {

using Running = RunTable::Running;

// The number gives the execution its id, so runOf(session, 3) is later found under executionID(3).
Running runOf(const std::string &session, int n) {
    return {key(session), execution(n)};
}

// The sessions of the table's runs, in order.
std::vector<std::string> sessions(const RunTable &table) {
    std::vector<std::string> found;
    for (const auto &run : table.runs())
        found.push_back(run.session.description());
    return found;
}

// Every edit keeps `find` right: the index behind it is read between the edits, so a stale one
// hands out another session's run or misses a run that is there.
TEST(RunTable, FindsEachRunByKeyAndExecutionAfterEveryEdit) {
    struct Case {
        const char *name;
        std::function<void(RunTable &)> edit;
        std::vector<std::string> present;
        std::vector<std::string> absent;
    };
    // Every case starts from aaaa, bbbb and cccc with executions 1, 2 and 3. Present and absent
    // describe the table after the edit.
    const Case cases[] = {
        {"a run removed before the others",
         [](RunTable &t) { t.remove(key("claude:aaaa")); },
         {"claude:bbbb", "claude:cccc"},
         {"claude:aaaa"}},
        {"a run that moves to another session",
         [](RunTable &t) {
             // The edit changes the very key the run was looked up by, so the old key has to stop
             // matching and the new one has to start.
             t.update(key("claude:bbbb"), [](Running &run) { run.session = key("claude:dddd"); });
         },
         {"claude:aaaa", "claude:cccc", "claude:dddd"},
         {"claude:bbbb"}},
        {"a run moved through its execution",
         [](RunTable &t) {
             // Looked up by execution, but it is again the session key that changes. Execution 1
             // belongs to aaaa, so aaaa is the one that disappears.
             t.update(executionID(1), [](Running &run) { run.session = key("claude:dddd"); });
         },
         {"claude:bbbb", "claude:cccc", "claude:dddd"},
         {"claude:aaaa"}},
        {"a run recorded again under its key",
         [](RunTable &t) { t.insert(runOf("claude:bbbb", 9), key("claude:bbbb")); },
         {"claude:aaaa", "claude:bbbb", "claude:cccc"},
         {}},
        {"every run edited",
         [](RunTable &t) {
             // The callback returns whether it changed the run. One row of three changes here, and
             // its new key has to be found all the same.
             t.updateEach([](Running &run) {
                 if (!(run.session == key("claude:aaaa")))
                     return false;
                 run.session = key("claude:eeee");
                 return true;
             });
         },
         {"claude:bbbb", "claude:cccc", "claude:eeee"},
         {"claude:aaaa"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        RunTable table;
        table.insert(runOf("claude:aaaa", 1), key("claude:aaaa"));
        table.insert(runOf("claude:bbbb", 2), key("claude:bbbb"));
        table.insert(runOf("claude:cccc", 3), key("claude:cccc"));
        // The index is built on a read. Without this lookup the edit would meet no index, and a
        // stale one could not show up.
        ASSERT_TRUE(table.find(key("claude:aaaa"))) << "the index is built before the edit";
        c.edit(table);
        for (const auto &present : c.present) {
            const auto *run = table.find(key(present));
            ASSERT_TRUE(run) << present;
            EXPECT_EQ(run->session, key(present));
            // Compares pointers: both lookups have to lead to the same row, not just to equal
            // runs. For the run recorded again, that row carries execution 9.
            EXPECT_EQ(table.find(run->id()), run);
        }
        for (const auto &absent : c.absent)
            EXPECT_FALSE(table.find(key(absent))) << absent;
    }
}

TEST(RunTable, ARunRecordedAgainTakesItsPlaceAndTheNewRunsGoLast) {
    RunTable table;
    table.insert(runOf("claude:aaaa", 1), key("claude:aaaa"));
    table.insert(runOf("claude:bbbb", 2), key("claude:bbbb"));
    // The run names claude:other but is given the key aaaa, and the key wins. The rows go from
    // aaaa/1, bbbb/2 to aaaa/3, bbbb/2, so the replaced run keeps its place in front.
    const auto recorded = table.insert(runOf("claude:other", 3), key("claude:aaaa"));
    EXPECT_EQ(recorded.session, key("claude:aaaa")) << "recorded under the key it is given";
    EXPECT_EQ(sessions(table), (std::vector<std::string>{"claude:aaaa", "claude:bbbb"}));
    EXPECT_EQ(table.find(key("claude:aaaa"))->id(), executionID(3));
    // The replaced execution must not lead to the row that now belongs to execution 3.
    EXPECT_FALSE(table.find(executionID(1)));
}

// Readers of the table hear of each edit once, and of nothing that changed nothing.
TEST(RunTable, TellsEachChangeOnceAndNothingElse) {
    struct Case {
        const char *name;
        std::function<void(RunTable &)> edit;
        int told;
    };
    // The result tells updateEach whether the run changed. An update of a single run has no such
    // result, so finding the run is enough to count as a change, even with an empty edit.
    const auto none = [](Running &) { return false; };
    const auto rename = [](Running &run) {
        run.displayName = "renamed";
        return true;
    };
    // The table holds two runs, and renaming both in one call still gives one signal. Early ends
    // and activities give none: the first concerns an execution without a row, the second has
    // readers of its own.
    const Case cases[] = {
        {"insert", [](RunTable &t) { t.insert(runOf("claude:cccc", 3), key("claude:cccc")); }, 1},
        {"insert in place",
         [](RunTable &t) { t.insert(runOf("claude:aaaa", 1), key("claude:aaaa")); }, 1},
        {"update", [](RunTable &t) { t.update(key("claude:aaaa"), [](Running &) {}); }, 1},
        {"update of no run", [](RunTable &t) { t.update(key("claude:none"), [](Running &) {}); },
         0},
        {"update of no execution", [](RunTable &t) { t.update(executionID(7), [](Running &) {}); },
         0},
        {"every run, none changed", [none](RunTable &t) { t.updateEach(none); }, 0},
        {"every run, two changed", [rename](RunTable &t) { t.updateEach(rename); }, 1},
        {"remove", [](RunTable &t) { t.remove(key("claude:aaaa")); }, 1},
        {"remove of no run", [](RunTable &t) { t.remove(key("claude:none")); }, 0},
        {"an early end",
         [](RunTable &t) { t.keepEarlyEnd(execution(7).ended(ExitStatus::exited(0))); }, 0},
        {"an activity",
         [](RunTable &t) {
             t.fileActivities({{executionID(1), ReportedActivity{SessionState::running(), {}}}});
         },
         0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        RunTable table;
        table.insert(runOf("claude:aaaa", 1), key("claude:aaaa"));
        table.insert(runOf("claude:bbbb", 2), key("claude:bbbb"));
        // Created after the two inserts, so their signals are not counted.
        QSignalSpy changed(&table, &RunTable::changed);
        c.edit(table);
        EXPECT_EQ(changed.count(), c.told);
    }
}

TEST(RunTable, AnEndBeforeTheRecordIsTakenOnceByItsOwnExecution) {
    RunTable table;
    // The end of execution 1 arrives while the table has no such run. It has to wait for that
    // execution: the insert of execution 2 stays live, and the insert of execution 1 comes back
    // already ended with code 3.
    table.keepEarlyEnd(execution(1).ended(ExitStatus::exited(3)));
    EXPECT_TRUE(table.insert(runOf("claude:bbbb", 2), key("claude:bbbb")).isLive())
        << "another execution's end";
    const auto recorded = table.insert(runOf("claude:aaaa", 1), key("claude:aaaa"));
    EXPECT_EQ(recorded.execution.exit(), ExitStatus::exited(3));
    EXPECT_EQ(table.find(key("claude:aaaa"))->execution.exit(), ExitStatus::exited(3));
    // Removed so that the same execution can be recorded as new. The kept end was used up by the
    // first record, so this time the run stays live.
    table.remove(key("claude:aaaa"));
    EXPECT_TRUE(table.insert(runOf("claude:aaaa", 1), key("claude:aaaa")).isLive())
        << "claimed by the first record";
}

// A reader of one run's activity hears of that run's changes only, and none tells the table's
// readers.
TEST(RunTable, AnActivityTellsOnlyTheReadersOfItsRun) {
    RunTable table;
    table.insert(runOf("claude:aaaa", 1), key("claude:aaaa"));
    table.insert(runOf("claude:bbbb", 2), key("claude:bbbb"));
    int aTold = 0, bTold = 0;
    const ReportedActivity running{SessionState::running(), {}};
    // The first function reads the activity and so becomes a reader of that run; the second is
    // called when what was read changes.
    Tracking::run([&] { table.activityOf(*table.find(key("claude:aaaa"))); }, [&] { ++aTold; });
    Tracking::run([&] { table.activityOf(*table.find(key("claude:bbbb"))); }, [&] { ++bTold; });
    // Both runs are filed in one call, but only bbbb goes from no activity to running. For aaaa
    // the value stays empty, so its reader must not be told.
    table.fileActivities({{executionID(2), running}, {executionID(1), std::nullopt}});
    // Drained before the counts are read, so that a notice still waiting in the event loop, wanted
    // or not, has been delivered.
    EventLoop::drain();
    EXPECT_EQ(aTold, 0) << "no activity before, none now";
    EXPECT_EQ(bTold, 1);
    // The run itself and the tracked read have to give the same activity.
    EXPECT_EQ(table.find(key("claude:bbbb"))->activity, running);
    EXPECT_EQ(table.activityOf(*table.find(key("claude:bbbb"))), running);
}

} // namespace
} // namespace corvane::ui::testing
