/*
 * Checks how git command lines and their environment are built, how git's answers and failures are
 * turned into values, and which git executable is picked from PATH. No git process runs here:
 * `answered` makes finished results in memory and the static readers of GitCommands interpret
 * them. Only the locator test touches the disk, with small files in a temporary folder. The tests
 * share no state and can run in any order.
 */
#include "CorvaneCore/Git/GitCommands.h"
#include "CorvaneCore/Git/GitLocator.h"
#include "CorvaneCore/System/SystemError.h"
#include "CorvaneCore/System/SystemFileSystem.h"
#include "DatabaseTestSupport.h"

#include "model/Bytes.h"
#include "model/StringWarnings.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>

using namespace corvane;
using namespace corvane::core;
using corvane::core::testing::TemporaryFolder;
using namespace std::chrono_literals;

namespace {

// The defaults describe a successful run, with exit code 0 and nothing on standard error, so a
// test spells out only what differs from that.
CommandResult answered(std::string output, std::string error = {}, std::int32_t exitCode = 0) {
    CommandResult result;
    result.exitCode = exitCode;
    result.standardOutput = bytes::fromText(output);
    result.standardError = bytes::fromText(error);
    return result;
}

} // namespace

TEST(GitCommands, LocalEnvironmentDropsRepositorySelectorsAndPinsCallValues) {
    // PATH is in both maps and comes out as `/login/bin`, so the first map wins; HOME is only in
    // the second and is kept. The GIT_ selectors are spread over both maps to show that neither
    // source lets them through.
    GitCommands commands = GitCommands::local(
        "/usr/bin/git",
        {{"PATH", "/login/bin"}, {"GIT_DIR", "/elsewhere"}, {"LC_ALL", "de_DE.UTF-8"}},
        {{"PATH", "/app/bin"}, {"HOME", "/home/u"}, {"GIT_WORK_TREE", "/w"}, {"GIT_PREFIX", "x"}});
    EXPECT_FALSE(commands.inheritsEnvironment);
    EXPECT_EQ(commands.environment.at("PATH"), "/login/bin");
    EXPECT_EQ(commands.environment.at("HOME"), "/home/u");
    // The caller's `de_DE.UTF-8` is overridden on purpose. The failure readers look for git's
    // English wording, such as "not a git repository", and a translated message would not match.
    EXPECT_EQ(commands.environment.at("LC_ALL"), "C");
    // With 0 here, git status does not take the index lock just to store refreshed data, so it
    // stays out of the way of the user's own git commands. The two values after it keep git from
    // fetching missing objects and from waiting for input on a terminal.
    EXPECT_EQ(commands.environment.at("GIT_OPTIONAL_LOCKS"), "0");
    EXPECT_EQ(commands.environment.at("GIT_NO_LAZY_FETCH"), "1");
    EXPECT_EQ(commands.environment.at("GIT_TERMINAL_PROMPT"), "0");
    // GIT_DIR or GIT_WORK_TREE left in place would point git at another repository, whatever
    // folder the command line names with `-C`.
    for (const char *name : {"GIT_DIR", "GIT_WORK_TREE", "GIT_PREFIX"})
        EXPECT_FALSE(commands.environment.contains(name)) << name;

    // For a machine the base environment is the one found where the command runs, so only the
    // values pinned for each call are sent along with it.
    GitCommands remote = GitCommands::machine("/opt/git/bin/git");
    EXPECT_TRUE(remote.inheritsEnvironment);
    EXPECT_EQ(remote.environment, GitCommands::callEnvironment());
    EXPECT_EQ(remote.executable, std::filesystem::path("/opt/git/bin/git"));
}

TEST(GitCommands, CommandPutsFolderFirstAndNeedsGit) {
    GitCommands commands = GitCommands::machine("/usr/bin/git");
    std::optional<Command> command =
        commands.command(GitCommands::statusArguments, "/w/repo/", 10s);
    ASSERT_TRUE(command);
    // `-C` and `-c` are options of git itself and have to stand before the subcommand. The folder
    // loses its trailing slash. `-z` ends each record with a NUL, so names with spaces or line
    // breaks need no quoting.
    EXPECT_EQ(command->arguments,
              (std::vector<std::string>{"-C", "/w/repo", "-c", "core.preloadIndex=false", "status",
                                        "--porcelain=v2", "--branch", "--no-renames", "-z"}));
    // The folder travels in `-C` alone, so the process itself is not started in it.
    EXPECT_FALSE(command->workingDirectory);
    EXPECT_FALSE(command->standardInput);
    EXPECT_EQ(command->timeout, 10s);
    EXPECT_EQ(command->outputLimit, 16 * 1024 * 1024);
    EXPECT_TRUE(command->inheritsEnvironment);

    // A default-made GitCommands has no executable. Asking it for a command gives an empty
    // optional, so callers find out before anything is started.
    GitCommands absent;
    EXPECT_FALSE(absent.command(GitCommands::headArguments, "/w", 5s));
    EXPECT_FALSE(absent.command(GitCommands::resolveArguments, "/w", 5s));
}

