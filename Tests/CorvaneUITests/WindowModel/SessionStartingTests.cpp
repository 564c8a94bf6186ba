/*
 * Checks what starting a session from a window leaves behind: the open tab, its provisional or
 * stored row, and the project memberships in the store. A test marks an agent as installed, queues
 * a launch in the fake launcher, calls startSession and then settles the fixture so the awaited
 * work can finish. What is read before settling therefore happened at once, and what is read after
 * it came from the launch. The two plain table tests need no fixture, as they call static
 * functions of SessionStarting.
 */
#include "WindowModel/ActionsFixture.h"
#include "WindowModel/WindowTestValues.h"

#include "CorvaneUI/Browser/ProjectGroup.h"
#include "CorvaneUI/Runner/AgentInstallations.h"
#include "CorvaneUI/Runner/RunLaunching.h"
#include "CorvaneUI/WindowModel/SessionStarting.h"
#include "CorvaneUI/WindowModel/WindowTabs.h"

#include "CorvaneUI/Runner/RunLookup.h"
#include "model/UserProject.h"

#include <gtest/gtest.h>

namespace corvane::ui {
namespace {

using testing::ActionsFixture;
using testing::SessionRow;

using testing::installed;

// Saves the project before returning its id, so a membership written for that id finds a stored
// project. An id that was made but not saved stands for a project that is gone.
UserProjectID savedProject(ActionsFixture &f, const std::string &name) {
    UserProject project(UserProjectID::make(), name, f.fixture.clock->now(), std::nullopt, true, {},
                        std::nullopt);
    f.fixture.store.saveUserProject(project);
    return project.id();
}

// Empty when the project has no snapshot and also when the session has no entry in it. A session
// kept out of a project does have an entry, with isMember false, so finding one does not yet mean
// the session belongs.
std::optional<UserProjectMember> memberOf(ActionsFixture &f, const UserProjectID &project,
                                          const SessionKey &key) {
    auto snapshot = f.fixture.store.snapshot(project);
    if (!snapshot)
        return std::nullopt;
    for (const UserProjectMember &member : snapshot->members)
        if (member.session == key)
            return member;
    return std::nullopt;
}

// Two inputs decide the name separately. The key decides the form: a launch key gives "starting",
// another key gives "New ... session". The provider decides the agent's name, so "claude:abc" with
// codex reads "New Codex session".
TEST(SessionStarting, NamesTheProvisionalRowByTheKeysPrefixOnly) {
    const ExecutionID execution = testing::executionID(7);
    struct Case {
        SessionKey key;
        ProviderID provider;
        std::string name;
    } cases[] = {
        {testing::key("claude:abc"), ProviderID::claudeCode, "New Claude Code session"},
        {testing::key("codex:abc"), ProviderID::codex, "New Codex session"},
        {SessionKey::launch(execution), ProviderID::codex, "Codex \u00b7 starting"},
        {SessionKey::launch(execution), ProviderID::claudeCode, "Claude Code \u00b7 starting"},
        // The agent's name follows the instance, the form follows the key.
        {testing::key("claude:abc"), ProviderID::codex, "New Codex session"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(SessionStarting::provisionalName(c.key, c.provider), c.name) << c.key.rawValue();
}

// The folder is compared after its path is tidied, and the computer must match as well.
// "/work/app/" and "/work/./app" both find "/work/app", while the parent "/work" finds nothing.
TEST(SessionStarting, FindsAKnownProjectByFolderAndComputer) {
    const MachineID studio = testing::studio();
    ProjectRef local{"/work/app",      "/work/app", "/work/app/.git",
                     "/work/app/.git", false,       std::nullopt};
    ProjectRef remote{"/srv/site", std::nullopt, std::nullopt, std::nullopt, false, studio};
    // The first group carries no project, so the lookup has to pass over it without reading one.
    std::vector<ProjectGroup> groups = {
        ProjectGroup(ProjectGroup::noProjectID(), std::nullopt, {}, std::nullopt),
        ProjectGroup(local.key(), local, {}, std::nullopt),
        ProjectGroup(remote.key(), remote, {}, std::nullopt),
    };
    struct Case {
        std::string folder;
        std::optional<MachineID> machine;
        std::optional<ProjectRef> found;
    } cases[] = {
        {"/work/app", std::nullopt, local},
        {"/work/app/", std::nullopt, local},
        {"/work/./app", std::nullopt, local},
        {"/work/app", studio, std::nullopt},       // same path, another computer
        {"/srv/site", std::nullopt, std::nullopt}, // the remote folder is not this computer's
        {"/srv/site", studio, remote},
        {"/work", std::nullopt, std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(SessionStarting::knownProject(groups, c.folder, c.machine), c.found) << c.folder;
}

TEST(SessionStarting, OpensTheNewSessionAtOnceAndWritesItsMembershipsInOrder) {
    ActionsFixture f;
    f.runner.runner->installations().setAvailability(
        {{ProviderInstance::local(ProviderID::codex), installed()}});
    // The launch reports a launch key rather than an agent's session key, so no stored row matches
    // it and the tab shows the provisional one.
    const SessionKey launched = SessionKey::launch(testing::executionID(1));
    f.runner.launcher->launches.push_back(
        {testing::execution(1, ExecutionHost::tmux("/s", "a"), 0, std::nullopt, ProviderID::codex),
         launched});
    const UserProjectID a = savedProject(f, "A");
    const UserProjectID b = savedProject(f, "B");
    const UserProjectID c = savedProject(f, "C");
    const UserProjectID out = savedProject(f, "Out");
    const UserProjectID alsoOut = savedProject(f, "Also out");
    AppModel &window = f.window();
    // The sheet is shown first, as otherwise the check that it hides would pass without
    // startSession doing anything.
    window.starting().setNewSessionVisible(true);

    window.starting().startSession("/work/app/", ProviderInstance::local(ProviderID::codex),
                                   {a, b, c}, {out, alsoOut});
    EXPECT_FALSE(window.starting().newSessionVisible()) << "the sheet hides at once";
    f.settle();

    ASSERT_TRUE(window.tabs().openSession());
    const SessionSummary &row = *window.tabs().openSession();
    EXPECT_EQ(row.key(), launched);
    EXPECT_EQ(row.displayName(), "Codex \u00b7 starting");
    EXPECT_EQ(row.provider(), ProviderID::codex);
    // The working directory keeps the trailing slash as it was given, while the project's key is
    // the tidied "/work/app".
    EXPECT_EQ(row.workingDirectory(), std::filesystem::path("/work/app/"));
    ASSERT_TRUE(row.project());
    EXPECT_EQ(row.project()->key().rawValue(), "/work/app");
    // The window knows no group for this folder, so the project is made from the path alone and
    // has no repository.
    EXPECT_FALSE(row.project()->repositoryRoot);
    EXPECT_FALSE(row.project()->isMissing);
    EXPECT_EQ(row.createdAt(), f.fixture.clock->now());
    EXPECT_EQ(row.lastActivityAt(), f.fixture.clock->now());
    EXPECT_EQ(row.lastOpenedAt(), f.fixture.clock->now());
    EXPECT_EQ(row.segmentCount(), 1);
    EXPECT_EQ(row.userProjects(), (std::vector<UserProjectID>{a, b, c}));
    EXPECT_EQ(f.openKeys(), std::vector<std::string>{launched.rawValue()});
    EXPECT_EQ(window.tabs().useOrder(), std::vector<SessionKey>{launched});

    const Date joined = f.fixture.clock->now();
    const UserProjectID joinedOrder[] = {a, b, c};
    // Joined projects get times one millisecond apart in the order they were chosen: A at now, B
    // at now + 1 ms, C at now + 2 ms. With equal times the order could not be read back from the
    // store.
    for (int i = 0; i < 3; ++i) {
        auto member = memberOf(f, joinedOrder[i], launched);
        ASSERT_TRUE(member) << i;
        EXPECT_TRUE(member->isMember);
        EXPECT_EQ(member->since, joined + std::chrono::milliseconds(i)) << i;
    }
    // Projects the session is kept out of are written too, as entries with isMember false. They
    // all carry the plain time, since their order does not matter.
    for (const UserProjectID &project : {out, alsoOut}) {
        auto member = memberOf(f, project, launched);
        ASSERT_TRUE(member);
        EXPECT_FALSE(member->isMember);
        EXPECT_EQ(member->since, joined);
    }
}

// Two things are checked in one start: a session already in the store is shown from there, and a
// membership write that fails does not hold up the next one.
TEST(SessionStarting, TheStoredRowReplacesTheProvisionalOneAndAFailedMembershipStopsNothing) {
    ActionsFixture f;
    f.runner.runner->installations().setAvailability(
        {{ProviderInstance::local(ProviderID::claudeCode), installed()}});
    // The session is stored before the launch that names it, so its row can be found as soon as
    // the launch returns.
    f.fixture.addSession("claude:new", "2024-03-01 10:00:00.000");
    f.runner.launcher->launches.push_back(f.runner.launchOf(1, "claude:new"));
    ProjectRef app{"/work/app",      "/work/app", "/work/app/.git",
                   "/work/app/.git", false,       std::nullopt};
    const UserProjectID gone = UserProjectID::make(); // deleted before the write: it fails
    const UserProjectID kept = savedProject(f, "Kept");
    AppModel &window = f.window();

    window.starting().startSession("/work/app", ProviderInstance::local(ProviderID::claudeCode),
                                   {gone, kept}, {});
    f.settle();

    ASSERT_TRUE(window.tabs().openSession());
    EXPECT_EQ(window.tabs().openSession()->key().rawValue(), "claude:new");
    EXPECT_EQ(window.tabs().openSession()->firstQuery(), "hello") << "the stored row";
    auto member = memberOf(f, kept, testing::key("claude:new"));
    ASSERT_TRUE(member) << "the write after the failed one is still made";
    // The offset follows the place in the chosen list, not the number of writes that worked: the
    // failed project was at 0, so this one at 1 still gets now + 1 ms.
    EXPECT_EQ(member->since, f.fixture.clock->now() + std::chrono::milliseconds(1));
}

// The two cases differ in what happens to the sheet. A launch that fails leaves its reason with
// the runner, while a window without a runner does not begin and keeps the sheet up.
TEST(SessionStarting, AFailedLaunchOrAMissingRunnerOpensNothing) {
    ActionsFixture f;
    f.runner.runner->installations().setAvailability(
        {{ProviderInstance::local(ProviderID::claudeCode), installed()}});
    AppModel &window = f.window();
    window.starting().setNewSessionVisible(true);
    window.starting().startSession("/work/app", ProviderInstance::local(ProviderID::claudeCode), {},
                                   {}); // the launcher has nothing to launch: it throws
    f.settle();
    EXPECT_FALSE(window.tabs().openSession());
    EXPECT_TRUE(f.openKeys().empty());
    EXPECT_TRUE(f.runner.runner->launching().launchFailure()) << "the runner's alert says why";

    // Passing false builds this window without a runner, although the fixture still has one.
    AppModel &bare = f.window(WindowID::openingFor(testing::key("claude:x")), false);
    bare.starting().setNewSessionVisible(true);
    bare.starting().startSession("/work/app", ProviderInstance::local(ProviderID::claudeCode), {},
                                 {});
    f.settle();
    EXPECT_TRUE(bare.starting().newSessionVisible()) << "without a runner the sheet stays";
    EXPECT_FALSE(bare.tabs().openSession());
}

// The memberships belong to the session and not to the window, so both the joined and the excluded
// project must be written after the window is gone.
TEST(SessionStarting, AWindowClosedWhileTheLaunchIsAwaitedStillRecordsTheChosenProjects) {
    ActionsFixture f;
    f.runner.runner->installations().setAvailability(
        {{ProviderInstance::local(ProviderID::codex), installed()}});
    const SessionKey launched = SessionKey::launch(testing::executionID(1));
    f.runner.launcher->launches.push_back(
        {testing::execution(1, ExecutionHost::tmux("/s", "a"), 0, std::nullopt, ProviderID::codex),
         launched});
    const UserProjectID joined = savedProject(f, "Joined");
    const UserProjectID out = savedProject(f, "Out");
    AppModel &window = f.window();
    window.starting().startSession("/work/app", ProviderInstance::local(ProviderID::codex),
                                   {joined}, {out});
    // The launch is still pending here because nothing has been settled since startSession. The
    // window reference must not be used after this line, so the checks below go through the
    // fixture.
    f.windows.clear(); // closed while the runner launches
    f.settle();

    EXPECT_TRUE(f.runner.runner->lookup().running(launched)) << "the agent runs all the same";
    EXPECT_TRUE(f.openKeys().empty()) << "no window is left to show it";
    auto member = memberOf(f, joined, launched);
    ASSERT_TRUE(member) << "the session still joins the project chosen for it";
    EXPECT_TRUE(member->isMember);
    auto kept = memberOf(f, out, launched);
    ASSERT_TRUE(kept);
    EXPECT_FALSE(kept->isMember);
}

} // namespace
} // namespace corvane::ui
