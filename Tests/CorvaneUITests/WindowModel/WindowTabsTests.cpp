/*
 * Checks which session a window has at its front, how its use order is kept, and how tabs and
 * front come back when a window starts. The list of open sessions belongs to the fixture and is
 * shared by its windows, while front, selection and use order are each window's own. Some tests
 * set the tabs of a window directly; the restore tests put rows and saved state into the fixture
 * first, because the start is what reads them.
 */
#include "WindowModel/SessionRows.h"
#include "WindowModel/WindowFixture.h"
#include "WindowModel/WindowTestValues.h"

#include "CorvaneUI/WindowModel/TabOpening.h"
#include "CorvaneUI/WindowModel/TabRestore.h"
#include "CorvaneUI/WindowModel/WindowLayout.h"
#include "CorvaneUI/WindowModel/WindowTabs.h"

#include <gtest/gtest.h>

namespace corvane::ui {
namespace {

using testing::keysOf;
using testing::SessionRow;
using testing::WindowFixture;

using testing::key;
using testing::texts;

// Windows that point at each other through the registry stand-in.
struct Peers : testing::FakePeers {
    // Not owned, and filled only after the windows exist. The tests declare the registry before
    // the windows, so it is still there while they are destroyed.
    std::vector<AppModel *> windows;
    // Asks the windows for their present front instead of keeping a record, so it cannot fall
    // behind a change. The first window that holds the key wins; null means that none does.
    AppModel *modelShowing(const SessionKey &k) const override {
        for (AppModel *window : windows)
            if (window->tabs().holds(k))
                return window;
        return nullptr;
    }
};

TEST(WindowTabs, KnowsWhichWindowHoldsASession) {
    WindowFixture fixture;
    Peers peers;
    auto first = fixture.makeWindow();
    auto second = fixture.makeWindow(WindowID::openingFor(key("claude:b")));
    first->setWindows(&peers);
    second->setWindows(&peers);
    peers.windows = {first.get(), second.get()};
    fixture.openSessions.list(
        {SessionRow{.key = "claude:a"}.summary(), SessionRow{.key = "claude:b"}.summary()});

    first->tabs().setOpenSession(SessionRow{.key = "claude:a"}.summary());
    EXPECT_TRUE(first->tabs().holds(key("claude:a")));
    // "Elsewhere" is seen from the window that asks: the same front is held elsewhere for the
    // second window but not for the first, which holds it itself.
    EXPECT_FALSE(first->tabs().isHeldElsewhere(key("claude:a")));
    EXPECT_TRUE(second->tabs().isHeldElsewhere(key("claude:a")));
    EXPECT_FALSE(second->tabs().isHeldElsewhere(key("claude:b"))); // open, but nobody's front

    EXPECT_FALSE(first->opening().claimedElsewhere(key("claude:a")));
    // A claim leaves more than an answer. The asking window now names the holder as the window to
    // raise and does not take the session as its own front.
    EXPECT_TRUE(second->opening().claimedElsewhere(key("claude:a")));
    EXPECT_EQ(second->tabs().windowToRaise(), first->windowID());
    EXPECT_FALSE(second->tabs().openSession());    // its own front stays
    EXPECT_FALSE(first->tabs().terminalToFocus()); // no runner: nothing takes the keyboard

    // Same id, but a different second field. The request is cleared only by the full identity of
    // the window that was asked for, so this one leaves it standing.
    second->tabs().windowRaised(WindowID{first->windowID().id, "claude:other"});
    EXPECT_TRUE(second->tabs().windowToRaise());
    second->tabs().windowRaised(first->windowID());
    EXPECT_FALSE(second->tabs().windowToRaise());

    // Changing the front moves the record of which window shows what.
    first->tabs().setOpenSession(SessionRow{.key = "claude:b"}.summary());
    // The old entry has to go as well as the new one come: otherwise claude:a would still lead to
    // a window that now shows claude:b.
    EXPECT_FALSE(fixture.openSessions.windowShowing(key("claude:a")));
    EXPECT_EQ(fixture.openSessions.windowShowing(key("claude:b")), first->windowID());
}

TEST(WindowTabs, MostRecentlyUsedSkipsAvoidedHeldAndClosedSessions) {
    WindowFixture fixture;
    auto window = fixture.makeWindow();
    auto other = fixture.makeWindow(WindowID::openingFor(key("claude:y")));
    fixture.openSessions.list({SessionRow{.key = "claude:x"}.summary(),
                               SessionRow{.key = "claude:y"}.summary(),
                               SessionRow{.key = "claude:w"}.summary()});
    other->tabs().setOpenSession(SessionRow{.key = "claude:y"}.summary());
    window->tabs().setUseOrder({key("claude:x"), key("claude:y"), key("claude:z")});
    // Nothing is left to offer: claude:x is avoided, claude:y is the other window's front,
    // claude:z is not open, and claude:w is open but not in the use order. Without the avoidance
    // claude:x is the answer.
    EXPECT_FALSE(window->tabs().mostRecentlyUsed({key("claude:x")}));
    EXPECT_EQ(window->tabs().mostRecentlyUsed({})->key(), key("claude:x"));
    // A use puts the key at the head, even one that was not in the order before. claude:z keeps
    // its place although it is not open: closed sessions are skipped when choosing, not removed.
    window->tabs().noteUse(key("claude:w"));
    EXPECT_EQ(texts(window->tabs().useOrder()),
              (std::vector<std::string>{"claude:w", "claude:x", "claude:y", "claude:z"}));
}

TEST(WindowTabs, FindsTheOpenEntryThatStandsForAListedSession) {
    WindowFixture fixture;
    auto window = fixture.makeWindow();
    SessionRow open{.key = "claude:a"};
    fixture.openSessions.list({open.summary()});
    // The summary asked with is built afresh, so the entry is found by what it says and not by
    // being the same object.
    EXPECT_EQ(window->tabs().listedEntry(SessionRow{.key = "claude:a"}.summary())->key(),
              key("claude:a"));
    EXPECT_FALSE(window->tabs().listedEntry(SessionRow{.key = "claude:b"}.summary()));
}

TEST(TabRestore, ProvisionalSummariesOfRuns) {
    auto run = [](const std::string &k, ProviderID provider, const std::string &name) {
        // Only key, provider and name vary. The folder and the date are fixed, because the checks
        // below expect to find them in the summary.
        Execution execution(ExecutionID(), provider, "/work/app",
                            date::fromSecondsSinceReferenceDate(100), ExecutionOrigin::corvane,
                            std::nullopt, std::nullopt, ExecutionHost::tmux("s", "t"),
                            ExecutionRole::agent, std::nullopt, std::nullopt, true);
        return RunTable::Running{key(k), execution, std::nullopt, name, std::nullopt, std::nullopt,
                                 {},     false,     {},           {},   std::nullopt};
    };
    struct Case {
        RunTable::Running run;
        std::string name;
    };
    // The made-up text depends on provider and key: claude:a gives "New Claude Code session",
    // while a key beginning with "launch:" gives "Codex · starting". A given name such as "Named"
    // is shown as it stands.
    const Case cases[] = {
        {run("claude:a", ProviderID::claudeCode, ""), "New Claude Code session"},
        {run("codex:b", ProviderID::codex, ""), "New Codex session"},
        {run("launch:0a1b2c3d-0000-4000-8000-00000000abcd", ProviderID::codex, ""),
         "Codex · starting"},
        {run("claude:a", ProviderID::claudeCode, "Named"), "Named"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SessionSummary summary = TabRestore::summaryOf(c.run);
        EXPECT_EQ(summary.displayName(), c.name);
        // This holds for the named run too, so the source does not tell a given name from a
        // made-up one.
        EXPECT_EQ(summary.displayNameSource(), SessionSummary::DisplayNameSource::projectAndDate);
        EXPECT_EQ(summary.project()->path, "/work/app");
        // The date given to the execution stands in as the last activity.
        EXPECT_EQ(summary.lastActivityAt(), date::fromSecondsSinceReferenceDate(100));
    }
}

TEST(TabRestore, KeepsTheFirstOfTwoUnendedEntriesForATab) {
    ExecutionID first;
    ExecutionID second;
    // The first entry for claude:a takes the place and the second is ignored. The entry without an
    // execution still gets its row: at() would throw if claude:b were absent.
    auto table = TabRestore::unendedTable(std::vector<WindowState::Unended>{
        {"claude:a", first}, {"claude:a", second}, {"claude:b", std::nullopt}});
    EXPECT_EQ(table.at("claude:a").execution, first);
    EXPECT_FALSE(table.at("claude:b").execution);
}

TEST(WindowTabsRestore, PinnedSessionsBecomeTabsAtTheirSavedPlace) {
    WindowFixture fixture;
    fixture.addSession("claude:old", "2024-03-01 10:00:00.000", std::nullopt, true);
    fixture.addSession("claude:new", "2024-03-02 10:00:00.000", std::nullopt, true);
    fixture.addSession("claude:mid", "2024-03-01 12:00:00.000", std::nullopt, true);
    fixture.addSession("claude:plain", "2024-03-03 10:00:00.000");
    fixture.addSession("claude:thread", "2024-03-04 10:00:00.000", "conversation-1", true);
    fixture.addSession("claude:earlier", "2024-03-01 09:00:00.000", "conversation-1");
    // Six saved entries yield two places. The repeated claude:mid counts once, claude:plain is not
    // pinned, claude:gone is not in the store, and "not a key" is no session key. claude:earlier
    // shares conversation-1 with the pinned claude:thread and passes its place on to it.
    fixture.putSaved("window", R"({"recent":["claude:mid","claude:mid","claude:plain",
        "claude:gone","not a key","claude:earlier"],"sidebarVisible":true,
        "openSession":"claude:mid"})");
    auto window = fixture.restoredWindow();
    // Without a runner a saved tab that is not pinned is dropped; pinned rows stay, the saved one
    // at its place, the one of the same conversation at the place of its earlier segment, the
    // others after them newest first.
    EXPECT_EQ(
        keysOf(fixture.openSessions.sessions()),
        (std::vector<std::string>{"claude:mid", "claude:thread", "claude:new", "claude:old"}));
    // The tab dropped for want of a runner is not reported as one that lost its process.
    EXPECT_TRUE(fixture.openSessions.lostProcess().empty());
    EXPECT_EQ(window->tabs().openSession()->key(), key("claude:mid"));
    EXPECT_EQ(window->tabs().listSelection(), WindowTabs::KeySet{key("claude:mid")});
    EXPECT_EQ(fixture.openSessions.windowShowing(key("claude:mid")), WindowID::primary());
    // The use order is rebuilt along with the tabs, so the unpinned and unknown keys that were
    // saved are gone from it too.
    EXPECT_EQ(
        texts(window->tabs().useOrder()),
        (std::vector<std::string>{"claude:mid", "claude:thread", "claude:new", "claude:old"}));
}

// Pinned sessions read ahead at start stand for the store's answer: the restore asks no more.
TEST(WindowTabsRestore, PinnedSessionsReadAheadStandForTheStoresAnswer) {
    WindowFixture fixture;
    fixture.addSession("claude:ahead", "2024-03-02 10:00:00.000");
    auto window = fixture.makeWindow();
    // Pinned when it was read ahead, not any more in the store.
    window->seedPinnedTabs({SessionRow{.key = "claude:ahead", .isPinned = true}.summary()});
    window->start();
    fixture.settle();
    EXPECT_EQ(keysOf(fixture.openSessions.sessions()), std::vector<std::string>{"claude:ahead"});

    auto second = fixture.restoredWindow(WindowID::openingFor(key("claude:x")));
    // The list is shared between the windows: the one entry is still the first window's tab, and
    // the second has added none.
    EXPECT_EQ(keysOf(fixture.openSessions.sessions()), std::vector<std::string>{"claude:ahead"})
        << "a window without a seed asks the store, which has nothing pinned";
}

TEST(WindowTabsRestore, ExtendsTheUseOrderWithTheOpenTabs) {
    WindowFixture fixture;
    fixture.openSessions.list({SessionRow{.key = "claude:a"}.summary(),
                               SessionRow{.key = "claude:b"}.summary(),
                               SessionRow{.key = "claude:c"}.summary()});
    auto window = fixture.makeWindow();
    // Set before the start, so the restore finds an order that lacks two open tabs. claude:b keeps
    // its lead, and claude:a and claude:c follow in the order of the list.
    window->tabs().setUseOrder({key("claude:b")});
    window->start();
    fixture.settle();
    EXPECT_EQ(texts(window->tabs().useOrder()),
              (std::vector<std::string>{"claude:b", "claude:a", "claude:c"}));
}

TEST(WindowTabsRestore, BringsTheSavedFrontBackUnlessAnotherWindowShowsIt) {
    WindowFixture fixture;
    fixture.addSession("claude:a", "2024-03-01 10:00:00.000");
    WindowID second = WindowID::openingFor(key("claude:x"));
    // The state is saved under a key made from the window's identity, so only a window with this
    // same identity finds it.
    fixture.putSaved(WindowState::stateKey(second),
                     R"({"recent":[],"sidebarVisible":true,"openSession":"claude:a"})");
    auto window = fixture.restoredWindow(second);
    ASSERT_TRUE(window->tabs().openSession()); // the index knows it
    EXPECT_EQ(window->tabs().openSession()->key(), key("claude:a"));

    // The same saved state in a fresh fixture, with one difference: the primary window already
    // shows claude:a. The restored window then stays without a front, so that the session is not
    // shown twice.
    WindowFixture held;
    held.addSession("claude:a", "2024-03-01 10:00:00.000");
    auto primary = held.makeWindow();
    primary->tabs().setOpenSession(SessionRow{.key = "claude:a"}.summary());
    held.putSaved(WindowState::stateKey(second),
                  R"({"recent":[],"sidebarVisible":true,"openSession":"claude:a"})");
    auto other = held.restoredWindow(second);
    EXPECT_FALSE(other->tabs().openSession());
}

TEST(WindowTabsRestore, KeepsAFrontTheUserAlreadyChose) {
    WindowFixture fixture;
    fixture.addSession("claude:a", "2024-03-01 10:00:00.000");
    WindowID second = WindowID::openingFor(key("claude:x"));
    fixture.putSaved(WindowState::stateKey(second),
                     R"({"recent":[],"sidebarVisible":true,"openSession":"claude:a"})");
    auto window = fixture.makeWindow(second);
    // Chosen between making and starting the window, as when a user is faster than the restore.
    // The saved claude:a must then replace neither the front nor the selection.
    window->tabs().setOpenSession(SessionRow{.key = "claude:mine"}.summary());
    window->start();
    fixture.settle();
    EXPECT_EQ(window->tabs().openSession()->key(), key("claude:mine"));
    EXPECT_EQ(window->tabs().listSelection(), WindowTabs::KeySet{key("claude:mine")});
}

} // namespace
} // namespace corvane::ui
