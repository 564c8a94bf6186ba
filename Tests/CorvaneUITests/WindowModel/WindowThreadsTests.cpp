/*
 * Checks what becomes of open tabs when their conversation gets a newer row, when they are closed,
 * and when their computer answers. Following and folding work on the shared list of open sessions.
 * Closing first decides between putting away and dropping and hands the work to a callback, which
 * the tests supply; windows that showed a dropped session then turn to another tab. Views of
 * sessions on another computer wait in a set of their own until that computer is reported back.
 */
#include "Runner/RunnerFixture.h"
#include "WindowModel/SessionRows.h"
#include "WindowModel/WindowFixture.h"
#include "WindowModel/WindowTestValues.h"

#include "CorvaneUI/WindowModel/TabOpening.h"
#include "CorvaneUI/WindowModel/WindowClosing.h"
#include "CorvaneUI/WindowModel/WindowForeignViews.h"
#include "CorvaneUI/WindowModel/WindowRows.h"
#include "CorvaneUI/WindowModel/WindowTabs.h"
#include "CorvaneUI/WindowModel/WindowThreads.h"

#include <gtest/gtest.h>

namespace corvane::ui {
namespace {

using testing::keysOf;
using testing::SessionRow;
using testing::WindowFixture;

using testing::key;
using testing::texts;

// A window with a runner, for rules that depend on whether a session has a run. It is not started,
// so the tests set up its tabs and runs themselves.
struct ThreadsWindow {
    WindowFixture fixture;
    testing::Runner runner;
    std::unique_ptr<AppModel> window;

    explicit ThreadsWindow(WindowID id = WindowID::primary()) {
        WindowContext context = fixture.context();
        context.runner = runner.runner.get();
        window = std::make_unique<AppModel>(id, context);
        window->setWindows(&fixture.peers);
    }
    // The window holds a plain pointer to the runner, so it has to go before the runner and the
    // fixture.
    ~ThreadsWindow() { window.reset(); }

