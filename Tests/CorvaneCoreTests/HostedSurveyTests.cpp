/*
 * Checks how a session found on the tmux server is turned back into an Execution from its stored
 * variables and its pane, and which launch folders count as left over. The rebuilding tests go
 * through rebuilt(), which fixes the identity, server, home folder and clock time, so a test
 * varies just the variables and the pane's creation time. The server and the pane there are
 * made-up values, with no tmux behind them. The launch folder test works on real entries in a
 * temporary folder.
 */
#include "CorvaneCore/Execution/HostedSurvey.h"

#include "TerminalFixture.h"

#include "model/Json.h"
#include "model/Uuid.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>

using namespace corvane;
using namespace corvane::core;
using namespace corvane::core::testing;

namespace {

// Parsed from upper case, while the session name in pane() and the texts made from an identity are
// lower case.
const ExecutionID execution(*Uuid::parse("0A1B2C3D-4E5F-6071-8293-A4B5C6D7E8F9"));
// The two times differ so that a launch time taken from the pane can be told from one taken from
// the clock.
const Date now = date::fromSecondsSince1970(1800000000);
const Date created = date::fromSecondsSince1970(1700000000);

// Made on first use and shared by the tests. It has no runner, as the tests want its socket path
// for the expected host and give it no command.
const TmuxServer &server() {
    static const TmuxServer value("/usr/bin/tmux", "/s/tmux.sock", "/s/tmux.conf", nullptr);
    return value;
}

// The values go by position, so they must follow the order of the fields in Pane. Passing nullopt
// stands for a pane whose creation time is not known.
TmuxServer::Pane pane(std::optional<Date> createdAt = created) {
    return {"cv-0a1b2c3d-4e5f-6071-8293-a4b5c6d7e8f9",
            4242,
            false,
            std::nullopt,
            std::nullopt,
            createdAt,
            std::nullopt,
            std::nullopt};
}

std::optional<Execution> rebuilt(const std::map<std::string, std::string> &metadata,
                                 std::optional<Date> createdAt = created) {
    return hostedExecution(execution, pane(createdAt), metadata, server(), "/home/someone", now);
}

} // namespace

TEST(HostedExecution, RebuildsTheExecutionFromTheSessionsVariablesAndPane) {
    // The values differ from the fallbacks, so a variable that was ignored would show: the role is
    // not agent, the folder is not the home folder, and the launch time lies between created and
    // now.
    const auto result = rebuilt({{"CORVANE_PROVIDER", "codex"},
                                 {"CORVANE_EXECUTION_ID", "ffffffff-0000-0000-0000-000000000000"},
                                 {"CORVANE_ROLE", "shell"},
                                 {"CORVANE_LAUNCHED_AT", "1750000000.5"},
                                 {"CORVANE_WORKING_DIRECTORY", "/work/project one"},
                                 {"CORVANE_REMOTE_CONTROL_NAME", "Fix the build"},
                                 {"CORVANE_REJOINED_ENTRY", "entry-7"}});
    ASSERT_TRUE(result);
    // The identity is the session name's, never the stored variable's.
    EXPECT_EQ(*result, Execution(execution, ProviderID::codex, "/work/project one",
                                 date::fromSecondsSince1970(1750000000.5), ExecutionOrigin::corvane,
                                 ProcessRef::local(4242), std::nullopt,
                                 ExecutionHost::tmux("/s/tmux.sock",
                                                     "cv-0a1b2c3d-4e5f-6071-8293-a4b5c6d7e8f9"),
                                 ExecutionRole::shell, "Fix the build", "entry-7", true));
}

TEST(HostedExecution, NeedsAProviderItKnows) {
    // The provider is matched exactly, so "Claude" with a capital is as unknown as an empty or
    // missing one. Without a provider there is no execution at all, while the other variables have
    // fallbacks.
    for (const auto &metadata :
         std::vector<std::map<std::string, std::string>>{{},
                                                         {{"CORVANE_PROVIDER", "none"}},
                                                         {{"CORVANE_PROVIDER", "Claude"}},
                                                         {{"CORVANE_PROVIDER", ""}},
                                                         {{"CORVANE_ROLE", "agent"}}}) {
        EXPECT_FALSE(rebuilt(metadata));
    }
    // The stored word is "claude", though the provider it names is claudeCode.
    EXPECT_EQ(rebuilt({{"CORVANE_PROVIDER", "claude"}})->provider(), ProviderID::claudeCode);
}

