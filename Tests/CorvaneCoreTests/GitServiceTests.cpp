#include "GitServiceTestSupport.h"

#include <gtest/gtest.h>

using namespace corvane;
using namespace corvane::core;
using namespace corvane::core::testing;
using namespace std::chrono_literals;

namespace {

struct GitServiceFixture : ::testing::Test {
    void SetUp() override {
        if (!std::filesystem::exists(gitProgram))
            GTEST_SKIP() << "git is not installed";
    }

    std::shared_ptr<GitService> service(std::optional<GitCommands> commands = std::nullopt) {
        return GitService::local(runner, watcher, commands.value_or(sandbox.commands()), clock,
                                 sandbox.folder / "home");
    }

    std::optional<GitStatus> statusWhere(Stream<GitObservation> &stream,
                                         const std::function<bool(const GitStatus &)> &wanted) {
        auto observation = waitForObservation(stream, clock, [&](const GitObservation &seen) {
            return isCounted(seen) && wanted(*seen.status());
        });
        return observation ? observation->status() : std::nullopt;
    }

    GitSandbox sandbox;
    ManualClock clock;
    SystemCommandRunner runner{100ms};
    SystemFileWatcher watcher{std::chrono::milliseconds(20)};
};

std::function<bool(const GitStatus &)> any() {
    return [](const GitStatus &) { return true; };
}

} // namespace

TEST_F(GitServiceFixture, FollowsBranchChangesAndUpstreamThroughFileEvents) {
    auto repository = sandbox.repositoryWithOrigin("repo");
    auto git = service();
    auto stream = git->observe(repository / "");

    auto first = statusWhere(stream, any());
    ASSERT_TRUE(first);
    EXPECT_EQ(first->repositoryName, "repo");
    EXPECT_EQ(first->worktreeRoot, repository);
    EXPECT_EQ(first->head, GitHead::branch("main"));
    EXPECT_EQ(first->changes, ChangeState::clean());
    EXPECT_EQ(first->upstream, (GitUpstream{"origin/main", 0, 0}));
    EXPECT_TRUE(first->watchesWorkingTree);
    EXPECT_FALSE(first->isLinkedWorktree());
    EXPECT_EQ(first->generation, 1);

    // A new untracked file and a modified tracked one, seen through the watcher alone.
    sandbox.write(repository / "new.txt", "x");
    sandbox.write(repository / "a.txt", "two\n");
    auto dirty = statusWhere(stream, [](const GitStatus &status) {
        auto counts = status.changes.counts();
        return counts && counts->untracked == 1 && counts->unstaged == 1;
    });
    ASSERT_TRUE(dirty);
    EXPECT_EQ(dirty->changes.counts()->staged, 0);

    // A local commit puts the branch one ahead of its upstream.
    sandbox.git(repository, {"commit", "-q", "-am", "second"});
    auto ahead = statusWhere(stream, [](const GitStatus &status) {
        return status.upstream && status.upstream->ahead == 1;
    });
    ASSERT_TRUE(ahead);
    EXPECT_EQ(ahead->generation, 2);
    EXPECT_EQ(ahead->upstream->behind, 0);

    // A new branch checked out: HEAD moves and the upstream is gone.
    sandbox.git(repository, {"checkout", "-q", "-b", "feature/x"});
    auto switched = statusWhere(stream, [](const GitStatus &status) {
        return status.head == GitHead::branch("feature/x");
    });
    ASSERT_TRUE(switched);
    EXPECT_FALSE(switched->upstream);
}