TEST(GitCommands, ReadsResolveAnswersOfBothShapes) {
    struct Case {
        const char *output;
        bool local;
        std::optional<GitRefFormat> machine;
    };
    // Blank lines are skipped, so the second row still has its three paths. The local reader wants
    // exactly three lines. The machine reader wants a fourth naming the reference format:
    // `reftable` is recognised and other words, like `something`, fall back to files. A relative
    // path such as `.git` or a fifth line makes the answer unusable.
    const Case cases[] = {
        {"/a\n/a/.git\n/a/.git\n", true, GitRefFormat::files},
        {"\n/a\n\n/a/.git\n/a/.git", true, GitRefFormat::files},
        {"/a\n/a/.git\n", false, std::nullopt},
        {"/a\n.git\n/a/.git\n", false, std::nullopt},
        {"/a\n/a/.git\n/a/.git\nreftable\n", false, GitRefFormat::reftable},
        {"/a\n/a/.git\n/a/.git\nfiles\n", false, GitRefFormat::files},
        {"/a\n/a/.git\n/a/.git\nsomething\n", false, GitRefFormat::files},
        {"/a\n/a/.git\n/a/.git\nreftable\nx\n", false, std::nullopt},
    };
    for (const Case &test : cases) {
        CommandResult result = answered(test.output);
        EXPECT_EQ(GitCommands::location(result).has_value(), test.local) << test.output;
        auto machine = GitCommands::machineLocation(result);
        // An answer that was refused and an expected `nullopt` compare equal here, so one column
        // covers both whether the answer was read and which format it gave.
        EXPECT_EQ(machine ? std::optional(machine->format) : std::nullopt, test.machine)
            << test.output;
    }
    // The answer is split at line breaks only, so a space inside a path survives.
    auto location = GitCommands::location(answered("/a b\n/a b/.git\n/a b/.git\n"));
    ASSERT_TRUE(location);
    EXPECT_EQ(location->root, "/a b");
}

TEST(GitCommands, ReadsHeadAnswersAndBranchNames) {
    const std::string commit = "0123456789abcdef0123456789abcdef01234567";
    // The second line decides the kind: a bare `HEAD` means detached, shown by the first seven
    // digits of the commit. A name under `refs/heads/` is a branch and keeps its own slashes, as
    // in `feature/x`.
    EXPECT_EQ(GitCommands::head(answered(commit + "\nHEAD\n")),
              (GitHeadAnswer{GitHead::detached("0123456"), commit}));
    EXPECT_EQ(GitCommands::head(answered(commit + "\nrefs/heads/feature/x\n")),
              (GitHeadAnswer{GitHead::branch("feature/x"), commit}));
    // One line too few or too many refuses the whole answer rather than giving a head with a part
    // missing.
    EXPECT_FALSE(GitCommands::head(answered(commit + "\n")));
    EXPECT_FALSE(GitCommands::head(answered(commit + "\nHEAD\nextra\n")));

    // White space around the name is trimmed. `refs/heads/` is removed whole, other references
    // lose only `refs/`, and a name without either passes unchanged.
    EXPECT_EQ(GitCommands::branchName("  refs/heads/main\n"), "main");
    EXPECT_EQ(GitCommands::branchName("refs/remotes/origin/main"), "remotes/origin/main");
    EXPECT_EQ(GitCommands::branchName("main"), "main");

    // Before the first commit HEAD names a branch that does not exist yet, and rev-parse fails on
    // it. Either of the two phrases is enough to tell this from a real failure, though both come
    // with exit code 128.
    EXPECT_TRUE(
        GitCommands::saysUnborn(answered("", "fatal: ambiguous argument 'HEAD': unknown", 128)));
    EXPECT_TRUE(GitCommands::saysUnborn(answered("", "unknown revision or path", 128)));
    EXPECT_FALSE(GitCommands::saysUnborn(answered("", "fatal: not a git repository", 128)));
}

TEST(GitCommands, TurnsFailuresIntoObservations) {
    struct Case {
        std::string error;
        GitObservation expected;
    };
    const std::string ownership = "fatal: detected dubious ownership in repository at '/r'";
    // The order of the checks shows in the second row: "not a git repository" wins although
    // "Permission denied" is there too. A missing folder also counts as no repository. Denied
    // access and dubious ownership are refusals that carry git's trimmed text, and anything else
    // is unavailable. Blank error text is replaced by the exit code.
    const Case cases[] = {
        {"fatal: not a git repository (or any parent)", GitObservation::notARepository()},
        {"not a git repository\nPermission denied", GitObservation::notARepository()},
        {"fatal: cannot change to '/gone': No such file or directory",
         GitObservation::notARepository()},
        {"fatal: cannot change to '/x': Permission denied",
         GitObservation::refused("fatal: cannot change to '/x': Permission denied")},
        {"\n  " + ownership + "  \n", GitObservation::refused(ownership)},
        {"fatal: bad object", GitObservation::unavailable("fatal: bad object")},
        {"   ", GitObservation::unavailable("git exited 128")},
    };
    for (const Case &test : cases)
        EXPECT_EQ(GitCommands::failure(answered("", test.error, 128)), test.expected) << test.error;

    // 600 characters is the longest text kept whole. With the 601st the first 600 stay and an
    // ellipsis takes the place of the rest.
    std::string exact(600, 'e');
    EXPECT_EQ(GitCommands::failure(answered("", exact, 1)), GitObservation::unavailable(exact));
    EXPECT_EQ(GitCommands::failure(answered("", exact + "f", 1)),
              GitObservation::unavailable(exact + "…"));
}

