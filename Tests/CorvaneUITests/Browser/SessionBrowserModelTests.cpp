#include "Browser/FakeSessionStore.h"
#include "Browser/SummaryFixture.h"

#include "CorvaneUI/Browser/SessionBrowserModel.h"
#include "CorvaneUI/Kit/EventLoop.h"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace corvane::ui {
namespace {

using testing::FakeSessionStore;
using testing::folder;
using testing::summary;
using testing::SummarySpec;

SessionFilter listFilter(std::optional<int> limit = std::nullopt) {
    return SessionFilter({}, std::nullopt, std::nullopt, false, false, false, false, false,
                         SessionFilter::Sort::lastActivity, true, limit);
}

std::vector<SessionSummary> rows(std::initializer_list<const char *> keys) {
    std::vector<SessionSummary> list;
    for (const char *k : keys)
        list.push_back(summary(SummarySpec(k).in(folder("/p"))));
    return list;
}

class SessionBrowserModelTest : public ::testing::Test {
protected:
    // The closed list reaches the model's reading task on the next turn, while the store lives.
    ~SessionBrowserModelTest() override { EventLoop::drain(); }

    // The observation's own thread hands each list over: wait for it to arrive.
    static void settle(const std::function<bool()> &arrived) {
        ASSERT_TRUE(QTest::qWaitFor(arrived, 10000));
        EventLoop::drain();
    }

    void subscribed(std::size_t count) {
        settle([&] { return store.observations().size() == count; });
    }

    void deliver(core::SessionListResult result) {
        auto observations = store.observations();
        ASSERT_FALSE(observations.empty());
        observations.back().feed.yield(std::move(result));
    }

