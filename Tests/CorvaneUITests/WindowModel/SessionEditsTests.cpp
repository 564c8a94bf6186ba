/*
 * Checks pinning and renaming through a window's edits facet, where a change shows before the
 * store has saved it. A pin is held as a pending value laid over older rows until a row read back
 * agrees, two seconds have passed since the write, or the write fails. The tests look twice, right
 * after the call for the immediate effect and after settle() for what the store made of it. The
 * list of open sessions and the session in front have to agree at both moments. Renames are
 * checked for sessions the store holds and for ones it has no row for yet.
 */
#include "WindowModel/ActionsFixture.h"

#include "CorvaneUI/WindowModel/SessionEdits.h"
#include "CorvaneUI/WindowModel/WindowQuestions.h"
#include "CorvaneUI/WindowModel/WindowRows.h"
#include "CorvaneUI/WindowModel/WindowTabs.h"

#include <gtest/gtest.h>

namespace corvane::ui {
namespace {

using testing::ActionsFixture;
using testing::key;

// Refuses inserts and updates alike, so a pin write fails whether or not the session already has a
// row in session_user. Call it after the sessions are set up and before the edit under test.
void refusePinWrites(ActionsFixture &f) {
    f.fixture.database.writer.write([](core::SQLiteConnection &db) {
        db.execute("CREATE TRIGGER refuse_insert BEFORE INSERT ON session_user "
                   "BEGIN SELECT RAISE(ABORT, 'the disk is full'); END");
        db.execute("CREATE TRIGGER refuse_update BEFORE UPDATE ON session_user "
                   "BEGIN SELECT RAISE(ABORT, 'the disk is full'); END");
        return 0;
    });
}

// Finds a session in the list of open sessions, not in the store. It returns a copy, so a result
// shows the list as it was at the call; ask again after each change. Nullopt means that the
// session is not listed.
std::optional<SessionSummary> entry(ActionsFixture &f, const std::string &k) {
    for (const SessionSummary &session : f.fixture.openSessions.sessions())
        if (session.key().rawValue() == k)
            return session;
    return std::nullopt;
}

TEST(SessionEdits, APinShowsAtOnceAndLastsUntilTheStoreAgrees) {
    ActionsFixture f;
    f.fixture.addSession("claude:a", "2024-03-01 10:00:00.000");
    AppModel &window = f.window();
    // This copy is taken before the pin and never refreshed, so it can play the old row that the
    // pending pin has to cover.
    SessionSummary session = *f.fixture.store.session(key("claude:a"));

    window.edits().setPinned(true, session);
    // Nothing was listed before the call, so it is the pin itself that puts the session among the
    // open ones.
    ASSERT_TRUE(entry(f, "claude:a")) << "listed before the store answers";
    EXPECT_TRUE(entry(f, "claude:a")->isPinned());
    EXPECT_TRUE(window.rows().overlayPendingPin(session).isPinned()) << "an old row shows the pin";
    f.settle();
    EXPECT_TRUE(f.fixture.store.session(key("claude:a"))->isPinned());
    EXPECT_FALSE(window.rows().pendingPins().contains(key("claude:a")))
        << "the row read back agrees: the pending pin is done";
}

TEST(SessionEdits, TheStoreWinsTwoSecondsAfterItsWrite) {
    ActionsFixture f;
    // The last argument stores the session as pinned, which gives the unpin below something to
    // change.
    f.fixture.addSession("claude:a", "2024-03-01 10:00:00.000", std::nullopt, true);
    AppModel &window = f.window();
    SessionSummary stale = *f.fixture.store.session(key("claude:a")); // still pinned

    window.edits().setPinned(false, stale); // not open: nothing is read back
    f.settle();
    ASSERT_TRUE(window.rows().pendingPins().contains(key("claude:a")));
    // settlesAt is set once the write is done and starts the two seconds. Without a row read back
    // to confirm the change, this time limit is what ends the pending pin.
    EXPECT_TRUE(window.rows().pendingPins().at(key("claude:a")).settlesAt);
    // The same stale row gives two answers: unpinned while the pending value holds, then pinned
    // again once the clock has moved by two seconds and the row is taken as it is.
    EXPECT_FALSE(window.rows().overlayPendingPin(stale).isPinned()) << "within the two seconds";
    f.fixture.clock->advance(std::chrono::seconds(2));
    EXPECT_TRUE(window.rows().overlayPendingPin(stale).isPinned()) << "the store's row wins";
    EXPECT_FALSE(window.rows().pendingPins().contains(key("claude:a")));
}

TEST(SessionEdits, AFailedPinWritePutsTheOpenSessionsBackAndSaysSo) {
    ActionsFixture f;
    f.fixture.addSession("claude:a", "2024-03-01 10:00:00.000");
    f.fixture.addSession("claude:b", "2024-03-01 11:00:00.000");
    AppModel &window = f.window();
    SessionSummary a = *f.fixture.store.session(key("claude:a"));
    SessionSummary b = *f.fixture.store.session(key("claude:b"));
    // The two sessions start differently so that both ways of putting things back are seen: b is
    // listed and in front, while a is not listed until the pin adds it. After the failure a has to
    // leave the list, and b has to stay with its pin removed.
    f.fixture.openSessions.list({b});
    window.tabs().setOpenSession(b);
    refusePinWrites(f);

    window.edits().setPinned(true, std::vector<SessionSummary>{a, b});
    EXPECT_TRUE(entry(f, "claude:a") && entry(f, "claude:a")->isPinned());
    EXPECT_TRUE(window.tabs().openSession()->isPinned());
    f.settle();

    // A pending pin left behind would go on covering the store's value, so a failure has to drop
    // it at once.
    EXPECT_TRUE(window.rows().pendingPins().empty());
    ASSERT_TRUE(window.questions().launchFailure());
    EXPECT_EQ(window.questions().launchFailure()->kind(), CorvaneError::Kind::editNotSaved);
    EXPECT_FALSE(entry(f, "claude:a")) << "the pin that was not saved no longer lists it";
    for (const SessionSummary &listed : f.fixture.openSessions.sessions())
        EXPECT_FALSE(listed.isPinned()) << listed.key().rawValue();
    ASSERT_TRUE(window.tabs().openSession());
    EXPECT_FALSE(window.tabs().openSession()->isPinned()) << "the front shows the store's value";
}

TEST(SessionEdits, RenameClosesTheSheetAndShowsTheStoredName) {
    ActionsFixture f;
    f.fixture.addSession("claude:a", "2024-03-01 10:00:00.000");
    AppModel &window = f.window(WindowID::primary(), false);
    SessionSummary session = *f.fixture.store.session(key("claude:a"));
    f.fixture.openSessions.list({session});
    window.tabs().setOpenSession(session);
    window.questions().setRenamingSession(session);

    window.edits().rename(session, "Release notes");
    // Checked before settle(): the sheet closes with the call and does not wait for the write.
    EXPECT_FALSE(window.questions().renamingSession());
    f.settle();
    EXPECT_EQ(window.tabs().openSession()->displayName(), "Release notes");
    EXPECT_EQ(entry(f, "claude:a")->displayName(), "Release notes");

    // Passes the summary from before the first rename, so the edit has to work from the session's
    // key and not from the name the summary carries.
    window.edits().rename(session, std::nullopt);
    f.settle();
    EXPECT_NE(window.tabs().openSession()->displayName(), "Release notes")
        << "no name gives the session its own back";
}

// A new session has no row until its first prompt is indexed: the name shows at once, trimmed
// as the store keeps it, and clearing it gives the provisional name back.
TEST(SessionEdits, ASessionTheIndexDoesNotListYetShowsItsNewNameAtOnce) {
    // One row has a provider's key and the other a launch key; the provisional name differs as
    // well, so clearing has to bring back each session's own.
    struct Case {
        const char *key;
        const char *automatic;
    } cases[] = {
        {"claude:0b0c", "New Claude Code session"},
        {"launch:5f1e2d3c-0000-4000-8000-000000000001", "Claude Code · starting"},
    };
    for (const Case &c : cases) {
        ActionsFixture f;
        AppModel &window = f.window(WindowID::primary(), false);
        const SessionSummary session =
            testing::SessionRow{.key = c.key, .name = c.automatic}.summary();
        // Guards the premise: with a row in the store, the names below could come from there and
        // the test would prove nothing.
        ASSERT_FALSE(f.fixture.store.session(key(c.key))) << c.key;
        f.fixture.openSessions.list({session});
        window.tabs().setOpenSession(session);

        window.edits().rename(session, "  Release notes\n");
        f.settle();
        EXPECT_EQ(window.tabs().openSession()->displayName(), "Release notes") << c.key;
        EXPECT_EQ(entry(f, c.key)->displayName(), "Release notes") << c.key;

        // The summary passed here already shows "Release notes", so the provisional name has to
        // have been kept beside the given one for clearing to find it.
        window.edits().rename(*window.tabs().openSession(), std::nullopt);
        f.settle();
        EXPECT_EQ(window.tabs().openSession()->displayName(), c.automatic) << c.key;
        EXPECT_EQ(entry(f, c.key)->displayName(), c.automatic) << c.key;
    }
}

} // namespace
} // namespace corvane::ui
