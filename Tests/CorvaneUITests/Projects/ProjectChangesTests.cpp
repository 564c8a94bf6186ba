/*
 * Runs project edits against a fixture that supplies a store, a clock, a window and an undo
 * manager, then checks what each edit leaves behind: the stored project, the notice, the undo
 * stack and the window's launch failure. Edits enter through f.operations(), or through
 * f.changes().changeProject when a test needs a change that throws. Results arrive later, so a
 * test calls f.settle() before it looks at the outcome; a check placed before it is about what
 * happens at once. The clock moves only by f.fixture.advance, which is how the life of a notice is
 * measured. Some tests write to the store directly to set up a state that no undo step knows
 * about.
 */
#include "Kit/LoggedLines.h"
#include "Projects/ProjectsFixture.h"

#include "CorvaneUI/WindowModel/EarlierFolds.h"
#include "CorvaneUI/WindowModel/WindowTabs.h"

#include "model/CorvaneError.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace corvane::ui {
namespace {

using testing::MemberRow;
using testing::ProjectsFixture;

// Gives std::nullopt when the fixture finds no project with this id, so one comparison covers both
// whether the project exists and what it is called.
std::optional<std::string> loadedName(ProjectsFixture &f, const std::string &id) {
    std::optional<UserProject> project = f.project(id);
    return project ? std::optional(project->name) : std::nullopt;
}

TEST(ProjectChanges, CreateUndoRedoAlternateTheSameTwoStatesUnderOneName) {
    ProjectsFixture f;
    f.operations().createProject("  Tools ", std::nullopt, false, {}, &f.undo);
    f.settle();
    ASSERT_EQ(f.projects.all().size(), 1u);
    // The raw id is kept because undo removes the project. Redo has to bring it back under the
    // same id: with a fresh one, loadedName would give std::nullopt at steps 1 and 3.
    const std::string id = f.projects.all()[0].id().rawValue();
    EXPECT_EQ(f.projects.all()[0].name, "Tools");
    EXPECT_TRUE(f.projects.all()[0].foldsOlderSessions);
    EXPECT_EQ(f.noticeText(), "Made Tools");
    EXPECT_EQ(f.undo.undoActionName(), "New Project");

    // The walk begins with the project made, so even steps undo and odd steps redo: step 0 removes
    // it, step 1 brings it back. Steps 2 and 3 repeat this, which shows that a redo files an undo
    // that works as well as the first one.
    const std::vector<std::optional<std::string>> afterEachStep{std::nullopt, "Tools", std::nullopt,
                                                                "Tools"};
    for (std::size_t step = 0; step < afterEachStep.size(); ++step) {
        if (step % 2 == 0)
            f.undo.undo();
        else
            f.undo.redo();
        f.settle();
        EXPECT_EQ(loadedName(f, id), afterEachStep[step]) << "step " << step;
        // Undo and redo never post a notice, and end the one on show.
        EXPECT_EQ(f.noticeText(), "<none>") << "step " << step;
        // After an undo the action name has to sit on the redo side, and after a redo on the undo
        // side.
        EXPECT_EQ(step % 2 == 0 ? f.undo.redoActionName() : f.undo.undoActionName(), "New Project");
    }
}

TEST(ProjectChanges, UndoingADeletionWritesBackFoldersAndMembers) {
    ProjectsFixture f;
    f.fixture.addSession("claude:a", "2026-01-01T00:00:00Z");
    // The project gets a folder rule here and a member just below, so that an undo restoring only
    // the project's own record would fail the comparison at the end.
    const UserProjectID id = f.addProject("p", "Tools", {testing::folderRule("/work/web")});
    f.fixture.store.setMembership(true, {*SessionKey::fromRawValue("claude:a")}, id,
                                  f.fixture.clock->now());
    // Taken before the deletion as the value to compare with. The two assertions make sure it
    // exists and really holds a member; otherwise a lost membership could go unnoticed.
    const auto before = f.fixture.store.snapshot(id);
    ASSERT_TRUE(before);
    ASSERT_EQ(before->members.size(), 1u);

    f.operations().deleteProject(id, &f.undo);
    f.settle();
    EXPECT_FALSE(f.project("p"));
    EXPECT_EQ(f.noticeText(), "Deleted Tools. Its conversations are still under their folders");
    f.undo.undo();
    f.settle();
    EXPECT_EQ(f.fixture.store.snapshot(id), before);
    EXPECT_EQ(loadedName(f, "p"), "Tools");
}

TEST(ProjectChanges, AChangeWithoutTextRegistersItsUndoButPostsNoNotice) {
    ProjectsFixture f;
    const UserProjectID id = f.addProject("p", "Tools");
    f.operations().renameProject(id, "Kit", &f.undo);
    f.settle();
    EXPECT_EQ(loadedName(f, "p"), "Kit");
    EXPECT_EQ(f.noticeText(), "<none>");
    EXPECT_EQ(f.undo.undoActionName(), "Rename Project");

    // Folding registers nothing and says nothing.
    f.operations().setFoldsOlderSessions(false, id);
    f.settle();
    EXPECT_FALSE(f.project("p")->foldsOlderSessions);
    // The rename is still on top of the undo stack. Had folding registered a step, that step's
    // name would show here instead.
    EXPECT_EQ(f.undo.undoActionName(), "Rename Project");
    EXPECT_EQ(f.noticeText(), "<none>");
}

TEST(ProjectChanges, TheNoticesUndoEndsItAndFilesAStepThatReappliesTheChange) {
    ProjectsFixture f;
    const UserProjectID id = f.addProject("p", "Tools");
    f.operations().archiveProject(id, &f.undo);
    f.settle();
    ASSERT_TRUE(f.project("p")->isArchived());
    // Copied out, because undoing ends the notice on show while the test still uses this one.
    const ProjectNotice notice = *f.changes().projectNotice();
    EXPECT_EQ(notice.text, "Archived Tools. Its folders add nothing until it is unarchived");
    EXPECT_EQ(notice.undo.actionName, "Archive Project");

    // This reverts the archiving and files a step of its own above the one archiveProject
    // registered. The stack then holds two steps: the first Edit › Undo archives the project
    // again, the second unarchives it.
    f.changes().undoProjectChange(notice, &f.undo);
    EXPECT_EQ(f.noticeText(), "<none>"); // at once, before the store has answered
    f.settle();
    EXPECT_FALSE(f.project("p")->isArchived());
    // Edit › Undo first undoes the notice's Undo, then the change's own undo restores again.
    f.undo.undo();
    f.settle();
    EXPECT_TRUE(f.project("p")->isArchived());
    f.undo.undo();
    f.settle();
    EXPECT_FALSE(f.project("p")->isArchived());

    // Without an undo manager the notice's Undo still restores.
    f.operations().archiveProject(id, nullptr);
    f.settle();
    // The revert comes from the notice's own undo field, so it needs no undo manager; passing
    // nullptr only means that no step is filed for it.
    f.changes().undoProjectChange(*f.changes().projectNotice(), nullptr);
    f.settle();
    EXPECT_FALSE(f.project("p")->isArchived());
    EXPECT_EQ(f.noticeText(), "<none>");
}

TEST(ProjectChanges, ANewerNoticeReplacesTheOlderAndLivesItsOwnTenSeconds) {
    ProjectsFixture f;
    const UserProjectID a = f.addProject("a", "Alpha");
    const UserProjectID b = f.addProject("b", "Beta");
    f.operations().archiveProject(a, &f.undo);
    f.settle();
    f.fixture.advance(std::chrono::seconds(3));
    f.operations().archiveProject(b, &f.undo);
    f.settle();
    EXPECT_EQ(f.noticeText(), "Archived Beta. Its folders add nothing until it is unarchived");
    // Ten seconds have now passed since the first notice but only seven since the second. An
    // expiry that belongs to Alpha's notice must not take Beta's away.
    f.fixture.advance(std::chrono::seconds(7));
    EXPECT_NE(f.noticeText(), "<none>");
    // Seven and three make the second notice's full ten seconds, so it ends here.
    f.fixture.advance(std::chrono::seconds(3));
    EXPECT_EQ(f.noticeText(), "<none>");
}

TEST(ProjectChanges, ANoticeOfAClosedWindowExpiresQuietly) {
    ProjectsFixture f;
    const UserProjectID a = f.addProject("a", "Alpha");
    f.operations().archiveProject(a, &f.undo);
    f.settle();
    ASSERT_NE(f.noticeText(), "<none>");
    f.fixture.advance(std::chrono::seconds(5));
    // The window goes away with five seconds of the notice's life left, so the expiry falls due
    // inside the next advance, when there is no window to update.
    f.window.reset();
    f.fixture.advance(std::chrono::seconds(10));
    // The undo step of the gone window is dropped with it.
    f.undo.undo();
    f.settle();
    // Still archived: the undo above found no step to run, so the store was left alone.
    EXPECT_TRUE(f.project("a")->isArchived());
}

TEST(ProjectChanges, FailuresBecomeTheWindowsFailureAndStopTheChange) {
    ProjectsFixture f;
    const UserProjectID id = f.addProject("p", "Tools");
    // The store compares names without regard to case, so renaming "p" to "kit" collides with this
    // "Kit".
    f.addProject("q", "Kit");
    // The store's own error is shown as it is.
    f.operations().renameProject(id, "kit", &f.undo);
    f.settle();
    ASSERT_TRUE(f.window->questions().launchFailure());
    EXPECT_EQ(f.window->questions().launchFailure()->kind(), CorvaneError::Kind::nameTaken);
    EXPECT_FALSE(f.undo.canUndo());
    EXPECT_EQ(loadedName(f, "p"), "Tools");

    // Any other failure reads as an edit that was not saved; nothing is registered or posted.
    f.window->questions().setLaunchFailure(std::nullopt);
    // Throws before it touches the store, so nothing differs afterwards and the failure is
    // editNotSaved, not editPartlySaved. The return type is spelled out because a body that only
    // throws would be deduced as void.
    auto failing = [](const core::SessionStore &) -> std::optional<std::string> {
        throw std::runtime_error("disk full");
    };
    f.changes().changeProject(id, "Rename Project", &f.undo, std::nullopt, failing);
    f.settle();
    ASSERT_TRUE(f.window->questions().launchFailure());
    EXPECT_EQ(*f.window->questions().launchFailure(), CorvaneError::editNotSaved("disk full"));
    // The text of the exception stays in the error's detail; the message for the user is the
    // general sentence.
    EXPECT_EQ(f.window->questions().launchFailure()->userMessage(),
              "That change could not be saved.");
    EXPECT_FALSE(f.undo.canUndo());
    EXPECT_EQ(f.noticeText(), "<none>");
}

// A change that fails with an error of its own is logged with its text in the open, as a failed
// launch is: the journal of a default run says why, not "<private>". An error the change words
// itself (a name already taken) is shown and not logged.
TEST(ProjectChanges, AFailedChangeIsLoggedWithItsTextInTheOpen) {
    if (!testing::LoggedLines::available())
        GTEST_SKIP() << "log lines go to the journal or show private arguments here";
    ProjectsFixture f;
    const UserProjectID id = f.addProject("p", "Tools");
    f.addProject("q", "Kit");
    // Capturing starts after the projects are set up, just before the two failing changes.
    testing::LoggedLines lines;
    f.operations().renameProject(id, "kit", &f.undo);
    f.settle();
    f.changes().changeProject(id, "Rename Project", &f.undo, std::nullopt,
                              [](const core::SessionStore &) -> std::optional<std::string> {
                                  throw std::runtime_error("disk full");
                              });
    f.settle();
    const std::string logged = lines.take();
    EXPECT_NE(logged.find("a project change failed: disk full"), std::string::npos) << logged;
    EXPECT_EQ(logged.find("<private>"), std::string::npos) << logged;
    // The first and last position being equal means the text occurs once. The check for "disk
    // full" above already rules out that both are npos. Two changes failed, so the single line
    // belongs to the second.
    EXPECT_EQ(logged.find("a project change failed: "), logged.rfind("a project change failed: "))
        << "the taken name is not logged: " << logged;
}

// A change that fails after one of its steps took effect says what changed, not "Nothing was
// changed", and the list reads the store again.
TEST(ProjectChanges, AChangeThatStopsHalfWaySaysWhatChangedAndReloads) {
    ProjectsFixture f;
    const UserProjectID id = f.addProject("p", "Tools");
    f.settle();
    // Saves the new name and only then throws, so at the time of the failure the store no longer
    // matches what it held before the change. That difference is what turns the failure into a
    // partly saved edit.
    auto halfWay = [id](const core::SessionStore &store) -> std::optional<std::string> {
        UserProject renamed = store.snapshot(id)->project;
        renamed.name = "Kit";
        store.saveUserProject(renamed);
        throw std::runtime_error("disk full");
    };
    f.changes().changeProject(id, "Rename Project", &f.undo, std::nullopt, halfWay);
    f.settle();
    const auto &failure = f.window->questions().launchFailure();
    ASSERT_TRUE(failure);
    // The second argument is the wording changedParts gives when only the name differs. The
    // recovery suggestion below starts with the same words, capitalised.
    EXPECT_EQ(*failure, CorvaneError::editPartlySaved("disk full", "its name was changed"));
    EXPECT_EQ(failure->userMessage(), "That change was saved only in part.");
    EXPECT_EQ(failure->recoverySuggestion(),
              "Its name was changed; the rest was not. The list shows what is saved now.");
    EXPECT_EQ(loadedName(f, "p"), "Kit") << "the list shows what the store holds";
    // No step is registered for a change that failed, even though part of it was stored.
    EXPECT_FALSE(f.undo.canUndo());
}

// changedParts compares two snapshots. A missing first one reads as made, a missing second one as
// deleted, and equal ones give an empty text. Several differences are joined into one list with
// "and" before the last, and the verb turns from "was" to "were".
TEST(ProjectChanges, NamesWhatAChangeThatStoppedHalfWayLeftDifferent) {
    const UserProject tools(UserProjectID("p"), "Tools", Date{}, std::nullopt, true,
                            {testing::folderRule("/work/web")}, std::nullopt);
    UserProject renamed = tools;
    renamed.name = "Kit";
    // Built on the renamed project, so it differs from the base in name, folders and archiving.
    // The theme in its snapshot adds the fourth difference.
    UserProject moved = renamed;
    moved.folders = {};
    moved.archivedAt = Date{};
    const UserProjectSnapshot base{tools, std::nullopt, {}};
    struct Case {
        std::optional<UserProjectSnapshot> before, after;
        std::string text;
    } cases[] = {
        {base, base, ""},
        {std::nullopt, base, "the project was made"},
        {base, std::nullopt, "the project was deleted"},
        {base, UserProjectSnapshot{renamed, std::nullopt, {}}, "its name was changed"},
        {base, UserProjectSnapshot{moved, ThemeID::custom(), {}},
         "its name, folders, theme and archiving were changed"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ProjectChanges::changedParts(c.before, c.after), c.text) << c.text;
}

TEST(ProjectChanges, AFailedRevertIsShownAndTheProjectsAreReadAgain) {
    ProjectsFixture f;
    const UserProjectID id = f.addProject("p", "Tools");
    f.operations().renameProject(id, "Kit", &f.undo);
    f.settle();
    // Another project takes the old name meanwhile: undoing the rename cannot be stored.
    f.fixture.store.saveUserProject(UserProject(UserProjectID("q"), "Tools", f.fixture.clock->now(),
                                                std::nullopt, true, {}, std::nullopt));
    // This would give "p" its old name back, but "q" holds it by now, so the store refuses with
    // the same error as for a direct rename.
    f.undo.undo();
    f.settle();
    ASSERT_TRUE(f.window->questions().launchFailure());
    EXPECT_EQ(f.window->questions().launchFailure()->kind(), CorvaneError::Kind::nameTaken);
    EXPECT_EQ(loadedName(f, "p"), "Kit");
    // "q" was written straight to the store, so it can only show up here if the projects were read
    // again.
    EXPECT_EQ(loadedName(f, "q"), "Tools"); // read again although the revert failed
    // The redo step is filed although the revert could not be stored.
    EXPECT_EQ(f.undo.redoActionName(), "Rename Project");
}

TEST(ProjectChanges, ShowLeadsToTheTargetAndEndsTheNotice) {
    ProjectsFixture f;
    const UserProjectID active = f.addProject("a", "Alpha");
    const UserProjectID archived = f.addProject("z", "Old", {}, true);
    // Only the target varies; the text and the undo data are fillers. The notice is never posted,
    // so showProjectChange has to work from its argument alone.
    auto notice = [](std::optional<ProjectNotice::Show> show) {
        return ProjectNotice{Uuid::random(),
                             "text",
                             std::move(show),
                             {UserProjectID("a"), std::nullopt, std::nullopt, "Archive Project"}};
    };
    struct Case {
        std::string what;
        ProjectNotice::Show show;
        bool archivedOpen;
        std::optional<UserProjectID> expanded;
    };
    // An archived project needs both sections open, an active one only the projects section. An id
    // that no longer exists is treated like an active project: its block is marked expanded and
    // the archived section stays closed.
    const std::vector<Case> cases{
        {"active project", ProjectNotice::ShowProject{active}, false, active},
        {"archived project", ProjectNotice::ShowProject{archived}, true, archived},
        {"deleted project", ProjectNotice::ShowProject{UserProjectID("gone")}, false,
         UserProjectID("gone")},
        {"archived list", ProjectNotice::ShowArchived{}, true, std::nullopt},
    };
    for (const Case &c : cases) {
        // Both sections are closed before each case, so an open one afterwards was opened by this
        // call. Expanded blocks need no reset, since each case that checks one uses a different
        // id.
        f.sections().setProjectsExpanded(false);
        f.sections().setArchivedProjectsOpen(false);
        f.changes().showProjectChange(notice(c.show));
        EXPECT_TRUE(f.sections().isProjectsExpanded()) << c.what;
        EXPECT_EQ(f.sections().isArchivedProjectsOpen(), c.archivedOpen) << c.what;
        if (c.expanded) {
            EXPECT_TRUE(f.sections().isExpanded(*c.expanded)) << c.what;
        }
    }

    // A session: the list unfolds, recorded as made with no session open, and it is revealed.
    const SessionSummary session = MemberRow{"claude:a", {"a"}}.summary();
    f.changes().showProjectChange(notice(ProjectNotice::ShowSession{session}));
    ASSERT_TRUE(f.window->flags().sessionListFold());
    EXPECT_TRUE(f.window->flags().sessionListFold()->isExpanded);
    EXPECT_FALSE(f.window->flags().sessionListFold()->withSessionsOpen);
    EXPECT_TRUE(f.window->tabs().listSelection().contains(session.key()));

    // Without a target nothing happens and a notice on show stays.
    f.operations().archiveProject(active, &f.undo);
    f.settle();
    ASSERT_NE(f.noticeText(), "<none>");
    // A copy of the notice on show, with its target taken out. Showing it must leave the real
    // notice in place, while the call with the real one ends it.
    ProjectNotice shown = *f.changes().projectNotice();
    shown.show.reset();
    f.changes().showProjectChange(shown);
    EXPECT_NE(f.noticeText(), "<none>");
    f.changes().showProjectChange(*f.changes().projectNotice());
    EXPECT_EQ(f.noticeText(), "<none>");
    f.changes().dismissProjectNotice(); // nothing on show: nothing changes
    EXPECT_EQ(f.noticeText(), "<none>");
}

} // namespace
} // namespace corvane::ui