TEST(HostedExecution, FillsWhatTheVariablesLeaveOut) {
    // With the provider alone, the role falls back to agent, the folder to the home folder passed
    // in, and the launch time to the pane's creation time.
    const auto bare = rebuilt({{"CORVANE_PROVIDER", "claude"}});
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->role(), ExecutionRole::agent);
    EXPECT_EQ(bare->workingDirectory(), "/home/someone");
    EXPECT_EQ(bare->launchedAt(), created);
    EXPECT_EQ(bare->remoteControlName(), std::nullopt);
    EXPECT_EQ(bare->rejoinedEntry(), std::nullopt);
    // No Remote Control name was stored either, so the missing entry counts as known to be none.
    EXPECT_TRUE(bare->isEntryKnown());
    EXPECT_FALSE(bare->exit());

    // No launch time anywhere: the clock's now.
    EXPECT_EQ(rebuilt({{"CORVANE_PROVIDER", "claude"}}, std::nullopt)->launchedAt(), now);
}

TEST(HostedExecution, ReadsOnlyAWholeFiniteLaunchTime) {
    // The whole text must be a number: a trailing "s" or a leading space spoils it, while 1.75e9
    // is read as 1750000000. "nan" and "inf" are refused for not being finite. A refused text
    // falls back to the pane's creation time and does not stop the rebuild.
    const std::pair<std::string, Date> cases[] = {
        {"1750000000", date::fromSecondsSince1970(1750000000)},
        {"1750000000.25", date::fromSecondsSince1970(1750000000.25)},
        {"1.75e9", date::fromSecondsSince1970(1750000000)},
        {"", created},
        {"soon", created},
        {"1750000000s", created},
        {" 1750000000", created},
        {"nan", created},
        {"inf", created},
        {"-inf", created},
    };
    for (const auto &[text, expected] : cases) {
        EXPECT_EQ(
            rebuilt({{"CORVANE_PROVIDER", "claude"}, {"CORVANE_LAUNCHED_AT", text}})->launchedAt(),
            expected)
            << text;
    }
}

TEST(HostedExecution, TakesTheRoleAndTheRejoinedEntryByTheirRules) {
    // Roles are matched exactly too, but here an unknown word such as "Shell" gives agent where an
    // unknown provider gives nothing.
    const std::pair<std::optional<std::string>, ExecutionRole> roles[] = {
        {"agent", ExecutionRole::agent},     {"shell", ExecutionRole::shell},
        {"console", ExecutionRole::console}, {"Shell", ExecutionRole::agent},
        {"", ExecutionRole::agent},          {std::nullopt, ExecutionRole::agent},
    };
    for (const auto &[text, role] : roles) {
        std::map<std::string, std::string> metadata{{"CORVANE_PROVIDER", "claude"}};
        // The key is left out for nullopt, so that a missing variable and an empty one are both
        // tried.
        if (text) {
            metadata["CORVANE_ROLE"] = *text;
        }
        EXPECT_EQ(rebuilt(metadata)->role(), role) << text.value_or("(none)");
        // Reading the role straight from the variables must agree with the role of the rebuilt
        // execution.
        EXPECT_EQ(hostedRole(metadata), role);
    }

    // A Remote Control name without a record of its entry: the entry is not known.
    const auto unknown =
        rebuilt({{"CORVANE_PROVIDER", "claude"}, {"CORVANE_REMOTE_CONTROL_NAME", "Named"}});
    // The entry is nullopt both here and in the "none" case below, so callers have to ask
    // isEntryKnown() to tell the two apart.
    EXPECT_EQ(unknown->rejoinedEntry(), std::nullopt);
    EXPECT_FALSE(unknown->isEntryKnown());
    const auto none = rebuilt({{"CORVANE_PROVIDER", "claude"},
                               {"CORVANE_REMOTE_CONTROL_NAME", "Named"},
                               {"CORVANE_REJOINED_ENTRY", "none"}});
    EXPECT_EQ(none->rejoinedEntry(), std::nullopt);
    EXPECT_TRUE(none->isEntryKnown());
}