TEST(GitCommands, TurnsThrownRunsIntoObservations) {
    // A failed start quotes the reason given by the system, while a time-out below names the limit
    // the caller passed.
    SystemError spawn("spawn", std::filesystem::path("/usr/bin/git"), ENOENT,
                      "No such file or directory");
    EXPECT_EQ(GitCommands::failure(spawn, 5s),
              GitObservation::unavailable("Git could not be started: No such file or directory."));
    SystemError timedOut("run", std::nullopt, ETIMEDOUT);
    EXPECT_EQ(GitCommands::failure(timedOut, 5s),
              GitObservation::unavailable("Git did not answer within 5 seconds."));
    // The limit is cut to whole seconds, not rounded: 2900 ms reads as 2.
    EXPECT_EQ(GitCommands::failure(std::runtime_error("x"), 2900ms),
              GitObservation::unavailable("Git did not answer within 2 seconds."));
}

TEST(GitCommands, NamesTheRepository) {
    // The name comes from the common git directory, the last field, not from the worktree's
    // folder. That is why `/l/feature` is still called `project`. A trailing slash does no harm,
    // and a bare `tools.git` loses its suffix.
    GitWorktreeLocation main{"/w/project", "/w/project/.git", "/w/project/.git/"};
    EXPECT_EQ(main.repositoryName(), "project");
    GitWorktreeLocation linked{"/l/feature", "/w/project/.git/worktrees/feature",
                               "/w/project/.git"};
    EXPECT_EQ(linked.repositoryName(), "project");
    GitWorktreeLocation bare{"/l/feature", "/srv/tools.git/worktrees/feature", "/srv/tools.git"};
    EXPECT_EQ(bare.repositoryName(), "tools");
}

CORVANE_STRING_WARNINGS_OFF
TEST(GitLocator, TakesTheFirstExecutableOnPathThenTheSystemGit) {
    TemporaryFolder folder;
    // The script is never run; what counts is the permission. A file with only `owner_read` exists
    // under the right name but is no candidate.
    auto makeGit = [&](const std::string &where, bool executable) {
        std::filesystem::create_directories(folder / where);
        std::ofstream(folder / where / "git") << "#!/bin/sh\n";
        std::filesystem::permissions(folder / where / "git",
                                     executable ? std::filesystem::perms::owner_all
                                                : std::filesystem::perms::owner_read);
    };
    makeGit("plain", false);
    makeGit("first", true);
    makeGit("second", true);
    std::filesystem::create_directories(folder / "linked");
    std::filesystem::create_symlink(folder / "first/git", folder / "linked/git");

    SystemFileSystem fileSystem;
    // Joins the folders with `:` as PATH does. No colon goes before the first one, because an
    // empty entry would mean the current folder.
    auto pathOf = [&](std::initializer_list<const char *> entries) {
        std::string path;
        for (const char *entry : entries)
            path += (path.empty() ? "" : ":") + (folder / entry).string();
        return std::map<std::string, std::string>{{"PATH", path}};
    };
    // `empty` was never created and `plain` holds no executable, so both are passed over. `second`
    // then wins because PATH lists it before `first`.
    EXPECT_EQ(GitLocator::locate(pathOf({"empty", "plain", "second", "first"}), fileSystem),
              folder / "second/git");
    // The link's own path is returned, not the file it points to.
    EXPECT_EQ(GitLocator::locate(pathOf({"linked", "first"}), fileSystem), folder / "linked/git");

    // Nothing on PATH: the system's git, when this computer has one.
    auto none = [](const std::filesystem::path &) { return false; };
    // The last argument answers for the system's git, so the outcome does not hang on what is
    // installed where the tests run.
    EXPECT_FALSE(GitLocator::locate(pathOf({"plain"}), fileSystem, none));
    auto onlySystem = [](const std::filesystem::path &path) { return path == "/usr/bin/git"; };
    EXPECT_EQ(GitLocator::locate(pathOf({"plain"}), fileSystem, onlySystem),
              std::filesystem::path("/usr/bin/git"));
}
CORVANE_STRING_WARNINGS_ON
