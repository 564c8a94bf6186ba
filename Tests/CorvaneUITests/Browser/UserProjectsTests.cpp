/*
 * Checks how UserProjects loads its list and its favourites count from a store, keeps them through
 * failures and answers lookups. A FakeSessionStore supplies the data and counts the calls, which
 * run on a background pool. A load is therefore a coroutine that finish() waits for by running the
 * event loop, and after that the test can read the results directly.
 */
#include "Browser/FakeSessionStore.h"
#include "Kit/LoggedLines.h"

#include "CorvaneUI/Browser/UserProjects.h"
#include "CorvaneUI/Kit/EventLoop.h"

#include "CorvaneCore/Database/CorvaneDatabase.h"

#include <QTest>
#include <QThreadPool>

#include <gtest/gtest.h>

namespace corvane::ui {
namespace {

using testing::FakeSessionStore;

// Archived means having an archive date; Date's zero value is enough for that.
UserProject project(const std::string &id, const std::string &name, bool archived = false,
                    std::vector<ProjectFolderRule> folders = {}) {
    return UserProject(UserProjectID(id), name, Date{},
                       archived ? std::optional(Date{}) : std::nullopt, true, std::move(folders),
                       std::nullopt);
}

// The store keeps its state as bytes and the count is decimal text in them: bytes("3"), not a
// binary 3.
Bytes bytes(std::string_view text) {
    return Bytes(text.begin(), text.end());
}

const std::string favouritesKey(core::CorvaneDatabase::favoritesBecameProjectsKey);

class UserProjectsTest : public ::testing::Test {
protected:
    // A store call the test saw done still hands its end back to the task that made it.
    ~UserProjectsTest() override {
        // Pool first, then loop: a call still running could post its end after a drain, and that
        // end would be left over when the members are destroyed.
        background.pool().waitForDone();
        EventLoop::drain();
    }

    // Store calls run on the background pool: wait for the task to finish.
    static void finish(QCoro::Task<> task) {
        bool done = false;
        // Captures nothing because the closure is gone after this statement; the task and the
        // flag's address live on as parameters in the coroutine's frame.
        auto waiting = [](QCoro::Task<> t, bool *flag) -> QCoro::Task<> {
            co_await std::move(t);
            *flag = true;
        }(std::move(task), &done);
        // Runs the event loop until the flag is set, for at most 10 s. A failed ASSERT returns
        // from finish() alone: the test is marked as failed but goes on.
        ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, 10000));
    }

    FakeSessionStore store;
    Background background;
};

TEST_F(UserProjectsTest, LoadsProjectsAndTheFavouritesCountOnce) {
    store.userProjectList = {project("1", "api"), project("2", "Old", true), project("3", "web")};
    store.state[favouritesKey] = bytes("3");
    UserProjects projects(store, background);
    finish(projects.load());
    // The archived project counts too, as all() does not filter.
    EXPECT_EQ(projects.all().size(), 3u);
    EXPECT_EQ(projects.fromFavorites(), 3);
    EXPECT_EQ(store.ruleApplications(), 1);

    // A second load() asks the store for neither the projects nor the rules again; a fresh read
    // takes reload().
    finish(projects.load());
    EXPECT_EQ(store.projectReads(), 1);
    EXPECT_EQ(store.ruleApplications(), 1);
}

TEST_F(UserProjectsTest, ASecondLoadWhileTheFirstWaitsReturnsAtOnce) {
    UserProjects projects(store, background);
    store.closeGate();
    // A QCoro task starts running at the call, so this load is already under way when the second
    // one is made.
    auto first = projects.load();
    finish(projects.load()); // returns although the first still waits for the store
    // The gate is still closed here, so loaded() says that loading has begun, not that the list
    // has arrived.
    EXPECT_TRUE(projects.loaded());
    store.openGate();
    finish(std::move(first));
    EXPECT_EQ(store.projectReads(), 1);
}

TEST_F(UserProjectsTest, ReadsOnlyAPositiveDecimalCount) {
    // A plus sign is accepted, surrounding spaces are not. The largest value is 2^63 - 1, the top
    // of int64; one more overflows and gives no count instead of wrapping or being capped.
    const std::vector<std::pair<std::string, std::optional<std::int64_t>>> cases{
        {"3", 3},
        {"+3", 3},
        {"0", std::nullopt},
        {"-2", std::nullopt},
        {" 3", std::nullopt},
        {"3 ", std::nullopt},
        {"three", std::nullopt},
        {"", std::nullopt},
        {"9223372036854775807", 9223372036854775807},
        {"9223372036854775808", std::nullopt},
    };
    for (const auto &[text, expected] : cases)
        EXPECT_EQ(UserProjects::parseFavoritesCount(text), expected) << "\"" << text << "\"";
}