// A missing, empty or malformed key gives nullopt and no error, so one bad variable need not stop
// the reading of a session.
TEST(HostedSessionKey, ReadsOnlyAValidKey) {
    EXPECT_EQ(hostedSessionKey({{"CORVANE_SESSION_KEY", "claude:abc"}}),
              SessionKey::fromRawValue("claude:abc"));
    EXPECT_EQ(hostedSessionKey({}), std::nullopt);
    EXPECT_EQ(hostedSessionKey({{"CORVANE_SESSION_KEY", ""}}), std::nullopt);
    EXPECT_EQ(hostedSessionKey({{"CORVANE_SESSION_KEY", "not a key"}}), std::nullopt);
}

TEST(HostedSurveyValue, NotHostingHasNothing) {
    const auto survey = HostedSurvey::notHosting();
    EXPECT_TRUE(survey.adopted.empty());
    EXPECT_TRUE(survey.shells.empty());
    EXPECT_TRUE(survey.consoles.empty());
    EXPECT_TRUE(survey.endedWhileAway.empty());
    EXPECT_TRUE(survey.unread.empty());
    // Not hosting is a state of its own and is not reported as a shortfall.
    EXPECT_EQ(survey.shortfall, std::nullopt);
}

TEST(LaunchFolders, EveryIdentityNotKeptIsStaleAndNothingElse) {
    TemporaryFolder folder;
    const auto launches = folder.path() / "launches";
    // These are made without a value, and the test relies on the identities being different from
    // each other.
    const ExecutionID kept, gone, goneUpper, goneFile;
    std::filesystem::create_directories(launches / kept.description());
    // The nested folders must not add entries of their own: the launch folder is listed once, by
    // its top name.
    std::filesystem::create_directories((launches / gone.description()) / "deep" / "er");
    // The name is still an identity in upper case. The path has to keep that spelling, or it would
    // miss the entry on a file system that tells case apart.
    std::filesystem::create_directories(launches / goneUpper.rawValue.uppercaseText());
    std::ofstream(launches / goneFile.description()) << "stray";
    // Neither this name nor the shortened session name below is a whole identity, so both are left
    // alone.
    std::filesystem::create_directories(launches / "notes");
    std::filesystem::create_directories(launches / "cv-0a1b2c3d");
    // A link named like an identity is stale too; it is the link that is listed.
    const auto outside = folder.path() / "outside";
    std::filesystem::create_directories(outside);
    const ExecutionID link;
    std::filesystem::create_directory_symlink(outside, launches / link.description());

    // Each stale identity with the name of its entry.
    std::map<std::string, std::string> stale;
    // Collected into a map because the order of a directory listing is not fixed. The key is the
    // identity's lower-case text and the value is the entry's name as it stands on disk.
    for (const auto &[id, path] : staleLaunchFolders(launches, {kept}))
        stale.emplace(id.description(), path.lexically_relative(launches).string());
    // The kept identity is absent, and the stray file is listed just as a folder would be.
    EXPECT_EQ(stale, (std::map<std::string, std::string>{
                         {gone.description(), gone.description()},
                         {goneUpper.description(), goneUpper.rawValue.uppercaseText()},
                         {goneFile.description(), goneFile.description()},
                         {link.description(), link.description()}}));

    // A launch support folder that is missing, or is a file, has nothing stale.
    std::ofstream(outside / "precious") << "keep";
    // Nothing is kept in these two calls, so an empty answer comes from the path itself and not
    // from the set of kept identities.
    EXPECT_TRUE(staleLaunchFolders(folder.path() / "missing", {}).empty());
    EXPECT_TRUE(staleLaunchFolders(outside / "precious", {}).empty());
}