    // A run that has exited with status 0. testing::execution(n) without an exit status, as used
    // below, stands for a run still going.
    Execution ended(int n) {
        return testing::execution(n, ExecutionHost::tmux("/tmp/s", "cv-x"), 0,
                                  ExitStatus::exited(0));
    }
};

TEST(WindowThreads, TabsFollowTheirThreadsNewestRowUnlessTheirRunOrPinHoldsThem) {
    ThreadsWindow w;
    auto tab = [](const std::string &k, const std::string &thread, bool pinned = false) {
        return SessionRow{.key = k, .isPinned = pinned, .conversation = thread}.summary();
    };
    w.fixture.openSessions.list({tab("claude:p1", "t5", true), tab("claude:a1", "t1"),
                                 tab("claude:b1", "t2"), tab("claude:c1", "t3"),
                                 tab("claude:d1", "t4"), tab("claude:e1", "t6")});
    w.runner.recordBeforeWindows("claude:b1", w.ended(1)); // its run ended: it stays
    w.runner.recordBeforeWindows("claude:c2",
                                 testing::execution(2)); // the newer row runs elsewhere
    w.runner.recordBeforeWindows("claude:e1", testing::execution(3), {},
                                 "t6"); // the run follows along

    // By thread: claude:p1 is held by its pin and claude:b1 by its ended run. claude:c1 stays
    // because claude:c2 has a run of its own, and claude:d1 because claude:d2 is itself pinned.
    // claude:a1 gives way to claude:a2, not to claude:a0, and claude:e1 to claude:e2, taking its
    // run along.
    std::vector<SessionSummary> rows{tab("claude:a0", "t1"),       tab("claude:a2", "t1"),
                                     tab("claude:b2", "t2"),       tab("claude:c2", "t3"),
                                     tab("claude:d2", "t4", true), tab("claude:p2", "t5"),
                                     tab("claude:e2", "t6"),       tab("claude:z", "")};
    w.window->threads().followThreads(rows);
    // A replacement takes the place of the tab it replaces, so the order does not change.
    // Following adds no tabs either: claude:z, which has none, stays out.
    EXPECT_EQ(keysOf(w.fixture.openSessions.sessions()),
              (std::vector<std::string>{"claude:p1", "claude:a2", "claude:b1", "claude:c1",
                                        "claude:d1", "claude:e2"}));
}

TEST(WindowThreads, FoldingKeepsTheFirstTabOfAThreadAndCoalescesRequests) {
    WindowFixture fixture;
    auto window = fixture.makeWindow();
    int passes = 0;
    window->rows().listRunningSessionsHook = [&] { ++passes; };
    // The tab without a conversation makes each pass ask the store.
    fixture.openSessions.list({SessionRow{.key = "claude:a", .conversation = "t"}.summary(),
                               SessionRow{.key = "claude:x"}.summary(),
                               SessionRow{.key = "claude:b", .conversation = "t"}.summary()});
    // The first call starts a pass, the second notes that another is wanted, and the third finds
    // that already noted. Three requests therefore make two passes.
    window->threads().foldThreads();
    window->threads().foldThreads();
    window->threads().foldThreads();
    EXPECT_TRUE(window->threads().isFolding());
    EXPECT_TRUE(window->threads().foldAgain());
    fixture.settle();
    EXPECT_EQ(passes, 2);
    EXPECT_FALSE(window->threads().isFolding());
    // claude:b joins claude:a, the earlier tab of the same conversation. claude:x has no
    // conversation and is left alone.
    EXPECT_EQ(keysOf(fixture.openSessions.sessions()),
              (std::vector<std::string>{"claude:a", "claude:x"}));
}

TEST(WindowThreads, FoldingLearnsAConversationTheTabDidNotKnow) {
    WindowFixture fixture;
    fixture.addSession("claude:b", "2024-03-01 10:00:00.000", "t");
    auto window = fixture.makeWindow();
    // The tab for claude:b carries no conversation, but the store knows it belongs to "t". The
    // fold has to fetch that before it can see that both tabs are one thread and keep the first.
    fixture.openSessions.list({SessionRow{.key = "claude:a", .conversation = "t"}.summary(),
                               SessionRow{.key = "claude:b"}.summary()});
    window->threads().foldThreads();
    fixture.settle();
    EXPECT_EQ(keysOf(fixture.openSessions.sessions()), (std::vector<std::string>{"claude:a"}));
}

// The tab actions' drop, as the closing tests need it.
void dropAsTheTabActionsDo(AppModel &window, OpenSessions &open) {
    // The callback keeps references to the window and the list, so both must live for as long as
    // something can still be closed.
    window.closing().drop = [&window, &open](const SessionKey &k, const SessionKey &) {
        open.remove({k});
        // This is a copy, so the shortened order has to be set back. Removing the session from the
        // list alone would leave its key in the use order.
        std::vector<SessionKey> order = window.tabs().useOrder();
        std::erase(order, k);
        window.tabs().setUseOrder(order);
    };
}

TEST(WindowClosing, PutsAwayWhatMustStayOpenAndDropsTheRest) {
    struct Case {
        const char *name;
        SessionRow row;
        bool running;
        bool awaiting;
        const char *outcome; // "put away", "dropped" or "nothing"
    };
    // A pin keeps a tab from being dropped, but not once the session is archived. A run, or
    // waiting for its computer, does the same without a pin. With none of these the tab is
    // dropped.
    const Case cases[] = {
        {"pinned and ended", {.key = "claude:a", .isPinned = true}, false, false, "put away"},
        {"pinned, archived and ended",
         {.key = "claude:a", .isPinned = true, .isArchived = true},
         false,
         false,
         "dropped"},
        {"running", {.key = "claude:a"}, true, false, "put away"},
        {"waiting for its computer", {.key = "claude:a"}, false, true, "put away"},
        {"plain", {.key = "claude:a"}, false, false, "dropped"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ThreadsWindow w;
        SessionSummary session = c.row.summary();
        w.fixture.openSessions.list({session});
        if (c.awaiting)
            w.fixture.openSessions.awaitServer({session.key()});
        if (c.running)
            w.runner.record("claude:a", testing::execution(1));
        std::string outcome = "nothing";
        // Both callbacks only note that they were called and change no tabs, so the case tests the
        // decision alone. Left untouched, the outcome stays "nothing".
        w.window->closing().putAway = [&](const SessionKey &, const SessionKey &) {
            outcome = "put away";
        };
        w.window->closing().drop = [&](const SessionKey &, const SessionKey &) {
            outcome = "dropped";
        };
        w.window->closing().close(session);
        EXPECT_EQ(outcome, c.outcome);
    }

    ThreadsWindow w; // neither a tab nor the front
    bool called = false;
    w.window->closing().drop = [&](const SessionKey &, const SessionKey &) { called = true; };
    w.window->closing().close(SessionRow{.key = "claude:a"}.summary());
    EXPECT_FALSE(called);
}

TEST(WindowClosing, DroppingTheFrontShowsTheMostRecentlyUsedTab) {
    WindowFixture fixture;
    auto window = fixture.restoredWindow();
    dropAsTheTabActionsDo(*window, fixture.openSessions);
    SessionSummary a = SessionRow{.key = "claude:a"}.summary();
    SessionSummary b = SessionRow{.key = "claude:b"}.summary();
    SessionSummary preview = SessionRow{.key = "claude:p"}.summary();
    fixture.openSessions.list({a, b});
    // claude:b is opened first and claude:a last, so the use order begins with claude:a. That
    // decides which tab comes forward at each closing below.
    window->opening().open(b, false);
    window->opening().open(a, false);

    // A front shown only as a preview is not in the open list: it is dropped all the same.
    window->opening().reveal(preview);
    window->closing().close(preview);
    EXPECT_EQ(window->tabs().openSession()->key(), a.key());
    EXPECT_EQ(window->tabs().listSelection(), WindowTabs::KeySet{a.key()});

    // The same rule once more: with claude:a gone from the list and the order, claude:b is the
    // only one left to show.
    window->closing().close(a);
    EXPECT_EQ(window->tabs().openSession()->key(), b.key());
    EXPECT_EQ(keysOf(fixture.openSessions.sessions()), (std::vector<std::string>{"claude:b"}));
    EXPECT_EQ(texts(window->tabs().useOrder()), (std::vector<std::string>{"claude:b"}));
    // Saving is delayed, so the clock has to move on before the saved state can be read.
    fixture.advance(std::chrono::seconds(2));
    EXPECT_EQ(fixture.savedState("window")->openSession, "claude:b");
}

TEST(WindowClosing, AnotherWindowShowingADroppedSessionGivesItUp) {
    WindowFixture fixture;
    struct Peers : testing::FakePeers {
        std::vector<AppModel *> windows;
        AppModel *modelShowing(const SessionKey &k) const override {
            // Goes by the present fronts, so the answer changes as soon as a window turns to
            // another session.
            for (AppModel *window : windows)
                if (window->tabs().holds(k))
                    return window;
            return nullptr;
        }
    } peers;
    auto a = fixture.makeWindow();
    auto b = fixture.makeWindow(WindowID::openingFor(key("claude:z")));
    a->setWindows(&peers);
    b->setWindows(&peers);
    peers.windows = {a.get(), b.get()};
    dropAsTheTabActionsDo(*a, fixture.openSessions);
    SessionSummary mine = SessionRow{.key = "claude:mine"}.summary();
    SessionSummary other = SessionRow{.key = "claude:other"}.summary();
    SessionSummary shown = SessionRow{.key = "claude:shown"}.summary();
    fixture.openSessions.list({mine, other, shown});
    a->opening().open(mine, false);
    b->opening().open(other, false);
    // Opened last, claude:shown is the front of window b, and claude:other is the one it used
    // before. That is where b has to return.
    b->opening().open(shown, false);

    // Closed from window a, which does not show it. Window b must leave its front, while a keeps
    // its own.
    a->closing().close(shown);
    EXPECT_EQ(b->tabs().openSession()->key(), other.key());
    EXPECT_EQ(a->tabs().openSession()->key(), mine.key());
    EXPECT_EQ(keysOf(fixture.openSessions.sessions()),
              (std::vector<std::string>{"claude:mine", "claude:other"}));
}

TEST(WindowClosing, ListingForAShellAddsATabOnce) {
    WindowFixture fixture;
    auto window = fixture.makeWindow();
    SessionSummary a = SessionRow{.key = "claude:a"}.summary();
    SessionSummary b = SessionRow{.key = "claude:b"}.summary();
    fixture.openSessions.list({a});
    // claude:b is in the use order without being open, which separates the two: being listed
    // depends on the open tabs, not on the order.
    window->tabs().setUseOrder({b.key()});
    window->closing().listForShell(a); // already open: the use order stays
    EXPECT_EQ(texts(window->tabs().useOrder()), (std::vector<std::string>{"claude:b"}));
    window->closing().listForShell(b);
    // claude:b was already in the order and is not entered twice. claude:c is new and goes to the
    // head, giving claude:c, claude:b.
    window->closing().listForShell(SessionRow{.key = "claude:c"}.summary());
    EXPECT_EQ(texts(window->tabs().useOrder()), (std::vector<std::string>{"claude:c", "claude:b"}));
    EXPECT_EQ(fixture.openSessions.sessions().size(), 3U);
    // Listing makes a tab but does not bring it to the front.
    EXPECT_FALSE(window->tabs().openSession());
}

} // namespace
} // namespace corvane::ui

namespace corvane::ui {
namespace {

TEST(WindowForeignViews, RemoteViewsWaitForTheirComputerAndFollowMovedKeys) {
    ThreadsWindow w;
    // The part after "@" is the computer's ID, the same text that MachineID is built from below.
    const std::string remote = "claude:a@0123456789ab";
    SessionSummary view = SessionRow{.key = remote}.summary();
    w.fixture.openSessions.list({view});
    w.fixture.openSessions.awaitServer({key(remote)});
    WindowForeignViews &views = w.window->foreignViews();

    // Text that is no session key is passed over, and the valid entry beside it is still taken.
    views.reattach({remote, "not a key"});
    EXPECT_EQ(views.awaitingMachine(), WindowForeignViews::KeySet{key(remote)});
    EXPECT_TRUE(views.reopening().empty()); // the computer has not answered yet

    const std::string moved = "claude:b@0123456789ab";
    // The waiting set has to follow the new key, or the computer's answer would look for a view
    // that no longer exists. The tab itself is exchanged separately, two lines on.
    views.moved(key(remote), key(moved));
    EXPECT_EQ(views.awaitingMachine(), WindowForeignViews::KeySet{key(moved)});
    w.fixture.openSessions.replace(key(remote), SessionRow{.key = moved}.summary());

    // A live run under the key needs no reopening: the view is only finished.
    w.runner.record(moved, testing::execution(1, ExecutionHost::tmux("/tmp/s", "cv-x")));
    const MachineID machine = *MachineID::fromRawValue("0123456789ab");
    // The answer names the waiting views on that computer, here under the moved key. After
    // settling, both sets are empty and the tab is no longer marked as waiting.
    EXPECT_EQ(views.reopenOn(machine), WindowForeignViews::KeySet{key(moved)});
    w.runner.settle();
    EXPECT_TRUE(views.awaitingMachine().empty());
    EXPECT_TRUE(views.reopening().empty());
    EXPECT_FALSE(w.fixture.openSessions.isAwaitingServer(key(moved)));
    EXPECT_TRUE(w.fixture.openSessions.contains(key(moved))); // running: still listable
}

TEST(WindowForeignViews, NothingWithoutARunner) {
    WindowFixture fixture;
    auto window = fixture.makeWindow();
    // The open list does mark the session as waiting, but without a runner the views take up
    // nothing, and the computer's answer finds nothing to reopen.
    fixture.openSessions.awaitServer({key("claude:a@0123456789ab")});
    window->foreignViews().reattach({"claude:a@0123456789ab"});
    EXPECT_TRUE(window->foreignViews().awaitingMachine().empty());
    EXPECT_TRUE(window->foreignViews().reopenOn(*MachineID::fromRawValue("0123456789ab")).empty());
}

} // namespace
} // namespace corvane::ui