TEST_F(UserProjectsTest, FailuresKeepWhatWasShown) {
    store.failRules = true;
    store.failProjects = true;
    store.state[favouritesKey] = bytes("2");
    UserProjects projects(store, background);
    // Applying the rules, reading the projects and reading the count are separate steps: the first
    // two fail here and the third still runs.
    finish(projects.load());
    EXPECT_TRUE(projects.all().empty());
    EXPECT_EQ(projects.fromFavorites(), 2); // the count is read all the same

    store.failProjects = false;
    store.userProjectList = {project("1", "api")};
    finish(projects.reload());
    ASSERT_EQ(projects.all().size(), 1u);
    store.failProjects = true;
    // The failed reload leaves the one project from the reload before it in place.
    finish(projects.reload());
    EXPECT_EQ(projects.all().size(), 1u);
}

// A store's error text may hold folder paths and project names: the lines keep it private.
TEST_F(UserProjectsTest, FailuresAreLoggedWithoutTheStoresText) {
    if (!testing::LoggedLines::available())
        GTEST_SKIP() << "log lines go to the journal or show private arguments here";
    store.failRules = true;
    store.failProjects = true;
    UserProjects projects(store, background);
    // Created before load(), because both messages are written during it.
    testing::LoggedLines lines;
    finish(projects.load());
    const std::string logged = lines.take();
    EXPECT_NE(logged.find("projects' folders were not applied: <private>"), std::string::npos)
        << logged;
    EXPECT_NE(logged.find("projects would not load: <private>"), std::string::npos) << logged;
    EXPECT_EQ(logged.find("locked"), std::string::npos) << logged;
    EXPECT_EQ(logged.find("could not be applied"), std::string::npos) << logged;
}

TEST_F(UserProjectsTest, DismissingTheNoteForgetsTheCount) {
    store.state[favouritesKey] = bytes("4");
    UserProjects projects(store, background);
    finish(projects.load());
    projects.dismissFavoritesNote();
    EXPECT_FALSE(projects.fromFavorites());
    // The count is gone from memory at once, but its stored value is removed in the background, so
    // the test has to wait for that.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !store.uiState(favouritesKey); }, 10000));
}

TEST_F(UserProjectsTest, LooksUpProjectsByIdentityNameAndFolder) {
    const auto rule = [](const std::string &path) {
        return ProjectFolderRule{ProjectKey::local(path), std::nullopt, Date{}};
    };
    // Projects 1 and 2 have the same folder rule, so it is being archived that keeps 2 out of the
    // answer for /w/site/docs below.
    store.userProjectList = {project("1", "Work", false, {rule("/w")}),
                             project("2", "Old", true, {rule("/w")}),
                             project("3", "web", false, {rule("/w/site")})};
    UserProjects projects(store, background);
    finish(projects.load());

    const auto ids = [](const std::vector<UserProject> &list) {
        std::vector<std::string> out;
        for (const UserProject &p : list)
            out.push_back(p.id().rawValue());
        return out;
    };
    EXPECT_EQ(ids(projects.active()), (std::vector<std::string>{"1", "3"}));
    EXPECT_EQ(ids(projects.archived()), (std::vector<std::string>{"2"}));
    EXPECT_EQ(projects.project(UserProjectID("3"))->name, "web");
    EXPECT_FALSE(projects.project(UserProjectID("9")));
    // The explicit string_view selects the lookup by name over the one by identity. Names match
    // without regard to case or surrounding whitespace, and archived projects are found as well.
    EXPECT_EQ(projects.project(std::string_view("  WORK \n"))->id().rawValue(), "1");
    EXPECT_EQ(projects.project(std::string_view("old"))->id().rawValue(), "2");
    EXPECT_FALSE(projects.project(std::string_view("nobody")));
    // /w/site/docs lies under /w and under /w/site. Both projects are returned, not just the one
    // with the nearest folder.
    EXPECT_EQ(ids(projects.adding(ProjectKey::local("/w/site/docs"), std::nullopt)),
              (std::vector<std::string>{"1", "3"}));
}

} // namespace
} // namespace corvane::ui
