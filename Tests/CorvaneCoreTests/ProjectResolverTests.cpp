/*
 * Checks how ProjectResolver turns a folder into a ProjectRef by asking git, and how long each
 * answer lasts. The resolver's commands go through the fixture's FakeCommandRunner, which runs
 * them for real, replaces the next answer or holds a run open, and whose count shows whether git
 * was asked or a remembered answer was used. Answers from git are kept until invalidated, while
 * missing folders and runs that gave no answer are tried again. The last test checks how
 * GitCommands sorts git's failures.
 */
#include "CorvaneCore/ProjectResolver.h"
#include "CorvaneCore/System/SystemCommandRunner.h"
#include "CorvaneCore/System/SystemFileSystem.h"
#include "Support/FakeCommandRunner.h"
#include "Support/IndexingTestSupport.h"

#include "model/Bytes.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

using namespace corvane;
using namespace corvane::core;
using corvane::testing::TemporaryFolder;
using namespace std::chrono_literals;

namespace {

const std::filesystem::path resolverGit = "/usr/bin/git";

using corvane::testing::FakeCommandRunner;

// Uses a runner of its own, so preparing a repository does not add to the fixture's run count. The
// identity is passed along because a commit fails where none is configured, and a failing command
// throws so that no test goes on with half a repository.
void git(const std::filesystem::path &folder, std::vector<std::string> arguments) {
    Command command;
    command.executable = resolverGit;
    command.arguments = {
        "-C", folder.string(), "-c", "user.name=Test", "-c", "user.email=test@example.invalid"};
    command.arguments.insert(command.arguments.end(), arguments.begin(), arguments.end());
    command.inheritsEnvironment = true;
    command.timeout = 30s;
    CommandResult result = SystemCommandRunner(100ms).run(command);
    if (result.exitCode != 0)
        throw std::runtime_error("git failed: " + result.errorText());
}

struct ResolverFixture : ::testing::Test {
    // A skip in SetUp also keeps the test body from running.
    void SetUp() override {
        if (!std::filesystem::exists(resolverGit))
            GTEST_SKIP() << "git is not installed";
    }

    // Each call gives a resolver that remembers nothing yet, but all of them share the fixture's
    // runner and its count.
    ProjectResolver resolver(std::optional<std::filesystem::path> executable = resolverGit) {
        // git must not climb out of the temporary folder into a repository around it.
        return ProjectResolver(
            runner, std::make_shared<SystemFileSystem>(),
            GitCommands{executable, {{"GIT_CEILING_DIRECTORIES", folder.path().string()}}, true});
    }

    // A repository with one commit at "repo", and a linked worktree of it at "linked".
    void makeRepository() {
        std::filesystem::create_directories(folder / "repo/src/deep");
        git(folder / "repo", {"init", "-q"});
        // The linked worktree needs a commit to check out; an empty one is enough.
        git(folder / "repo", {"commit", "-q", "--allow-empty", "-m", "first"});
        git(folder / "repo", {"worktree", "add", "-q", (folder / "linked").string()});
    }

    TemporaryFolder folder;
    // Runs every command for real unless the test scripts its answer.
    std::shared_ptr<FakeCommandRunner> runner = std::make_shared<FakeCommandRunner>();
};

CommandResult answeredWithStatus(std::string output, std::int32_t exitCode = 0,
                                 std::string error = "") {
    CommandResult result;
    result.exitCode = exitCode;
    result.standardOutput = bytes::fromText(output);
    result.standardError = bytes::fromText(error);
    return result;
}

} // namespace

TEST_F(ResolverFixture, FoldersInsideARepositoryBelongToItsTopLevel) {
    makeRepository();
    auto projects = resolver();

    ProjectRef deep = projects.project(folder / "repo/src/deep");
    EXPECT_EQ(deep.path, folder / "repo");
    EXPECT_EQ(deep.repositoryRoot, folder / "repo");
    EXPECT_EQ(deep.gitDirectory, folder / "repo/.git");
    EXPECT_EQ(deep.commonGitDirectory, folder / "repo/.git");
    EXPECT_FALSE(deep.isMissing);
    EXPECT_FALSE(deep.machine);
    EXPECT_FALSE(deep.isLinkedWorktree());

    // A linked worktree is a project of its own, tied to the repository by its common folder.
    ProjectRef linked = projects.project(folder / "linked");
    EXPECT_EQ(linked.path, folder / "linked");
    // The two git folders differ only for a linked worktree: its own lies below the repository's
    // .git/worktrees, while the common one is the repository's .git. In the main work tree above
    // both are the same.
    EXPECT_EQ(linked.gitDirectory, folder / "repo/.git/worktrees/linked");
    EXPECT_EQ(linked.commonGitDirectory, folder / "repo/.git");
    EXPECT_TRUE(linked.isLinkedWorktree());
}