    FakeSessionStore store;
};

TEST_F(SessionBrowserModelTest, AppliesEveryListWithItsGroups) {
    SessionBrowserModel model(store, listFilter(), false);
    std::vector<std::vector<SessionSummary>> told;
    model.onRows = [&](const std::vector<SessionSummary> &list) {
        EXPECT_EQ(model.rows(), list); // already applied when told
        EXPECT_EQ(model.groups(), ProjectGroup::group(list));
        told.push_back(list);
    };
    model.start();
    model.start(); // one query only
    subscribed(1);
    EXPECT_EQ(store.observations().front().filter, listFilter());

    QSignalSpy rowsSpy(&model, &SessionBrowserModel::rowsChanged);
    QSignalSpy groupsSpy(&model, &SessionBrowserModel::groupsChanged);
    deliver(rows({"claude:a", "claude:b"}));
    settle([&] { return told.size() == 1; });
    EXPECT_EQ(rowsSpy.count(), 1);
    EXPECT_EQ(groupsSpy.count(), 1);
    ASSERT_EQ(model.groups().size(), 1u);
    EXPECT_EQ(model.groups()[0].sessions.size(), 2u);

    // An equal list tells onRows but no observer.
    deliver(rows({"claude:a", "claude:b"}));
    settle([&] { return told.size() == 2; });
    EXPECT_EQ(rowsSpy.count(), 1);
    EXPECT_EQ(groupsSpy.count(), 1);
    EXPECT_FALSE(model.status(testing::key("claude:a")));
    EXPECT_EQ(store.observations().size(), 1u);
}

TEST_F(SessionBrowserModelTest, ASeededListShowsAtStartUntilTheQueryTellsOtherwise) {
    const auto seeded = [](std::initializer_list<const char *> keys) {
        return GroupedSessionList::next(GroupedSessionList::empty(), rows(keys));
    };
    // Read for another filter, or given to a model already running: never shown.
    for (bool running : {false, true}) {
        SessionBrowserModel model(store, listFilter(), false);
        if (running)
            model.start();
        model.seed(running ? listFilter() : listFilter(5), seeded({"claude:a"}));
        model.start();
        EXPECT_TRUE(model.rows().empty()) << running;
        model.stop();
    }

    SessionBrowserModel model(store, listFilter(), false);
    int told = 0;
    model.onRows = [&](const std::vector<SessionSummary> &) { ++told; };
    model.seed(listFilter(), seeded({"claude:a", "claude:b"}));
    QSignalSpy rowsSpy(&model, &SessionBrowserModel::rowsChanged);
    model.start();
    EXPECT_EQ(told, 1);
    ASSERT_EQ(model.rows().size(), 2u);
    EXPECT_EQ(model.groups().size(), 1u);
    subscribed(3);

    // The query's first list, unchanged since the seed, changes nothing a view follows.
    deliver(rows({"claude:a", "claude:b"}));
    settle([&] { return told == 2; });
    EXPECT_EQ(rowsSpy.count(), 1);
    // Changed since: it replaces the seed.
    deliver(rows({"claude:c", "claude:a", "claude:b"}));
    settle([&] { return told == 3; });
    EXPECT_EQ(model.rows().front().key(), testing::key("claude:c"));
}

TEST_F(SessionBrowserModelTest, AFailureKeepsTheRowsAndAStartSubscribesAgain) {
    SessionBrowserModel model(store, listFilter(), false);
    int told = 0;
    model.onRows = [&](const std::vector<SessionSummary> &) { ++told; };
    model.start();
    subscribed(1);
    deliver(rows({"claude:a"}));
    settle([&] { return told == 1; });

    auto feed = store.observations().back().feed;
    feed.yield(CorvaneError::databaseUnavailable("disk I/O error"));
    feed.finish();
    settle([&] { return !model.isRunning(); });
    EXPECT_EQ(model.failure(), CorvaneError::databaseUnavailable("disk I/O error"));
    EXPECT_EQ(model.rows().size(), 1u);
    EXPECT_EQ(model.groups().size(), 1u);
    EXPECT_EQ(told, 1);

    model.start();
    subscribed(2);
    deliver(rows({"claude:b"}));
    settle([&] { return told == 2; });
    EXPECT_FALSE(model.failure());
    EXPECT_EQ(model.rows().front().key(), testing::key("claude:b"));
}

TEST_F(SessionBrowserModelTest, FilterChangesRestartTheQuery) {
    SessionBrowserModel model(store, listFilter(), false);
    int filterChanges = 0;
    model.onFilterChange = [&] {
        EXPECT_TRUE(model.isRunning()); // told after the new query started
        ++filterChanges;
    };
    model.setFilter(listFilter());
    EXPECT_FALSE(model.isRunning());
    EXPECT_EQ(filterChanges, 0);

    model.setFilter(listFilter(1)); // a stopped model starts
    EXPECT_EQ(filterChanges, 1);
    subscribed(1);
    EXPECT_EQ(store.observations().back().filter, listFilter(1));

    model.setFilter(listFilter(2));
    subscribed(2);
    EXPECT_EQ(filterChanges, 2);
    EXPECT_TRUE(store.observations().front().feed.isCancelled());
    EXPECT_FALSE(store.observations().back().feed.isCancelled());
}

TEST_F(SessionBrowserModelTest, StoppingOrReleasingEndsTheStoresObservation) {
    {
        SessionBrowserModel model(store, listFilter(), false);
        model.stop(); // idle: nothing
        model.start();
        subscribed(1);
        int told = 0;
        model.onRows = [&](const std::vector<SessionSummary> &) { ++told; };
        model.stop();
        EXPECT_TRUE(store.observations().back().feed.isCancelled());
        deliver(rows({"claude:late"}));
        EventLoop::drain();
        EXPECT_EQ(told, 0);
        EXPECT_TRUE(model.rows().empty());

        model.start();
        subscribed(2);
    }
    EXPECT_TRUE(store.observations().back().feed.isCancelled());
    EventLoop::drain();
}

// The index made with each list off the main thread is what the window finds its tabs' rows by:
// through moves, additions, removals, renames and repeated keys every key must lead to its own
// (last) row, and the key-set number must change exactly when other sessions are listed.
TEST(GroupedSessionList, EachListsIndexLeadsEveryKeyToItsLastRow) {
    struct Step {
        std::vector<std::pair<const char *, const char *>> rows; // key, name
        bool sameKeys;                                           // as the list before
        bool addsKeys;
    };
    const Step steps[] = {
        {{{"claude:a", "A"}, {"claude:b", "B"}, {"claude:c", "C"}}, false, true},
        // renamed in place
        {{{"claude:a", "A"}, {"claude:b", "B2"}, {"claude:c", "C"}}, true, false},
        // moved
        {{{"claude:c", "C"}, {"claude:a", "A"}, {"claude:b", "B2"}}, true, false},
        // added between
        {{{"claude:c", "C"}, {"claude:d", "D"}, {"claude:a", "A"}, {"claude:b", "B2"}},
         false,
         true},
        // removed, same length as a list of other keys would be
        {{{"claude:d", "D"}, {"claude:b", "B2"}}, false, false},
        // a key twice: its last row counts; the same keys still
        {{{"claude:b", "first"}, {"claude:d", "D"}, {"claude:b", "last"}}, true, false},
        // one replaced by another at the same place
        {{{"claude:b", "last"}, {"claude:e", "E"}}, false, true},
        {{}, false, false},
    };
    GroupedSessionList shown = GroupedSessionList::empty();
    for (const Step &step : steps) {
        std::vector<SessionSummary> delivered;
        for (const auto &[k, name] : step.rows)
            delivered.push_back(summary(SummarySpec(k).named(name).in(folder("/p"))));
        const GroupedSessionList list = GroupedSessionList::next(shown, delivered);
        const std::string at = step.rows.empty() ? "empty" : step.rows.back().second;
        ASSERT_TRUE(list.hasIndex()) << at;
        const SessionRowIndex &index = *list.index;
        for (std::size_t row = 0; row < delivered.size(); ++row) {
            const SessionKey &k = delivered[row].key();
            std::size_t last = row;
            for (std::size_t later = row; later < delivered.size(); ++later)
                if (delivered[later].key() == k)
                    last = later;
            ASSERT_EQ(index.find(k), last) << at << " " << k.rawValue();
            EXPECT_EQ(list.rows->at(last).displayName(), delivered[last].displayName()) << at;
        }
        for (const char *gone : {"claude:a", "claude:c", "claude:zz"})
            if (std::none_of(delivered.begin(), delivered.end(), [&](const SessionSummary &row) {
                    return row.key() == testing::key(gone);
                })) {
                EXPECT_FALSE(index.contains(testing::key(gone))) << at << " " << gone;
            }
        EXPECT_EQ(index.keySet() == shown.index->keySet(), step.sameKeys) << at;
        EXPECT_EQ(index.keySetBefore(), shown.index->keySet()) << at;
        EXPECT_EQ(index.addsKeys(), step.addsKeys) << at;
        EXPECT_EQ(index.compare(*shown.index).sameKeys, step.sameKeys) << at;
        EXPECT_EQ(index.compare(*shown.index).addsKeys, step.addsKeys) << at;
        shown = list;
    }
}

// A list made elsewhere than on the observation's thread gets its index when shown, and an
// index that came with other rows is not taken for these.
TEST(GroupedSessionList, AShownListAlwaysHasTheIndexOfItsOwnRows) {
    FakeSessionStore store;
    SessionBrowserModel model(store, listFilter(), false);
    const auto first = std::make_shared<const std::vector<SessionSummary>>(rows({"claude:a"}));
    const auto second =
        std::make_shared<const std::vector<SessionSummary>>(rows({"claude:b", "claude:a"}));
    model.apply({first, std::make_shared<const std::vector<ProjectGroup>>()});
    ASSERT_TRUE(model.rowIndex());
    EXPECT_EQ(&model.rowIndex()->rows(), &model.rows());
    const auto stale = model.rowIndex();
    model.apply({second, std::make_shared<const std::vector<ProjectGroup>>(), stale});
    EXPECT_EQ(&model.rowIndex()->rows(), &model.rows());
    EXPECT_EQ(model.rowIndex()->find(testing::key("claude:a")), 1U);
}

} // namespace
} // namespace corvane::ui
