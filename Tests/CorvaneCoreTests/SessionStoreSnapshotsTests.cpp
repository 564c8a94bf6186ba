/*
 * Checks that a user project can be captured as a snapshot and that a change between two snapshots
 * can be undone without losing later, unrelated edits. The tests take one snapshot before a change
 * and one after it, often edit again, and then call the revert with the state to leave and the
 * state to reach. What differs between the two snapshots is what gets written back. A missing
 * snapshot stands for a project that does not exist, so the same call also deletes and restores.
 */
#include "StoreRowsFixture.h"

#include "model/CorvaneError.h"
#include "model/StringWarnings.h"

#include <gtest/gtest.h>

namespace corvane::core::testing {
namespace {

class StoreSnapshotsTest : public UserRecordsStoreTest {
protected:
    // Throws instead of using an ASSERT macro, because those return without a value and so cannot
    // be used in a function that returns one. GoogleTest reports the exception as a failure of the
    // running test.
    UserProjectSnapshot snapshotOf(std::string_view id) {
        auto taken = store.snapshot(UserProjectID(std::string(id)));
        if (!taken)
            throw std::runtime_error("no snapshot");
        return *taken;
    }
};

TEST_F(StoreSnapshotsTest, ASnapshotHoldsTheProjectItsThemeAndItsRowsInKeyOrder) {
    EXPECT_EQ(store.snapshot(UserProjectID("p1")), std::nullopt);

    addSession({.key = "claude:b"});
    // Nobody sets claude:b by hand: the /work rule claims it during this save. Its row is
    // therefore dated by the test clock and carries the rule's own date, while the row for
    // claude:a, set by hand, has no rule date.
    store.saveUserProject(project("p1", "One", {rule("/work", epoch)}));
    store.setTheme(ThemeID("custom.T"), UserProjectID("p1"));
    store.setMembership(false, {key("claude:a")}, UserProjectID("p1"),
                        at("2024-02-01 00:00:00.000"));
    // Goes in by plain SQL to get a key that cannot be parsed into the table. The snapshot leaves
    // such a row out, so two members are expected below, not three.
    execute("INSERT INTO user_project_members (project_id, session_key, member, since) VALUES "
            "('p1', 'not a key', 1, '2024-02-01 00:00:00.000')");

    auto snapshot = snapshotOf("p1");
    EXPECT_EQ(snapshot.project, store.userProjects().at(0));
    EXPECT_EQ(snapshot.theme, ThemeID("custom.T"));
    EXPECT_EQ(snapshot.members,
              (std::vector<UserProjectMember>{
                  {key("claude:a"), false, at("2024-02-01 00:00:00.000"), std::nullopt},
                  {key("claude:b"), true, clock->now(), at(epoch)}}));
}

TEST_F(StoreSnapshotsTest, RevertingToNothingDeletesAndRevertingBackRestoresEverything) {
    addSession({.key = "claude:s1"});
    auto created = project("p1", "One", {rule("/work", epoch)});
    store.saveUserProject(created);
    store.setTheme(ThemeID("custom.T"), created.id());
    store.setMembership(true, {key("claude:hand")}, created.id(), at("2024-02-01 00:00:00.000"));
    auto after = snapshotOf("p1");

    // Going from a snapshot to nothing deletes the project together with its member and folder
    // rows.
    store.revertUserProject(created.id(), after, std::nullopt);
    EXPECT_EQ(store.snapshot(created.id()), std::nullopt);
    EXPECT_EQ(members(), std::vector<std::string>{});
    EXPECT_EQ(value<std::int64_t>("SELECT COUNT(*) FROM user_project_folders"), 0);

    // A day passes so that rows stamped with the current time on restore would differ from the
    // snapshot. The equality below holds only if the saved dates are written back.
    clock->advance(std::chrono::hours(24));
    store.revertUserProject(created.id(), std::nullopt, after);
    EXPECT_EQ(store.snapshot(created.id()), after);

    // Both snapshots missing: the project goes, and going again is no error.
    store.revertUserProject(created.id(), std::nullopt, std::nullopt);
    store.revertUserProject(created.id(), std::nullopt, std::nullopt);
    EXPECT_EQ(store.userProjects(), std::vector<UserProject>{});
}

CORVANE_STRING_WARNINGS_OFF
TEST_F(StoreSnapshotsTest, UndoingARenameKeepsFieldsChangedSince) {
    store.saveUserProject(project("p1", "A"));
    auto before = snapshotOf("p1");
    store.updateUserProject(UserProjectID("p1"), [](UserProject &project) { project.name = "B"; });
    auto after = snapshotOf("p1");
    // This edit comes after the second snapshot, so both snapshots agree on the folding flag. They
    // differ only in the name, B against A, and the revert touches only that.
    store.updateUserProject(UserProjectID("p1"),
                            [](UserProject &project) { project.foldsOlderSessions = false; });

    store.revertUserProject(UserProjectID("p1"), after, before);

    auto current = store.userProjects().at(0);
    EXPECT_EQ(current.name, "A");
    EXPECT_FALSE(current.foldsOlderSessions);
}
CORVANE_STRING_WARNINGS_ON

TEST_F(StoreSnapshotsTest, RulesAreMergedByFolderKey) {
    store.saveUserProject(project(
        "p1", "One", {rule("/kept", epoch), rule("/moved", epoch), rule("/removed", epoch)}));
    auto before = snapshotOf("p1");
    store.updateUserProject(UserProjectID("p1"), [](UserProject &project) {
        project.folders = {rule("/kept", epoch), rule("/moved", "2024-02-01 00:00:00.000"),
                           rule("/added", epoch)};
    });
    auto after = snapshotOf("p1");
    // Made after the change being undone: stays.
    store.updateUserProject(UserProjectID("p1"), [](UserProject &project) {
        project.folders.push_back(rule("/later", epoch));
    });

    // Each folder is decided by its path. /kept is the same in both snapshots and stays; /moved
    // gets its epoch date back; /removed, found only in the earlier one, returns; /added, found
    // only in the later one, goes; /later is in neither and is left alone.
    store.revertUserProject(UserProjectID("p1"), after, before);

    std::vector<std::string> folders;
    // The list is held in a local so that the folders outlive the loop header; at() returns a
    // reference, which would not keep a temporary list alive.
    const auto projects = store.userProjects();
    for (const auto &folder : projects.at(0).folders)
        folders.push_back(folder.folder.rawValue() + " " + databaseDate::text(folder.includedAt));
    EXPECT_EQ(folders, (std::vector<std::string>{
                           "/kept 1970-01-01 00:00:00.000", "/later 1970-01-01 00:00:00.000",
                           "/moved 1970-01-01 00:00:00.000", "/removed 1970-01-01 00:00:00.000"}));
}

TEST_F(StoreSnapshotsTest, UndoingAnInclusionRemovesTheRowsItMadeAndFollowsTheSnapshotsOnly) {
    addSession({.key = "claude:s1", .cwd = "/work/a"});
    addSession({.key = "claude:s2", .cwd = "/work/b"});
    store.saveUserProject(project("p1", "One"));
    // Set before the first snapshot, so this row is in both and the revert has no reason to touch
    // it.
    store.setMembership(true, {key("claude:manual")}, UserProjectID("p1"),
                        at("2024-02-01 00:00:00.000"));
    auto before = snapshotOf("p1");
    store.updateUserProject(UserProjectID("p1"), [](UserProject &project) {
        project.folders.push_back(rule("/work", epoch));
    });
    auto after = snapshotOf("p1");
    // Since then: the user took one claimed session out by hand, and a new session came.
    store.setMembership(false, {key("claude:s2")}, UserProjectID("p1"),
                        at("2024-07-01 00:00:00.000"));
    addSession({.key = "claude:s3", .cwd = "/work/c"});
    store.applyFolderRules();
    // Stops the test if the starting rows are wrong, since the result after the revert would then
    // prove nothing.
    ASSERT_EQ(members(), (std::vector<std::string>{"p1 claude:manual 1 hand", "p1 claude:s1 1 rule",
                                                   "p1 claude:s2 0 hand", "p1 claude:s3 1 rule"}));

    // The rows for claude:s1 and claude:s2 are in the later snapshot but not in the earlier one,
    // so both go, even though claude:s2 has since been changed by hand. claude:s3 is in neither
    // and keeps its row, although the rule that made it is gone.
    store.revertUserProject(UserProjectID("p1"), after, before);

    EXPECT_EQ(members(),
              (std::vector<std::string>{"p1 claude:manual 1 hand", "p1 claude:s3 1 rule"}));
    EXPECT_EQ(store.userProjects().at(0).folders, std::vector<ProjectFolderRule>{});
}

TEST_F(StoreSnapshotsTest, ARevertOntoATakenNameChangesNothing) {
    store.saveUserProject(project("p1", "A"));
    store.setTheme(ThemeID("custom.T"), UserProjectID("p1"));
    auto before = snapshotOf("p1");
    store.updateUserProject(UserProjectID("p1"), [](UserProject &project) {
        project.name = "B";
        project.folders.push_back(rule("/work", epoch));
    });
    store.setTheme(ThemeID("custom.U"), UserProjectID("p1"));
    auto after = snapshotOf("p1");
    // Possible because p1 is called B by now. Names are compared without regard to case, so this
    // "a" blocks the return of p1 to "A".
    store.saveUserProject(project("p2", "a"));

    try {
        store.revertUserProject(UserProjectID("p1"), after, before);
        FAIL() << "the revert took a name in use";
    } catch (const CorvaneError &error) {
        EXPECT_EQ(error, CorvaneError::nameTaken("A"));
    }
    // The name, the folders and the theme all differ between the two snapshots. Comparing the
    // whole snapshot shows that the refused name also kept the other two from being written.
    EXPECT_EQ(store.snapshot(UserProjectID("p1")), after);
}

} // namespace
} // namespace corvane::core::testing