TEST_F(ResolverFixture, AsksGitOncePerFolderWhateverItsSpelling) {
    makeRepository();
    std::filesystem::create_directories(folder / "plain");
    auto projects = resolver();

    ProjectRef first = projects.project(folder / "repo/src");
    // Trailing slashes are dropped before the lookup, so these two calls find the first answer and
    // the count stays at 1.
    EXPECT_EQ(projects.project((folder / "repo/src").string() + "/"), first);
    EXPECT_EQ(projects.project((folder / "repo/src").string() + "//"), first);
    EXPECT_EQ(runner->runs(), 1u);

    // Outside any repository the folder is its own project, and that answer lasts too.
    ProjectRef plain = projects.project(folder / "plain");
    EXPECT_EQ(plain, (ProjectRef{folder / "plain", std::nullopt, std::nullopt, std::nullopt, false,
                                 std::nullopt}));
    projects.project(folder / "plain");
    // One run for "repo/src" and one for "plain"; the second request for "plain" added none.
    EXPECT_EQ(runner->runs(), 2u);

    // Forgotten under any spelling of the folder, it is resolved afresh.
    projects.invalidate((folder / "plain").string() + "/");
    projects.project(folder / "plain");
    EXPECT_EQ(runner->runs(), 3u);
}

TEST_F(ResolverFixture, AMissingFolderIsAskedAgainOnceItExists) {
    auto projects = resolver();
    const auto later = folder / "later";

    ProjectRef missing = projects.project(later);
    EXPECT_EQ(missing.path, later);
    EXPECT_TRUE(missing.isMissing);
    EXPECT_FALSE(missing.repositoryRoot);
    // A folder that does not exist is reported without starting git, and that answer is not kept,
    // so the request after its creation makes the first run.
    EXPECT_EQ(runner->runs(), 0u);

    std::filesystem::create_directories(later);
    git(later, {"init", "-q"});
    ProjectRef found = projects.project(later);
    EXPECT_FALSE(found.isMissing);
    EXPECT_EQ(found.repositoryRoot, later);
    EXPECT_EQ(runner->runs(), 1u);
}

TEST_F(ResolverFixture, WithoutGitEveryFolderIsItsOwnProject) {
    makeRepository();
    auto projects = resolver(std::nullopt);
    ProjectRef inside = projects.project(folder / "repo/src");
    EXPECT_EQ(inside.path, folder / "repo/src");
    EXPECT_FALSE(inside.repositoryRoot);
    EXPECT_FALSE(inside.isMissing);
    EXPECT_EQ(runner->runs(), 0u);
}

