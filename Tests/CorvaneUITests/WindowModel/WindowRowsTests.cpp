/*
 * These tests cover how rows delivered by the session index reach a window: reconcile() refreshes
 * the front session and the open tabs, lists newly pinned sessions as tabs and remembers the keys
 * it has seen, while pending pins are laid over rows the index has not caught up with. Some tests
 * call reconcile() with rows of their own; others change the store and wait for the query to
 * deliver them. The open list is shared by the fixture's windows, so listing new pins is left to
 * the primary window. A restored window is used where the window must act on what is delivered.
 */
#include "Machines/PublishedMachines.h"
#include "WindowModel/SessionRows.h"
#include "WindowModel/WindowFixture.h"
#include "WindowModel/WindowTestValues.h"

#include "CorvaneUI/Browser/SessionBrowserModel.h"
#include "CorvaneUI/Browser/SessionListObservation.h"
#include "CorvaneUI/Machines/MachinesModel.h"
#include "CorvaneUI/WindowModel/TabListing.h"
#include "CorvaneUI/WindowModel/WindowContext.h"
#include "CorvaneUI/WindowModel/WindowRows.h"
#include "CorvaneUI/WindowModel/WindowTabs.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace corvane::ui {
namespace {

using testing::SessionRow;
using testing::WindowFixture;

using testing::key;

std::vector<std::string> openKeys(const OpenSessions &open) {
    std::vector<std::string> keys;
    for (const SessionSummary &session : open.sessions())
        keys.push_back(session.key().rawValue());
    return keys;
}

// A pending pin shows in place of the row's own state until the row agrees with it or its deadline
// is reached. A deadline equal to now counts as passed. An unpin works the same way: the row is
// pinned, but shows unpinned for as long as the change is pending.
TEST(WindowRows, PendingPinsOverlayRowsUntilTheIndexCatchesUpOrTheySettle) {
    WindowFixture fixture;
    auto window = fixture.makeWindow();
    WindowRows &rows = window->rows();
    Date now = fixture.clock->now();
    struct Case {
        const char *name;
        std::optional<PendingPin> pending;
        bool rowPinned;
        bool shownPinned;
        bool kept;
    };
    const Case cases[] = {
        {"nothing pending", std::nullopt, false, false, false},
        {"the index caught up", PendingPin{true, std::nullopt}, true, true, false},
        {"no deadline", PendingPin{true, std::nullopt}, false, true, true},
        {"deadline passed", PendingPin{true, now}, false, false, false},
        {"deadline ahead", PendingPin{true, now + std::chrono::seconds(2)}, false, true, true},
        {"an unpin", PendingPin{false, std::nullopt}, true, false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.pending)
            rows.setPendingPin(key("claude:a"), *c.pending);
        SessionSummary row = SessionRow{.key = "claude:a", .isPinned = c.rowPinned}.summary();
        // This call must come before the check of pendingPins(): laying the pin over a row is also
        // what drops a pin that has settled or run out.
        EXPECT_EQ(rows.overlayPendingPin(row).isPinned(), c.shownPinned);
        EXPECT_EQ(rows.pendingPins().contains(key("claude:a")), c.kept);
        // The cases share one window, so a pin that this case left pending would otherwise be laid
        // over the next case's row.
        rows.setPendingPin(key("claude:a"), {});
        rows.overlayPendingPin(SessionRow{.key = "claude:a"}.summary()); // clears it
    }
}

// Tabs are common to the windows, so if each window listed new pins they would compete over the
// same list. The second window also records no keys as seen.
TEST(WindowRows, OnlyThePrimaryWindowListsNewlyPinnedRows) {
    WindowFixture fixture;
    fixture.addSession("claude:a", "2024-03-01 10:00:00.000");
    auto primary = fixture.restoredWindow();
    // Opened for no session, so that its own open lists nothing.
    auto second = fixture.restoredWindow(WindowID{Uuid::random(), std::nullopt});
    second->rows().reconcile({SessionRow{.key = "claude:p", .isPinned = true}.summary()});
    EXPECT_TRUE(fixture.openSessions.sessions().empty());
    EXPECT_FALSE(second->rows().rowKeysSeen());

    fixture.store.setPinned(true, key("claude:a")); // the query delivers the pinned row
    // The row arrives from the query on a later turn, so the test waits for the tab to appear.
    ASSERT_TRUE(fixture.waitFor([&] { return !fixture.openSessions.sessions().empty(); }));
    EXPECT_EQ(openKeys(fixture.openSessions), std::vector<std::string>{"claude:a"});
    ASSERT_TRUE(primary->rows().rowKeysSeen());
    EXPECT_EQ(primary->rows().rowKeysSeen()->keys(), WindowRows::KeySet{key("claude:a")});

    // Already open: not listed twice; archived or a machine's rows: not listed.
    primary->rows().reconcile(
        {SessionRow{.key = "claude:a", .isPinned = true}.summary(),
         SessionRow{.key = "claude:b", .isPinned = true, .isArchived = true}.summary(),
         SessionRow{.key = "claude:c@abcdef123456", .isPinned = true}.summary()});
    EXPECT_EQ(openKeys(fixture.openSessions), std::vector<std::string>{"claude:a"});
}

// A session of another computer pinned where this window does not see it (in another window,
// say) reaches the window through the index: it gets its tab once the window shows its computer,
// with the first delivery after; until then it gets none.
TEST(WindowRows, APinnedSessionOfAnotherComputerGetsItsTabOnceTheComputerShows) {
    WindowFixture fixture;
    testing::PublishedMachines port;
    MachinesModel machines{port, fixture.background};
    machines.start();
    // Nothing may be published until the port holds a feed. The port's lock is taken because the
    // feeds are shared with the model's work in the background.
    ASSERT_TRUE(fixture.waitFor([&] {
        std::lock_guard guard(port.lock);
        return !port.feeds.empty();
    }));
    const Machine studio("studio-identity", "Studio", "me@studio", "pc", true, {}, Date{});
    const std::string remote = "claude:r@" + studio.id().rawValue();
    fixture.addSession(remote, "2024-03-01 10:00:00.000");
    fixture.addSession("claude:a", "2024-03-01 09:00:00.000");
    WindowContext context = fixture.context();
    context.machines = &machines;
    // The context carries machines, so the window is made here without the fixture's help, and its
    // peers, start and restoring have to be seen to as well.
    auto window = std::make_unique<AppModel>(WindowID::primary(), context);
    window->setWindows(&fixture.peers);
    window->start();
    ASSERT_TRUE(fixture.waitFor([&] { return window->saving().hasRestored(); }));
    const auto listsPinned = [&](const std::string &k) {
        for (const SessionSummary &row : window->browser().rows())
            if (row.key() == key(k))
                return row.isPinned();
        return false;
    };

    fixture.store.setPinned(true, key(remote));
    // Waiting until the browser lists the row as pinned shows that the delivery has arrived.
    // Without that, the empty open list below could just mean that nothing had come yet.
    ASSERT_TRUE(fixture.waitFor([&] { return listsPinned(remote); }));
    EXPECT_TRUE(fixture.openSessions.sessions().empty()) << "its computer is not shown";

    port.publish(
        {core::MachineStatus{studio, core::MachineState::connected(), std::nullopt, {}, {}, true}});
    ASSERT_TRUE(fixture.waitFor([&] { return machines.shows(studio.id()); }));
    // The computer showing does not by itself bring the tab. Pinning a second session causes
    // another delivery, and both pinned sessions get their tabs with it.
    fixture.store.setPinned(true, key("claude:a")); // the next delivery
    ASSERT_TRUE(fixture.waitFor([&] { return listsPinned("claude:a"); }));
    EXPECT_TRUE(fixture.openSessions.contains(key(remote)))
        << ::testing::PrintToString(openKeys(fixture.openSessions));
    EXPECT_TRUE(fixture.openSessions.contains(key("claude:a")));

    // The window goes first, because its context points at machines.
    window.reset();
    machines.stop();
}

// The keys seen are kept while a delivery lists the same sessions in any order, and follow every
// delivery that lists others, also one of the same length or one that names a key twice.
TEST(WindowRows, TheKeysSeenFollowEveryDeliveryThatListsOtherSessions) {
    WindowFixture fixture;
    auto primary = fixture.restoredWindow();
    QSignalSpy changed(&primary->rows(), &WindowRows::rowKeysSeenChanged);
    struct Step {
        std::vector<const char *> delivered;
        std::vector<const char *> seen;
        bool changes;
    };
    // Each step starts from the keys the step before left. {a, b} to {b, a} is the same set and
    // gives no signal; {a, c} has the same length but another key and gives one. {a, a} comes down
    // to {a}, so it is a change from {a, c}, and the single a after it is not. An empty delivery
    // is a change too, and leaves an empty set, not an unset one.
    const Step steps[] = {
        {{"claude:a", "claude:b"}, {"claude:a", "claude:b"}, true},
        {{"claude:b", "claude:a"}, {"claude:a", "claude:b"}, false},
        {{"claude:a", "claude:c"}, {"claude:a", "claude:c"}, true},
        {{"claude:a", "claude:a"}, {"claude:a"}, true},
        {{"claude:a"}, {"claude:a"}, false},
        {{}, {}, true},
    };
    for (const Step &step : steps) {
        std::vector<SessionSummary> rows;
        for (const char *delivered : step.delivered)
            rows.push_back(SessionRow{.key = delivered}.summary());
        // The spy is emptied for each step, so the count is that of one reconcile() call.
        changed.clear();
        primary->rows().reconcile(rows);
        WindowRows::KeySet seen;
        for (const char *text : step.seen)
            seen.insert(key(text));
        ASSERT_TRUE(primary->rows().rowKeysSeen());
        EXPECT_EQ(primary->rows().rowKeysSeen()->keys(), seen) << step.delivered.size();
        EXPECT_EQ(changed.count(), step.changes ? 1 : 0) << step.delivered.size();
    }
}

TEST(WindowRows, RefreshesTheFrontAndTheTabsInEveryWindow) {
    WindowFixture fixture;
    fixture.openSessions.list({SessionRow{.key = "claude:a", .name = "Old"}.summary()});
    auto window = fixture.makeWindow(WindowID::openingFor(key("claude:a")));
    window->tabs().setOpenSession(SessionRow{.key = "claude:a", .name = "Old"}.summary());
    window->rows().reconcile({SessionRow{.key = "claude:a", .name = "New"}.summary()});
    // The front session and the open list hold summaries of their own, so the new name has to
    // reach both.
    EXPECT_EQ(window->tabs().openSession()->displayName(), "New");
    EXPECT_EQ(fixture.openSessions.sessions().front().displayName(), "New");
}

// Tabs find their rows through the index that came with the rows: after rows moved, arrived,
// left or kept their keys, each tab holds its own (last) row; an index that came with other
// rows is not taken for these.
TEST(WindowRows, TabsFollowTheirOwnRowsThroughTheIndexHandedOver) {
    WindowFixture fixture;
    fixture.openSessions.list({SessionRow{.key = "claude:a", .name = "a0"}.summary(),
                               SessionRow{.key = "claude:b", .name = "b0"}.summary()});
    auto window = fixture.restoredWindow();
    struct Step {
        std::vector<std::pair<const char *, const char *>> delivered; // key, name
        std::vector<std::string> tabs;
    };
    // A tab whose row is not delivered keeps what it had: when b3 comes alone, the first tab stays
    // a2. When claude:a is delivered twice, as old and then a4, the later row wins. The tabs stay
    // in the order a, b however the rows are ordered.
    const Step steps[] = {
        {{{"claude:a", "a1"}, {"claude:b", "b1"}}, {"a1", "b1"}},
        {{{"claude:x", "x"}, {"claude:b", "b2"}, {"claude:a", "a2"}}, {"a2", "b2"}},
        {{{"claude:b", "b3"}}, {"a2", "b3"}},
        {{{"claude:b", "b3"}}, {"a2", "b3"}},
        {{{"claude:a", "old"}, {"claude:b", "b4"}, {"claude:a", "a4"}}, {"a4", "b4"}},
        {{{"claude:b", "b5"}, {"claude:a", "a5"}}, {"a5", "b5"}},
    };
    GroupedSessionList shown = GroupedSessionList::empty();
    // The second round hands over the index of the list before. In its second step that index puts
    // claude:a at 0, where claude:x now stands, yet the tab must still become a2, so the index has
    // to be recognised as belonging to other rows.
    for (const bool staleIndex : {false, true}) {
        for (const Step &step : steps) {
            std::vector<SessionSummary> rows;
            for (const auto &[k, name] : step.delivered)
                rows.push_back(SessionRow{.key = k, .name = name}.summary());
            const GroupedSessionList list = GroupedSessionList::next(shown, rows);
            window->rows().reconcile(*list.rows, staleIndex ? shown.index : list.index);
            std::vector<std::string> names;
            for (const SessionSummary &tab : fixture.openSessions.sessions())
                names.push_back(tab.displayName());
            EXPECT_EQ(names, step.tabs) << staleIndex << " " << step.delivered.size();
            // Moved on only after reconcile(), since the stale round needs the index of the
            // previous step there.
            shown = list;
        }
    }
}

TEST(WindowRows, ReplacingATabKeepsItsPlaceAndFollowsTheFront) {
    WindowFixture fixture;
    fixture.openSessions.list(
        {SessionRow{.key = "claude:x"}.summary(),
         SessionRow{.key = "launch:0a1b2c3d-0000-4000-8000-00000000abcd"}.summary(),
         SessionRow{.key = "claude:y"}.summary()});
    auto window = fixture.restoredWindow();
    SessionKey launch = key("launch:0a1b2c3d-0000-4000-8000-00000000abcd");
    window->tabs().setOpenSession(fixture.openSessions.sessions()[1]);
    // The launch is first in the order of use, so the check below shows its key being taken out
    // and not passed on to claude:b.
    window->tabs().setUseOrder({launch, key("claude:x")});

    // claude:gone has no tab and is passed over. The launch is the second of three tabs, so
    // claude:b takes that place, and it also becomes the front because the launch was in front.
    window->rows().replaceTab({key("claude:gone"), launch},
                              SessionRow{.key = "claude:b"}.summary());
    EXPECT_EQ(openKeys(fixture.openSessions),
              (std::vector<std::string>{"claude:x", "claude:b", "claude:y"}));
    EXPECT_EQ(window->tabs().openSession()->key(), key("claude:b"));
    EXPECT_EQ(window->tabs().useOrder(), std::vector<SessionKey>{key("claude:x")});

    // None of the keys given has a tab, so there is no place to take: claude:c is not added at the
    // end and the three tabs remain.
    window->rows().replaceTab({key("claude:nowhere")}, SessionRow{.key = "claude:c"}.summary());
    EXPECT_EQ(fixture.openSessions.sessions().size(), 3u);
}

// With no runner to ask, nothing shows that a session may not be listed, nor that a lost process
// has come back or ended, so the mark on claude:a must outlast settleLostMarks().
TEST(WindowRows, WithoutARunnerEverySessionIsListableAndNoMarkSettles) {
    WindowFixture fixture;
    fixture.openSessions.list({SessionRow{.key = "claude:a"}.summary()});
    fixture.openSessions.markProcessLost({{key("claude:a"), OpenSessions::LostProcess{}}});
    auto window = fixture.restoredWindow();
    EXPECT_TRUE(TabListing::isListable(&fixture.openSessions, nullptr, nullptr,
                                       SessionRow{.key = "claude:z"}.summary()));
    window->rows().settleLostMarks();
    EXPECT_TRUE(fixture.openSessions.lostMark(key("claude:a")));
}

TEST(WindowRows, AWindowClosedWhileItsRowsArriveIsLeftAlone) {
    WindowFixture fixture;
    fixture.addSession("claude:a", "2024-03-01 10:00:00.000", std::nullopt, true);
    auto window = fixture.makeWindow();
    // The window is started but not waited for, so it is destroyed while its first rows may still
    // be on their way. settle() then lets them arrive with no window to receive them.
    window->start();
    window.reset();
    fixture.settle();
    EXPECT_TRUE(fixture.openSessions.sessions().empty());
    // A window made afterwards still lists it.
    auto next = fixture.restoredWindow();
    ASSERT_TRUE(fixture.waitFor([&] { return !fixture.openSessions.sessions().empty(); }));
}

} // namespace
} // namespace corvane::ui
