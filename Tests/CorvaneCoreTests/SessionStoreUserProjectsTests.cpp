/*
 * Checks how the store saves, edits, lists and deletes user projects, and how sessions become
 * their members. A save validates the name, replaces the folder rules and lets those rules claim
 * matching sessions; an update does the same through a callback on the stored project. Memberships
 * are rows of their own, marked as made by rule or by hand, so they can outlast the rule that
 * created them. Assertions compare userProjects() with direct SQL on the project, folder and
 * member tables, to catch writes that one of the two views would hide.
 */
#include "StoreRowsFixture.h"

#include "model/CorvaneError.h"

#include <gtest/gtest.h>

namespace corvane::core::testing {
namespace {

using StoreUserProjectsTest = UserRecordsStoreTest;

// Runs the action and returns the kind of the CorvaneError it throws. Any other exception passes
// through and fails the calling test.
CorvaneError::Kind errorKindOf(const std::function<void()> &action) {
    try {
        action();
    } catch (const CorvaneError &error) {
        return error.kind();
    }
    // ADD_FAILURE records the failure and carries on; FAIL would not compile here because it
    // returns from a void function only.
    ADD_FAILURE() << "no error was thrown";
    // Reached only after the failure above is recorded. The value just satisfies the return type,
    // and no test in these cases expects this kind.
    return CorvaneError::Kind::databaseUnavailable;
}

// Keeps the order of the input, so comparing the result also checks how the store sorted the
// projects.
std::vector<std::string> names(const std::vector<UserProject> &projects) {
    std::vector<std::string> names;
    for (const auto &project : projects)
        names.push_back(project.name);
    return names;
}

TEST_F(StoreUserProjectsTest, NamesAreTrimmedAndUniqueWithoutRegardToAsciiCase) {
    store.saveUserProject(project("p1", "  Alpha  "));
    EXPECT_EQ(names(store.userProjects()), std::vector<std::string>{"Alpha"});

    // Caught by hand because the whole error is compared, including the name it carries;
    // errorKindOf would look at the kind alone.
    try {
        store.saveUserProject(project("p2", "alpha"));
        FAIL() << "a second project took the name";
    } catch (const CorvaneError &error) {
        EXPECT_EQ(error, CorvaneError::nameTaken("alpha"));
    }
    EXPECT_EQ(errorKindOf([&] { store.saveUserProject(project("p3", " \n\t ")); }),
              CorvaneError::Kind::invalidName);

    // Its own name in other letters, and names that differ in a non-ASCII letter's case.
    store.saveUserProject(project("p1", "ALPHA"));
    // Tags treat these two letters as the same, project names do not, so both projects can be
    // stored side by side.
    store.saveUserProject(project("p4", "\u00C9mile"));
    store.saveUserProject(project("p5", "\u00E9mile"));
    EXPECT_EQ(names(store.userProjects()),
              (std::vector<std::string>{"ALPHA", "\u00C9mile", "\u00E9mile"}));
}

TEST_F(StoreUserProjectsTest, AFailedSaveWritesNothing) {
    addSession({.key = "claude:s1"});
    store.saveUserProject(project("p1", "Alpha"));
    // The rule would claim the session above if any part of this save went through. The name
    // clashes with "Alpha", so the project, its folder and the membership must all be absent; the
    // one remaining project has no folders, hence the count of 0.
    auto taken = project("p2", "ALPHA", {rule("/work", "1970-01-01 00:00:00.000")});
    EXPECT_THROW(store.saveUserProject(taken), CorvaneError);
    EXPECT_EQ(value<std::int64_t>("SELECT COUNT(*) FROM user_projects"), 1);
    EXPECT_EQ(value<std::int64_t>("SELECT COUNT(*) FROM user_project_folders"), 0);
    EXPECT_EQ(members(), std::vector<std::string>{});
}

TEST_F(StoreUserProjectsTest, ListsEveryProjectByNameIgnoringCaseThenByID) {
    store.saveUserProject(project("3", "beta"));
    store.saveUserProject(project("2", "alpha2"));
    auto archived = project("1", "Alpha");
    // Archiving does not hide a project from the list. It comes back in its sorted place with
    // archivedAt intact, and callers that want only active projects have to filter.
    archived.archivedAt = at("2024-02-01 00:00:00.000");
    store.saveUserProject(archived);

    auto projects = store.userProjects();
    EXPECT_EQ(names(projects), (std::vector<std::string>{"Alpha", "alpha2", "beta"}));
    EXPECT_EQ(projects.front(), archived);
}

TEST_F(StoreUserProjectsTest, ASaveKeepsTheCreationTimeAndTheThemeAndReplacesTheFolders) {
    auto original = project("p1", "Alpha",
                            {rule("/b", "2024-01-02 00:00:00.000"),
                             rule("0123456789ab:/a", "2024-01-03 00:00:00.000", "/a/.git")});
    original.lastFolder = ProjectKey::local("/b");
    store.saveUserProject(original);
    // The theme is written by its own call and is not part of the UserProject passed to a save, so
    // the later save has no theme to hand back to the store.
    store.setTheme(ThemeID("custom.T"), original.id());

    auto stored = store.userProjects().at(0);
    EXPECT_EQ(stored.folders.at(0).folder.rawValue(), "/b");
    EXPECT_EQ(stored.folders.at(1).folder.rawValue(), "0123456789ab:/a");
    EXPECT_EQ(stored.folders.at(1).commonGitDirectory, "/a/.git");
    // The machine part of the folder key is also kept in a column of its own.
    EXPECT_EQ(value<std::string>("SELECT machine FROM user_project_folders WHERE folder = ?",
                                 "0123456789ab:/a"),
              "0123456789ab");
    EXPECT_EQ(stored.lastFolder, ProjectKey::local("/b"));

    // Same id, but with a new creation time, fewer folders and no last folder. Only the creation
    // time must be ignored: the stored one stays at 2024, while the missing folder and the absent
    // lastFolder overwrite what was there.
    auto again = UserProject(original.id(), "Alpha", at("2030-01-01 00:00:00.000"), std::nullopt,
                             false, {rule("/b", "2024-01-02 00:00:00.000")}, std::nullopt);
    store.saveUserProject(again);

    auto reread = store.userProjects().at(0);
    EXPECT_EQ(reread.createdAt, at("2024-01-01 00:00:00.000"));
    EXPECT_FALSE(reread.foldsOlderSessions);
    EXPECT_EQ(reread.lastFolder, std::nullopt);
    EXPECT_EQ(reread.folders.size(), 1u);
    // Replacing the whole row on save, instead of updating it, would lose this value.
    EXPECT_EQ(value<std::string>("SELECT theme_id FROM user_projects"), "custom.T");
}

TEST_F(StoreUserProjectsTest, RowsThatDoNotMakeARuleAreLeftOut) {
    store.saveUserProject(project("p1", "Alpha", {rule("/good", "2024-01-02 00:00:00.000")}));
    // Written with SQL to get past the store's own checks. One row has a folder that is not
    // absolute, the other a time that cannot be parsed; reading drops each of them and still
    // returns the project with its valid rule.
    execute("INSERT INTO user_project_folders (project_id, folder, included_at) VALUES "
            "('p1', 'relative/path', '2024-01-02 00:00:00.000'), "
            "('p1', '/bad-date', 'yesterday')");
    auto folders = store.userProjects().at(0).folders;
    ASSERT_EQ(folders.size(), 1u);
    EXPECT_EQ(folders[0].folder.rawValue(), "/good");
}

TEST_F(StoreUserProjectsTest, ASaveClaimsTheSessionsOfItsFoldersAndRemovingARuleKeepsThem) {
    // The first session runs below /work and matches the rule; the second lies outside and must
    // not appear among the members.
    addSession({.key = "claude:s1", .conversation = "c1", .cwd = "/work/app"});
    addSession({.key = "claude:s2", .cwd = "/elsewhere"});
    auto alpha = project("p1", "Alpha", {rule("/work", "1970-01-01 00:00:00.000")});
    store.saveUserProject(alpha);
    EXPECT_EQ(members(), std::vector<std::string>{"p1 claude:s1 1 rule"});
    EXPECT_EQ(value<std::string>("SELECT since FROM user_project_members"),
              "2024-06-01 12:00:00.000");

    // Membership is stored when the rule claims a session, not worked out from the folders on each
    // read, so taking the rule away leaves the row and its "rule" mark in place.
    alpha.folders.clear();
    store.saveUserProject(alpha);
    EXPECT_EQ(members(), std::vector<std::string>{"p1 claude:s1 1 rule"});
}

TEST_F(StoreUserProjectsTest, UpdateEditsTheStoredProjectAndStampsItsRules) {
    addSession({.key = "claude:s1", .cwd = "/work/app"});
    store.saveUserProject(project("p1", "Alpha"));

    // The callback edits the project as stored. Saving then trims the name, but the returned
    // project still has the callback's spelling, so the clean name has to be read back from the
    // store.
    auto edited = store.updateUserProject(UserProjectID("p1"), [&](UserProject &project) {
        project.name = " Renamed ";
        project.folders.push_back(rule("/work", "1970-01-01 00:00:00.000"));
    });
    ASSERT_TRUE(edited);
    EXPECT_EQ(edited->name, " Renamed ");
    EXPECT_EQ(names(store.userProjects()), std::vector<std::string>{"Renamed"});
    EXPECT_EQ(members(), std::vector<std::string>{"p1 claude:s1 1 rule"});

    store.deleteUserProject(UserProjectID("p1"));
    // The flag shows that the callback is not run for a project that is gone; the count below
    // shows that the update did not bring it back.
    bool called = false;
    EXPECT_EQ(store.updateUserProject(UserProjectID("p1"), [&](UserProject &) { called = true; }),
              std::nullopt);
    EXPECT_FALSE(called);
    EXPECT_EQ(value<std::int64_t>("SELECT COUNT(*) FROM user_projects"), 0);
}

TEST_F(StoreUserProjectsTest, AnUpdateThatTakesAnotherProjectsNameChangesNothing) {
    store.saveUserProject(project("p1", "Alpha"));
    store.saveUserProject(project("p2", "Beta"));
    // An update is held to the same name rule as a save: "alpha" belongs to p1 in other letters,
    // so p2 keeps its old name.
    EXPECT_EQ(errorKindOf([&] {
                  store.updateUserProject(UserProjectID("p2"),
                                          [](UserProject &project) { project.name = "alpha"; });
              }),
              CorvaneError::Kind::nameTaken);
    EXPECT_EQ(names(store.userProjects()), (std::vector<std::string>{"Alpha", "Beta"}));
}

TEST_F(StoreUserProjectsTest, DeletingRemovesTheProjectWithItsRows) {
    addSession({.key = "claude:s1", .cwd = "/work/app"});
    store.saveUserProject(project("p1", "Alpha", {rule("/work", "1970-01-01 00:00:00.000")}));
    store.saveUserProject(project("p2", "Beta"));
    // The session is now in both projects, in p1 by rule and in p2 by hand. Deleting p1 must take
    // only its own membership.
    store.setMembership(true, {key("claude:s1")}, UserProjectID("p2"),
                        at("2024-05-01 00:00:00.000"));

    store.deleteUserProject(UserProjectID("p1"));
    // Deleting an id that was never stored is accepted and changes nothing.
    store.deleteUserProject(UserProjectID("never-stored"));

    EXPECT_EQ(names(store.userProjects()), std::vector<std::string>{"Beta"});
    EXPECT_EQ(value<std::int64_t>("SELECT COUNT(*) FROM user_project_folders"), 0);
    EXPECT_EQ(members(), std::vector<std::string>{"p2 claude:s1 1 hand"});
}

TEST_F(StoreUserProjectsTest, MembershipCoversEveryThreadSegmentOnceByHand) {
    addSession({.key = "claude:a", .conversation = "c1"});
    addSession({.key = "claude:b", .conversation = "c1"});
    addSession({.key = "claude:c"});
    store.saveUserProject(project("p1", "Alpha", {rule("/work", "1970-01-01 00:00:00.000")}));
    // All three sessions start as members by rule, so the change to "hand" below is visible.
    ASSERT_EQ(members().size(), 3u);

    // Both keys name the same thread, yet each segment gets one row. Removing by hand does not
    // delete the row: it becomes member 0 with source "hand", which records the decision. The
    // session outside the thread keeps its rule membership.
    store.setMembership(false, {key("claude:b"), key("claude:a")}, UserProjectID("p1"),
                        at("2024-07-01 00:00:00.000"));
    EXPECT_EQ(members(), (std::vector<std::string>{"p1 claude:a 0 hand", "p1 claude:b 0 hand",
                                                   "p1 claude:c 1 rule"}));
    // A single distinct time shows that both segments received the time passed in.
    EXPECT_EQ(values<std::string>("SELECT DISTINCT since FROM user_project_members WHERE "
                                  "member = 0"),
              std::vector<std::string>{"2024-07-01 00:00:00.000"});

    store.setMembership(true, {}, UserProjectID("p1"), at("2024-08-01 00:00:00.000"));
    EXPECT_EQ(members().size(), 3u);
}

TEST_F(StoreUserProjectsTest, AThemeIsSetAndClearedWithoutTouchingTheProject) {
    store.saveUserProject(project("p1", "Alpha"));
    store.setTheme(ThemeID("custom.T"), UserProjectID("p1"));
    // An unknown project is ignored without an error, and the final list shows that no row was
    // created for it.
    store.setTheme(ThemeID("custom.T"), UserProjectID("missing"));
    EXPECT_EQ(value<std::string>("SELECT theme_id FROM user_projects WHERE id = 'p1'"), "custom.T");
    store.setTheme(std::nullopt, UserProjectID("p1"));
    EXPECT_EQ(value<std::string>("SELECT theme_id FROM user_projects WHERE id = 'p1'"),
              std::nullopt);
    EXPECT_EQ(store.userProjects(), std::vector<UserProject>{project("p1", "Alpha")});
}

} // namespace
} // namespace corvane::core::testing
