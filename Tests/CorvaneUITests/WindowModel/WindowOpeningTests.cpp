/*
 * Opens, selects, gives up and previews sessions in one or two windows over a shared open list,
 * and checks what each step leaves behind. A summary goes in through the opening object, which
 * updates the front session, the use order, the selections and the open list, and may instead ask
 * for another window to be raised. The open list keeps tab positions, while the use order keeps
 * the most recent first, so the two are checked separately. A window with a runner applies
 * stricter rules on which sessions may hold a tab than one without. Steps whose effects arrive
 * later are settled before they are checked.
 */
#include "Runner/RunnerFixture.h"
#include "WindowModel/SessionRows.h"
#include "WindowModel/WindowFixture.h"
#include "WindowModel/WindowTestValues.h"

#include "CorvaneUI/Views/Common/SessionTexts.h"
#include "CorvaneUI/Views/Sidebar/SessionListBinding.h"
#include "CorvaneUI/WindowModel/TabOpening.h"
#include "CorvaneUI/WindowModel/WindowPreview.h"
#include "CorvaneUI/WindowModel/WindowTabs.h"

#include "CorvaneCore/Store/TranscriptReader.h"
#include "CorvaneUI/Runner/RunLookup.h"

#include <gtest/gtest.h>

namespace corvane::ui {
namespace {

using testing::keysOf;
using testing::SessionRow;
using testing::WindowFixture;

using testing::key;
using testing::texts;

// A window over the fixture's store with a real runner over fakes.
struct RunnerWindow {
    // Member order matters: the window holds pointers to the runner and to the fixture's peers, so
    // both are declared before it and outlive it.
    WindowFixture fixture;
    testing::Runner runner;
    std::unique_ptr<AppModel> window;