TEST_F(ResolverFixture, AnswersItCannotReadMakeTheFolderItsOwnProject) {
    std::filesystem::create_directories(folder / "odd");
    const ProjectRef own{folder / "odd", std::nullopt, std::nullopt,
                         std::nullopt,   false,        std::nullopt};
    struct Case {
        const char *name;
        CommandResult result;
    };
    // A usable answer has exactly three lines, each an absolute path. Anything else, and any of
    // these exit codes, makes the folder its own project rather than an error.
    const std::vector<Case> cases{
        {"two lines", answeredWithStatus("/a\n/a/.git\n")},
        {"a relative line", answeredWithStatus("/a\n.git\n/a/.git\n")},
        {"four lines", answeredWithStatus("/a\n/a/.git\n/a/.git\n/b\n")},
        {"not a repository",
         answeredWithStatus("", 128, "fatal: not a git repository (or any parent)")},
        {"refused", answeredWithStatus("", 128, "fatal: detected dubious ownership in repository")},
        {"another failure", answeredWithStatus("", 129, "")},
    };
    for (const auto &c : cases) {
        // A new resolver for each case, since the last one would still remember its answer for
        // "odd" and never reach the scripted one.
        auto projects = resolver();
        // Only the next run is scripted; a second one would go to the real git and show in the
        // count.
        runner->once(FakeCommandRunner::answering(c.result));
        EXPECT_EQ(projects.project(folder / "odd"), own) << c.name;
        // Each of these answers stays: git is not asked again.
        const auto before = runner->runs();
        projects.project(folder / "odd");
        EXPECT_EQ(runner->runs(), before) << c.name;
    }

    // Empty lines are dropped before the lines are counted.
    auto projects = resolver();
    runner->once(FakeCommandRunner::answering(answeredWithStatus("\n/a\n\n/a/.git\n/a/.git\n\n")));
    // Of the six lines three are left, and the first names the top level. The resolver takes the
    // path as git gave it, though nothing was created at "/a" here.
    EXPECT_EQ(projects.project(folder / "odd").repositoryRoot, std::filesystem::path("/a"));
}

TEST_F(ResolverFixture, ARunThatDidNotAnswerIsTriedAgain) {
    makeRepository();
    auto projects = resolver();
    // This run yields no result at all, unlike one that ends with an error code. The folder stands
    // in as its own project for now, but nothing is remembered, so the next request runs git for
    // real and the count reaches 2.
    runner->once(FakeCommandRunner::failing("timed out"));

    ProjectRef provisional = projects.project(folder / "repo");
    EXPECT_EQ(provisional.path, folder / "repo");
    EXPECT_FALSE(provisional.repositoryRoot);

    EXPECT_EQ(projects.project(folder / "repo").repositoryRoot, folder / "repo");
    EXPECT_EQ(runner->runs(), 2u);
}

TEST_F(ResolverFixture, ConcurrentRequestsShareOneRun) {
    makeRepository();
    auto projects = resolver();
    // Held before the threads start, so that the first run can't end before the other requests
    // have a chance to join it.
    runner->hold();
    auto first = std::async(std::launch::async, [&] { return projects.project(folder / "repo"); });
    auto second =
        std::async(std::launch::async, [&] { return projects.project(folder / "repo/src/"); });
    auto third = std::async(std::launch::async, [&] { return projects.project(folder / "repo/"); });
    EXPECT_TRUE(runner->waitUntilHolding());
    runner->release();

    EXPECT_EQ(first.get().path, folder / "repo");
    EXPECT_EQ(third.get().path, folder / "repo");
    EXPECT_EQ(second.get().path, folder / "repo");
    // "repo" and "repo/" share one run; "repo/src" is a folder of its own.
    EXPECT_EQ(runner->runs(), 2u);
}

// Git uses exit code 128 for many different failures, so the error text decides. A folder that is
// gone counts as no repository, while one that may not be entered is refused; whatever is not
// recognised is unavailable.
TEST(GitCommandsTest, ClassifiesFailuresByWhatGitSaid) {
    auto failure = [](std::string error, std::int32_t code = 128) {
        CommandResult result;
        result.exitCode = code;
        result.standardError = bytes::fromText(error);
        return GitCommands::failure(result);
    };
    EXPECT_EQ(failure("fatal: not a git repository (or any of the parent directories): .git\n"),
              GitObservation::notARepository());
    EXPECT_EQ(failure("fatal: cannot change to '/gone': No such file or directory"),
              GitObservation::notARepository());
    EXPECT_EQ(failure("fatal: cannot change to '/locked': Permission denied\n"),
              GitObservation::refused("fatal: cannot change to '/locked': Permission denied"));
    // Trimming leaves nothing of a blank message, so the exit code is named instead.
    EXPECT_EQ(failure("  \n", 129), GitObservation::unavailable("git exited 129"));
    EXPECT_EQ(failure("error: something else"),
              GitObservation::unavailable("error: something else"));

    // A long message is cut to its first 600 characters and an ellipsis is added, so 100 of these
    // 700 are lost.
    std::string longText(700, 'x');
    EXPECT_EQ(failure(longText), GitObservation::unavailable(std::string(600, 'x') + "…"));
}