TEST_F(GitServiceFixture, ReadsLinkedWorktreesDetachedHeadsAndRebases) {
    auto repository = sandbox.repositoryWithOrigin("repo");
    sandbox.git(repository, {"worktree", "add", "-q", (sandbox.folder / "linked").string()});
    auto git = service();

    auto linkedStream = git->observe(sandbox.folder / "linked");
    auto linked = statusWhere(linkedStream, any());
    ASSERT_TRUE(linked);
    EXPECT_TRUE(linked->isLinkedWorktree());
    EXPECT_EQ(linked->repositoryName, "repo");
    EXPECT_EQ(linked->head, GitHead::branch("linked"));

    // Detach the linked worktree; only its own HEAD file changes.
    std::string commit = sandbox.git(repository, {"rev-parse", "HEAD"});
    commit.resize(40);
    sandbox.git(sandbox.folder / "linked", {"checkout", "-q", "--detach"});
    auto detached =
        statusWhere(linkedStream, [](const GitStatus &status) { return status.isDetachedHead(); });
    ASSERT_TRUE(detached);
    EXPECT_EQ(detached->head, GitHead::detached(commit.substr(0, 7)));

    // A rebase that stops on a conflict: HEAD is detached and one path is in conflict.
    sandbox.git(repository, {"checkout", "-q", "-b", "topic"});
    sandbox.write(repository / "a.txt", "topic\n");
    sandbox.git(repository, {"commit", "-q", "-am", "topic"});
    sandbox.git(repository, {"checkout", "-q", "main"});
    sandbox.write(repository / "a.txt", "main\n");
    sandbox.git(repository, {"commit", "-q", "-am", "main"});
    sandbox.git(repository, {"checkout", "-q", "topic"});
    auto mainStream = git->observe(repository);
    ASSERT_TRUE(statusWhere(mainStream, [](const GitStatus &status) {
        return status.head == GitHead::branch("topic");
    }));
    sandbox.git(repository, {"rebase", "-q", "main"}, true);
    auto rebasing = statusWhere(mainStream, [](const GitStatus &status) {
        auto counts = status.changes.counts();
        return status.isDetachedHead() && counts && counts->conflicted == 1;
    });
    ASSERT_TRUE(rebasing);
}

TEST_F(GitServiceFixture, FolderOutsideRepositoryIsAttachedOnceOneIsMade) {
    auto folder = sandbox.folder / "plain";
    std::filesystem::create_directories(folder);
    auto git = service();
    auto stream = git->observe(folder);
    auto first = waitForObservation(stream, clock, [](const GitObservation &) { return true; });
    ASSERT_TRUE(first);
    EXPECT_EQ(*first, GitObservation::notARepository());

    sandbox.git(folder, {"init", "-q"});
    git->nudge(folder);
    auto unborn = statusWhere(stream, any());
    ASSERT_TRUE(unborn);
    EXPECT_EQ(unborn->head, GitHead::unborn("main"));
    EXPECT_EQ(unborn->changes, ChangeState::clean());

    // The repository goes away: HEAD reading fails, and a nudge resolves the folder again.
    std::filesystem::remove_all(folder / ".git");
    git->nudge(folder);
    auto gone = waitForObservation(stream, clock, [](const GitObservation &seen) {
        return seen == GitObservation::notARepository();
    });
    EXPECT_TRUE(gone);
}

TEST_F(GitServiceFixture, WithoutGitEveryFolderSaysSo) {
    auto git = service(GitCommands{});
    auto stream = git->observe(sandbox.folder.path());
    auto first = waitForObservation(stream, clock, [](const GitObservation &) { return true; });
    ASSERT_TRUE(first);
    EXPECT_EQ(*first, GitObservation::gitNotFound());
}

TEST_F(GitServiceFixture, HomeRepositoryIsFollowedWithoutItsWorkingTree) {
    auto home = sandbox.folder / "home";
    sandbox.git(home, {"init", "-q"});
    sandbox.write(home / "notes.txt", "x");
    auto git = service();
    auto stream = git->observe(home);
    auto status = statusWhere(stream, any());
    ASSERT_TRUE(status);
    EXPECT_FALSE(status->watchesWorkingTree);
    EXPECT_EQ(status->changes.counts()->untracked, 2);
}