    explicit RunnerWindow(WindowID id = WindowID::primary()) {
        // The runner has to be in the context before the window is built from it; setting it on
        // this local context afterwards would not go through the constructor.
        WindowContext context = fixture.context();
        context.runner = runner.runner.get();
        window = std::make_unique<AppModel>(id, context);
        window->setWindows(&fixture.peers);
    }
    ~RunnerWindow() { window.reset(); }
};

TEST(WindowOpening, OpensKeepsTheUseOrderAndRecordsTheOpen) {
    WindowFixture fixture;
    fixture.addSession("claude:a", "2024-03-01 10:00:00.000");
    auto window = fixture.makeWindow();
    WindowTabs &tabs = window->tabs();
    TabOpening &opening = window->opening();
    // This test adds just "claude:a" to the store. Opening "claude:b" works from the summary
    // handed in, so a session needs no stored row here to become a tab.
    SessionSummary a = SessionRow{.key = "claude:a"}.summary();
    SessionSummary b = SessionRow{.key = "claude:b"}.summary();
    // This set lacks "claude:a", so opening "claude:a" has to empty it. A set that does hold the
    // opened key is kept, as the next test shows.
    tabs.setTabSelection({key("claude:b"), key("claude:c")});
    tabs.setSwitcherVisible(true);

    // The use order goes from {a} to {b, a} and then to {a, b}: reopening moves a key to the head
    // and adds no duplicate. The open list stays {a, b} throughout the last step, because using a
    // tab does not move it.
    opening.open(a, true);
    opening.open(b, false);
    opening.open(a, true);
    // Settled before the checks so that the recorded opening time can be read back from the store
    // at the end.
    fixture.settle();

    EXPECT_EQ(tabs.openSession()->key(), key("claude:a"));
    EXPECT_EQ(texts(tabs.useOrder()), (std::vector<std::string>{"claude:a", "claude:b"}));
    EXPECT_EQ(keysOf(fixture.openSessions.sessions()),
              (std::vector<std::string>{"claude:a", "claude:b"}));
    EXPECT_EQ(tabs.listSelection(), WindowTabs::KeySet{key("claude:a")});
    EXPECT_EQ(tabs.terminalToFocus(), key("claude:a")); // no runner: its own key
    EXPECT_TRUE(tabs.tabSelection().empty());           // the multi-selection did not hold "a"
    EXPECT_FALSE(tabs.switcherVisible());
    EXPECT_EQ(fixture.store.session(key("claude:a"))->lastOpenedAt(), fixture.clock->now());
}

// The set survives whole, not reduced to the opened key, so a multi-selection is not lost by
// opening one of its own tabs.
TEST(WindowOpening, KeepsAMultiSelectionThatHoldsTheOpenedTab) {
    WindowFixture fixture;
    auto window = fixture.makeWindow();
    WindowTabs::KeySet both{key("claude:a"), key("claude:b")};
    window->tabs().setTabSelection(both);
    window->opening().open(SessionRow{.key = "claude:a"}.summary(), false);
    EXPECT_EQ(window->tabs().tabSelection(), both);
}

// Two summaries with the same conversation are segments of one thread, and a thread should not end
// up with two tabs. If their effective pins agree, the new key replaces the old one in place. If
// they differ, the listed segment stays and is itself brought to the front, even though the new
// one was asked for. A pin counts here just when the session is not archived.
TEST(WindowOpening, ALaterSegmentTakesTheListedSegmentsPlaceUnlessThePinsDiffer) {
    struct Case {
        const char *name;
        bool listedPinned;
        bool listedArchived;
        bool newPinned;
        std::vector<std::string> tabs;
        std::string front;
        std::vector<std::string> useOrder;
    };
    const Case cases[] = {
        {"same standing",
         false,
         false,
         false,
         {"claude:x", "claude:new", "claude:y"},
         "claude:new",
         {"claude:new", "claude:x"}},
        {"only the listed one pinned",
         true,
         false,
         false,
         {"claude:old", "claude:x", "claude:y"},
         "claude:old",
         {"claude:old", "claude:x"}},
        {"pinned but archived stands unpinned",
         true,
         true,
         false,
         {"claude:x", "claude:new", "claude:y"},
         "claude:new",
         {"claude:new", "claude:x"}},
    };
    for (const Case &c : cases) {
        // Names the row in a failure message, since the expectations are shared by the whole
        // table.
        SCOPED_TRACE(c.name);
        WindowFixture fixture;
        auto window = fixture.makeWindow();
        SessionRow old{.key = "claude:old",
                       .isPinned = c.listedPinned,
                       .isArchived = c.listedArchived,
                       .conversation = "thread"};
        // The old segment sits between two others, so {x, old, y} becoming {x, new, y} proves that
        // the replacement takes its position and is not appended.
        fixture.openSessions.list({SessionRow{.key = "claude:x"}.summary(), old.summary(),
                                   SessionRow{.key = "claude:y"}.summary()});
        if (c.listedPinned && !c.listedArchived) // pinned tabs stand first in the open list
            fixture.openSessions.list({old.summary(), SessionRow{.key = "claude:x"}.summary(),
                                       SessionRow{.key = "claude:y"}.summary()});
        // The old key is seeded at the head to show that it is replaced: {old, x} must become
        // {new, x}, not {new, old, x}. In the row with differing pins the order stays {old, x}.
        window->tabs().setUseOrder({key("claude:old"), key("claude:x")});

        SessionRow later{.key = "claude:new", .isPinned = c.newPinned, .conversation = "thread"};
        window->opening().open(later.summary(), false);

        EXPECT_EQ(keysOf(fixture.openSessions.sessions()), c.tabs);
        EXPECT_EQ(window->tabs().openSession()->key().rawValue(), c.front);
        EXPECT_EQ(texts(window->tabs().useOrder()), c.useOrder);
    }
}

// Both windows share the fixture's open list, which knows which window shows a session. The second
// window's own state stays untouched: no front and no use order, just the identifier of the window
// to raise.
TEST(WindowOpening, ASessionClaimedByAnotherWindowOnlyRaisesThatWindow) {
    WindowFixture fixture;
    auto first = fixture.makeWindow();
    auto second = fixture.makeWindow(WindowID::openingFor(key("claude:z")));
    SessionSummary a = SessionRow{.key = "claude:a"}.summary();
    fixture.openSessions.list({a});
    first->opening().open(a, false);

    second->opening().open(a, true);
    EXPECT_FALSE(second->tabs().openSession());
    EXPECT_TRUE(second->tabs().useOrder().empty());
    EXPECT_EQ(second->tabs().windowToRaise(), first->windowID());
}

// With a runner, a session that is neither pinned nor running still comes to the front but gets no
// place in the open list or the use order. Without a runner the same kind of session does get a
// tab, as the first test shows.
TEST(WindowOpening, ASessionThatMayNotStayInTheTabsOpensWithoutATab) {
    RunnerWindow w;
    SessionSummary a = SessionRow{.key = "claude:a"}.summary();
    w.window->opening().open(a, false);
    EXPECT_EQ(w.window->tabs().openSession()->key(), key("claude:a"));
    EXPECT_TRUE(w.fixture.openSessions.sessions().empty());
    EXPECT_TRUE(w.window->tabs().useOrder().empty());

    // Running, it stays; the keyboard goes to its run.
    w.runner.record("claude:a", testing::execution(1));
    // The session is opened a second time because the first open was judged before the run
    // existed. Now that it is running, the same call gives it a tab.
    w.window->opening().open(a, false);
    EXPECT_EQ(keysOf(w.fixture.openSessions.sessions()), (std::vector<std::string>{"claude:a"}));
    EXPECT_EQ(w.window->tabs().terminalToFocus(), key("claude:a"));
}

// Giving up a session concerns the front and the use order, while pruning concerns the open list.
// Neither does the other's work, so a relinquished tab can stay listed.
TEST(WindowOpening, RelinquishAndPruneChangeOnlyWhatTheyOwn) {
    RunnerWindow w;
    WindowTabs &tabs = w.window->tabs();
    TabOpening &opening = w.window->opening();
    SessionSummary a = SessionRow{.key = "claude:a", .isPinned = true}.summary();
    SessionSummary b = SessionRow{.key = "claude:b", .isPinned = true}.summary();
    SessionSummary c = SessionRow{.key = "claude:c"}.summary();
    // Listing directly puts "claude:c" among the tabs although it is neither pinned nor running,
    // which opening it in a window with a runner would not do. The pruning step below needs such a
    // tab.
    w.fixture.openSessions.list({a, b, c});
    opening.open(b, false);
    opening.open(a, false);

    tabs.relinquish(key("claude:b"), {}); // not the front: nothing at all
    EXPECT_EQ(texts(tabs.useOrder()), (std::vector<std::string>{"claude:a", "claude:b"}));

    // The second argument names sessions that may not become the next front. "claude:b" is the one
    // other key in the use order and is avoided, so the window is left with no front and an empty
    // list selection, and "claude:b" keeps its place in the order.
    tabs.relinquish(key("claude:a"), {key("claude:b")}); // every other tab avoided
    EXPECT_FALSE(tabs.openSession());
    EXPECT_EQ(texts(tabs.useOrder()), (std::vector<std::string>{"claude:b"}));
    EXPECT_TRUE(tabs.listSelection().empty());

    opening.pruneIfClosed(key("claude:b")); // pinned: still listable
    // A key that is not in the open list is accepted and changes nothing.
    opening.pruneIfClosed(key("claude:gone"));
    opening.pruneIfClosed(key("claude:c")); // neither pinned nor running
    // "claude:a" is still here although it was relinquished above: it is pinned and was not
    // pruned.
    EXPECT_EQ(keysOf(w.fixture.openSessions.sessions()),
              (std::vector<std::string>{"claude:a", "claude:b"}));
}

TEST(WindowOpening, LookupsWithoutARunner) {
    WindowFixture fixture;
    auto window = fixture.makeWindow();
    SessionSummary front = SessionRow{.key = "claude:a", .name = "Front"}.summary();
    // The listed summary and the front summary share a key and differ in name, so the name tells
    // which of them answered. The front's own summary wins over the listed one, and a key found in
    // neither gives an empty result.
    fixture.openSessions.list({SessionRow{.key = "claude:a", .name = "Tab"}.summary()});
    EXPECT_EQ(window->tabs().session(key("claude:a"))->displayName(), "Tab");
    window->tabs().setOpenSession(front);
    EXPECT_EQ(window->tabs().session(key("claude:a"))->displayName(), "Front");
    EXPECT_FALSE(window->tabs().session(key("claude:none")));
    // Without a runner a row reads no run: the default theme, not running, nothing unknown or
    // unread.
    const RunnerParts &parts = window->runnerParts();
    EXPECT_EQ(SessionTexts::theme({.views = parts.views}, front), TerminalTheme::corvaneLight());
    SessionRowInputs inputs{front};
    SessionListBinding::fillRunState(
        inputs, {.lookup = parts.lookup, .reports = parts.reports, .elsewhere = parts.elsewhere});
    EXPECT_FALSE(inputs.isRunning);
    EXPECT_FALSE(inputs.isRunningStateUnknown);
    EXPECT_FALSE(inputs.hasUnreadTurn);
}

// Return and a changed selection act on a single selected row. With two rows selected, Return
// reports that it did nothing and no session is opened.
TEST(WindowSelection, ReturnAndClicks) {
    WindowFixture fixture;
    auto window = fixture.makeWindow();
    WindowTabs &tabs = window->tabs();
    TabOpening &opening = window->opening();
    SessionSummary a = SessionRow{.key = "claude:a"}.summary();
    SessionSummary b = SessionRow{.key = "claude:b"}.summary();
    fixture.openSessions.list({a, b});

    tabs.setListSelection({a.key(), b.key()});
    EXPECT_FALSE(opening.enterSelection());
    opening.selectionChanged();
    EXPECT_FALSE(tabs.openSession());

    tabs.setListSelection({b.key()});
    opening.selectionChanged();
    EXPECT_EQ(tabs.openSession()->key(), b.key());
    // Selecting a row brings its session to the front without asking for the keyboard, so moving
    // through the list does not pull focus into a terminal.
    EXPECT_FALSE(tabs.terminalToFocus());

    // A front session the list no longer has still answers Return.
    SessionSummary gone = SessionRow{.key = "claude:gone"}.summary();
    tabs.setOpenSession(gone);
    tabs.setListSelection({gone.key()});
    bool resumed = false;
    opening.resume = [&](const SessionSummary &, std::optional<std::filesystem::path>) {
        resumed = true;
    };
    // Nothing is settled in between, so the resume hook has to be called before this returns. The
    // session is found through the front, as the open list holds just "claude:a" and "claude:b".
    EXPECT_TRUE(opening.enterSelection());
    EXPECT_TRUE(resumed);
}

TEST(WindowSelection, ADoubleClickThatCannotResumeRevealsInstead) {
    WindowFixture fixture;
    auto window = fixture.makeWindow();
    bool resumed = false;
    window->opening().resume = [&](const SessionSummary &, std::optional<std::filesystem::path>) {
        resumed = true;
    };
    // Its folders are gone: nowhere to resume it.
    SessionRow lost{.key = "claude:a",
                    .projectPath = "/nonexistent/project",
                    .availability = SessionAvailability::folderMissing,
                    .workingDirectory = std::filesystem::path("/nonexistent/project")};
    window->opening().openAndResume(lost.summary());
    // Without this wait the check that nothing was resumed could pass simply because the folder
    // lookup had not finished.
    fixture.settle(); // its folders are looked at off the main thread
    EXPECT_FALSE(resumed);
    EXPECT_EQ(window->tabs().openSession()->key(), key("claude:a"));
}

// The clicked row becomes the list selection, yet the second window keeps "claude:b" in front,
// because a session is shown by one window at a time and the first one has "claude:a".
TEST(WindowSelection, AClickOnASessionAnotherWindowShowsOnlySelectsIt) {
    WindowFixture fixture;
    auto first = fixture.makeWindow();
    auto second = fixture.makeWindow(WindowID::openingFor(key("claude:z")));
    SessionSummary a = SessionRow{.key = "claude:a"}.summary();
    SessionSummary b = SessionRow{.key = "claude:b"}.summary();
    fixture.openSessions.list({a, b});
    first->opening().open(a, false);
    second->opening().open(b, false);

    second->opening().revealByClick(a);
    EXPECT_EQ(second->tabs().openSession()->key(), b.key());
    EXPECT_EQ(second->tabs().listSelection(), WindowTabs::KeySet{a.key()});
    EXPECT_EQ(second->tabs().windowToRaise(), first->windowID());
}

// Followers are told of each assignment: three calls give a count of three, even though the key is
// the same throughout and the last two summaries are alike. A follower that cares about a change
// of session must compare keys itself. The window's claim on the session survives the new
// summaries.
TEST(WindowFront, ASummaryOfTheSameKeyIsNoNewFront) {
    WindowFixture fixture;
    auto window = fixture.makeWindow();
    int assigned = 0;
    window->addFrontFollower([&](const std::optional<SessionSummary> &) { ++assigned; });
    SessionSummary a = SessionRow{.key = "claude:a"}.summary();
    window->tabs().setOpenSession(a);
    window->tabs().setOpenSession(SessionRow{.key = "claude:a", .name = "Renamed"}.summary());
    window->tabs().setOpenSession(SessionRow{.key = "claude:a", .name = "Renamed"}.summary());
    EXPECT_EQ(assigned, 3);
    EXPECT_EQ(fixture.openSessions.windowShowing(a.key()), window->windowID());
}

TEST(WindowFront, ASessionLeftBehindLetsTheRunnerForgetItsEndedRun) {
    RunnerWindow w;
    // This run has already ended with code 0. The runner still holds its record, so running()
    // finds it until it is forgotten.
    w.runner.recordBeforeWindows(
        "claude:a",
        testing::execution(1, ExecutionHost::tmux("/tmp/s", "cv-x"), 0, ExitStatus::exited(0)));
    WindowTabs &tabs = w.window->tabs();
    tabs.setOpenSession(SessionRow{.key = "claude:a"}.summary());
    tabs.relinquish(key("claude:a"), {});
    EXPECT_FALSE(tabs.openSession());
    // Settling gives a pending removal the chance to happen, so finding the run afterwards means
    // that it was really kept.
    w.runner.settle();
    EXPECT_TRUE(w.runner.runner->lookup().running(key("claude:a"))); // handed over: kept

    // The session is put in front again because forgetting is tied to leaving it. Clearing the
    // front directly lets the ended run go, while relinquishing it kept the run for whoever takes
    // the session over.
    tabs.setOpenSession(SessionRow{.key = "claude:a"}.summary());
    tabs.setOpenSession(std::nullopt);
    w.runner.settle();
    EXPECT_FALSE(w.runner.runner->lookup().running(key("claude:a")));
}

TEST(WindowPreview, OnlySessionsWithoutATerminalLoadAndLateResultsAreDropped) {
    WindowFixture fixture;
    auto window = fixture.makeWindow();
    WindowPreview &preview = window->preview();
    SessionSummary a = SessionRow{.key = "claude:a"}.summary();
    SessionSummary b = SessionRow{.key = "claude:b"}.summary();

    window->opening().reveal(a); // no transcript reader: never loads
    EXPECT_FALSE(preview.isLoadingPreview());
    // The previewed session is set even though nothing loads, so this key alone does not show that
    // a load was started.
    EXPECT_EQ(preview.previewedSession(), a.key());
}

TEST(WindowPreview, ASupersededLoadIsCancelled) {
    WindowFixture fixture;
    WindowContext context = fixture.context();
    // The reader covers no providers; it has to be present for the window to start loads, and the
    // stub below replaces the reading. It is declared before the window because the context
    // carries a pointer to it.
    core::TranscriptReader reader = core::TranscriptReader::forProviders({}, nullptr);
    context.transcripts = &reader;
    AppModel window(WindowID::primary(), context);
    WindowPreview &preview = window.preview();
    std::vector<Token> tokens;
    // A QCoro task runs at once until its first suspension, so the token is recorded before
    // reveal() returns and the test needs no event loop.
    preview.load = [&](SessionSummary, Token token) -> QCoro::Task<> {
        tokens.push_back(token);
        co_return;
    };
    window.opening().reveal(SessionRow{.key = "claude:a"}.summary());
    window.opening().reveal(SessionRow{.key = "claude:b"}.summary());
    ASSERT_EQ(tokens.size(), 2U);
    // Each load gets its own token, and starting the next one ends the previous token, which is
    // how a slow load can tell that its result is no longer wanted.
    EXPECT_FALSE(tokens[0].alive());
    EXPECT_TRUE(tokens[1].alive());
    // The stub finishes without delivering a preview, so the window still counts as loading: the
    // end of the task alone does not clear that state.
    EXPECT_TRUE(preview.isLoadingPreview());
    EXPECT_EQ(preview.previewedSession(), key("claude:b"));
}

// The preview follows the ways a session comes to the front, not each new summary of it: opening
// the session already in front reads it again, a renamed front is not read again.
TEST(WindowPreview, OpeningTheFrontAgainReadsItAgainAndANewerSummaryDoesNot) {
    WindowFixture fixture;
    WindowContext context = fixture.context();
    core::TranscriptReader reader = core::TranscriptReader::forProviders({}, nullptr);
    context.transcripts = &reader;
    AppModel window(WindowID::primary(), context);
    // The count goes to 1 and 2 with the two opens, stays at 2 when a renamed summary is assigned
    // to the front, and reaches 3 with the reveal. Reading is therefore tied to opening and
    // revealing, not to the assignment.
    int reads = 0;
    window.preview().load = [&](SessionSummary, Token) -> QCoro::Task<> {
        ++reads;
        co_return;
    };
    WindowTabs &tabs = window.tabs();
    TabOpening &opening = window.opening();
    const SessionSummary a = SessionRow{.key = "claude:a"}.summary();
    opening.open(a, false);
    opening.open(a, false);
    EXPECT_EQ(reads, 2);
    tabs.setOpenSession(SessionRow{.key = "claude:a", .name = "Renamed"}.summary());
    EXPECT_EQ(reads, 2);
    opening.reveal(a);
    EXPECT_EQ(reads, 3);
}

} // namespace
} // namespace corvane::ui
