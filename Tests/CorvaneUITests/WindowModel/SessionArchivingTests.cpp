/*
 * Checks archiving and restoring of sessions, from the flag in the store to the words of the undo
 * bar. A change is a GroupArchive value that supplies the bar's message and the undo action's
 * name, and reversed() gives its opposite. The window tests request a change, call settle() so
 * that the write and its follow-up finish, then read the store, reversibleGroupArchive() and,
 * where one is passed, the UndoManager. A null UndoManager leaves the bar as the way back that is
 * tested. A refused write and a window that goes before its undo are covered too.
 */
#include "WindowModel/ActionsFixture.h"

#include "CorvaneUI/Browser/ProjectGroup.h"
#include "CorvaneUI/Kit/UndoManager.h"
#include "CorvaneUI/WindowModel/SessionArchiving.h"
#include "CorvaneUI/WindowModel/WindowQuestions.h"

#include <gtest/gtest.h>

namespace corvane::ui {
namespace {

using testing::ActionsFixture;
using testing::key;
using testing::SessionRow;

// Builds a change by hand from plain key strings, so the wording can be checked without a store or
// a window. A name left out stays nullopt, which is how the wording tells a loose selection from a
// group.
GroupArchive change(std::vector<std::string> keys, bool archived,
                    std::optional<std::string> group = std::nullopt,
                    std::optional<std::string> session = std::nullopt) {
    GroupArchive value;
    for (const std::string &k : keys)
        value.keys.push_back(key(k));
    value.archived = archived;
    value.groupName = std::move(group);
    value.sessionName = std::move(session);
    return value;
}

// Asks the store rather than the window, so true means the write arrived. A key the store does not
// hold gives false, just like a session that is not archived.
bool archivedInStore(ActionsFixture &f, const std::string &k) {
    auto session = f.fixture.store.session(key(k));
    return session && session->isArchived();
}

TEST(SessionArchiving, WordsTheUndoBarAndTheUndoAction) {
    // The rows fix which name wins. A session's name is quoted for one key without a group; with
    // three keys it is ignored and the count is used. A group name beats both: one key in
    // "corvane" gives "Archived 1 session in corvane", and the action names the group without a
    // count. Zero takes the plural.
    struct Case {
        GroupArchive change;
        std::string message;
        std::string action;
    } cases[] = {
        {change({"claude:a"}, true), "Archived 1 session", "Archive 1 Session"},
        {change({"claude:a"}, false, std::nullopt, "Fix the build"),
         "Restored \u201cFix the build\u201d", "Unarchive 1 Session"},
        {change({"claude:a", "claude:b", "claude:c"}, true, std::nullopt, "ignored"),
         "Archived 3 sessions", "Archive 3 Sessions"},
        {change({}, true), "Archived 0 sessions", "Archive 0 Sessions"},
        {change({"claude:a"}, true, "corvane", "Fix the build"), "Archived 1 session in corvane",
         "Archive corvane"},
        {change({"claude:a", "claude:b"}, false, "No folder"), "Restored 2 sessions to No folder",
         "Unarchive No folder"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(SessionArchiving::message(c.change), c.message);
        EXPECT_EQ(c.change.actionName(), c.action);
        // Reversing flips the direction and nothing else about the sessions: the same keys in the
        // same order, so going back touches exactly what the change touched.
        GroupArchive back = SessionArchiving::reversed(c.change);
        EXPECT_EQ(back.archived, !c.change.archived);
        EXPECT_EQ(back.keys, c.change.keys);
    }
}

TEST(SessionArchiving, ArchiveUndoAndRedoFollowEachOtherThroughTheStoreAndTheBar) {
    ActionsFixture f;
    f.fixture.addSession("claude:a", "2024-03-01 10:00:00.000");
    f.fixture.addSession("claude:b", "2024-03-01 11:00:00.000");
    f.fixture.addSession("claude:run", "2024-03-01 12:00:00.000");
    // The recorded run makes this session a running one. It is still passed in with the others
    // below, so it is archiveSessions that has to leave it out: three chosen, two archived.
    f.recordRun("claude:run", 1);
    AppModel &window = f.window();
    UndoManager undo;
    std::vector<SessionSummary> chosen = {*f.fixture.store.session(key("claude:a")),
                                          *f.fixture.store.session(key("claude:b")),
                                          *f.fixture.store.session(key("claude:run"))};

    // Each step starts from the state the one before it left, so the order of the rows matters. An
    // empty undoName or redoName means that nothing is left to undo or redo at that point; undoing
    // from the bar is recorded as a new action, which empties the redo side.
    struct Step {
        const char *what;
        std::function<void()> act;
        bool archived;
        std::string bar;
        std::string undoName;
        std::string redoName;
    } steps[] = {
        {"archive (the running session stays)",
         [&] { window.archiving().archiveSessions(chosen, &undo); }, true, "Archived 2 sessions",
         "Archive 2 Sessions", ""},
        // The redo is named after what it applies.
        {"undo", [&] { undo.undo(); }, false, "Restored 2 sessions", "", "Unarchive 2 Sessions"},
        {"redo", [&] { undo.redo(); }, true, "Archived 2 sessions", "Archive 2 Sessions", ""},
        {"undo from the bar", [&] { window.archiving().undoGroupArchive(&undo); }, false,
         "Restored 2 sessions", "Unarchive 2 Sessions", ""},
    };
    for (const Step &step : steps) {
        step.act();
        // The change reaches the store after act() returns, so checking before this would read the
        // old flag.
        f.settle();
        EXPECT_EQ(archivedInStore(f, "claude:a"), step.archived) << step.what;
        EXPECT_EQ(archivedInStore(f, "claude:b"), step.archived) << step.what;
        EXPECT_FALSE(archivedInStore(f, "claude:run")) << step.what;
        // Each direction leaves a reversible change behind, an undo as well as an archive. The
        // assertion stops the test here because the next check dereferences it.
        ASSERT_TRUE(window.archiving().reversibleGroupArchive()) << step.what;
        EXPECT_EQ(SessionArchiving::message(*window.archiving().reversibleGroupArchive()), step.bar)
            << step.what;
        EXPECT_EQ(undo.undoActionName(), step.undoName) << step.what;
        EXPECT_EQ(undo.redoActionName(), step.redoName) << step.what;
    }
}

TEST(SessionArchiving, TheUndoBarStaysTenSecondsAfterTheLastChange) {
    ActionsFixture f;
    f.fixture.addSession("claude:a", "2024-03-01 10:00:00.000");
    f.fixture.addSession("claude:b", "2024-03-01 11:00:00.000");
    AppModel &window = f.window(WindowID::primary(), false);
    window.archiving().archiveSessions({*f.fixture.store.session(key("claude:a"))}, nullptr);
    f.settle();
    ASSERT_TRUE(window.archiving().reversibleGroupArchive());
    // With the first change at 0 s and the second at 6 s, the next check falls at 12 s: past the
    // first one's ten seconds but six into the second's. The last advance reaches 16 s, exactly
    // ten after the second change, and the bar is gone at that moment.
    f.fixture.advance(std::chrono::seconds(6));
    window.archiving().archiveSessions({*f.fixture.store.session(key("claude:b"))}, nullptr);
    f.settle();
    f.fixture.advance(std::chrono::seconds(6));
    ASSERT_TRUE(window.archiving().reversibleGroupArchive()) << "the newer change restarted it";
    // The newer change replaces the older one instead of joining it, so the bar would restore b
    // and leave a archived.
    EXPECT_EQ(window.archiving().reversibleGroupArchive()->keys,
              std::vector<SessionKey>{key("claude:b")});
    f.fixture.advance(std::chrono::seconds(4));
    EXPECT_FALSE(window.archiving().reversibleGroupArchive());
}

TEST(SessionArchiving, AFailedWriteSaysSoKeepsTheUndoAndShowsNoBar) {
    ActionsFixture f;
    f.fixture.addSession("claude:a", "2024-03-01 10:00:00.000");
    AppModel &window = f.window(WindowID::primary(), false);
    // The trigger aborts inserts into session_user, so the archive fails inside the real write
    // path. It has to be in place before archiveSessions is called.
    f.fixture.database.writer.write([](core::SQLiteConnection &db) {
        db.execute("CREATE TRIGGER refuse BEFORE INSERT ON session_user "
                   "BEGIN SELECT RAISE(ABORT, 'the disk is full'); END");
        return 0;
    });
    UndoManager undo;
    window.archiving().archiveSessions({*f.fixture.store.session(key("claude:a"))}, &undo);
    f.settle();
    EXPECT_FALSE(window.archiving().reversibleGroupArchive());
    ASSERT_TRUE(window.questions().launchFailure());
    EXPECT_EQ(window.questions().launchFailure()->kind(), CorvaneError::Kind::editNotSaved);
    // The undo entry survives the failure although the bar does not appear.
    EXPECT_TRUE(undo.canUndo());
}

TEST(SessionArchiving, AGroupIsArchivedUnderItsName) {
    ActionsFixture f;
    f.fixture.addSession("claude:a", "2024-03-01 10:00:00.000");
    AppModel &window = f.window(WindowID::primary(), false);
    SessionSummary a = *f.fixture.store.session(key("claude:a"));
    // A group with the no-project ID has no project to take a name from, so groupName falls back
    // to "No folder", and the bar's message carries that same text.
    ProjectGroup none(ProjectGroup::noProjectID(), std::nullopt, {a}, std::nullopt);
    EXPECT_EQ(SessionArchiving::groupName(none), "No folder");
    window.archiving().archiveGroup(none, nullptr);
    f.settle();
    ASSERT_TRUE(window.archiving().reversibleGroupArchive());
    EXPECT_EQ(SessionArchiving::message(*window.archiving().reversibleGroupArchive()),
              "Archived 1 session in No folder");
    EXPECT_TRUE(archivedInStore(f, "claude:a"));
}

TEST(SessionArchiving, AnUndoWhoseWindowIsGoneDoesNothing) {
    ActionsFixture f;
    f.fixture.addSession("claude:a", "2024-03-01 10:00:00.000");
    UndoManager undo;
    {
        AppModel &window = f.window(WindowID::primary(), false);
        window.archiving().archiveSessions({*f.fixture.store.session(key("claude:a"))}, &undo);
        f.settle();
        // Destroys the window while the undo manager lives on with an entry aimed at it. The inner
        // block keeps the window reference from being used past this point.
        f.windows.clear();
    }
    EXPECT_FALSE(undo.canUndo()) << "the dead target's entry is dropped";
    // Undoing with nothing left must be harmless: the session stays archived, as the check after
    // it shows.
    undo.undo();
    f.settle();
    EXPECT_TRUE(archivedInStore(f, "claude:a"));
}

} // namespace
} // namespace corvane::ui
