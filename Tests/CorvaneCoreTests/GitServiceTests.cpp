/*
 * Runs the Git service against real repositories in a temporary folder and checks the observations
 * it streams. A test builds a repository through the sandbox, opens a stream with observe(),
 * changes files or runs git, then waits for an observation that shows the change. The waits move a
 * manual clock on in small steps while real git processes and the file watcher answer in real
 * time, so the service's delays pass without the test sleeping through them. A stream keeps its
 * place between waits, so the order of changes and waits in a test matters.
 */
#include "GitServiceTestSupport.h"

#include <gtest/gtest.h>

using namespace corvane;
using namespace corvane::core;
using namespace corvane::core::testing;
using namespace std::chrono_literals;

namespace {

// The members outlive the service and streams a test creates, because locals of the test body are
// destroyed before the fixture. The service works on this runner, watcher and clock, so a test
// that brings its own watcher has to declare it before the service.
struct GitServiceFixture : ::testing::Test {
    void SetUp() override {
        if (!std::filesystem::exists(gitProgram))
            GTEST_SKIP() << "git is not installed";
    }

    // Passing no commands gives the sandbox's git, while passing an empty GitCommands is kept as
    // it is and stands for a machine without git.
    std::shared_ptr<GitService> service(std::optional<GitCommands> commands = std::nullopt) {
        return GitService::local(runner, watcher, commands.value_or(sandbox.commands()), clock,
                                 sandbox.folder / "home");
    }

    // Skips observations without a status and those whose changes are still being checked, so
    // `wanted` may read the counts of a finished check. The order in the condition matters:
    // isCounted() proves there is a status before it is dereferenced. The result is empty when
    // nothing fits within the 20 real seconds of waitForObservation().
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

// The real watcher, noting what each watch covers.
class RecordingGitWatcher : public FileSystemWatching {
public:
    Stream<FileChange> changes(const std::vector<std::filesystem::path> &roots) override {
        return real.changes(roots);
    }
    // Notes the watch before the real one starts. A test that sees the new entry therefore can't
    // yet rely on the real watcher reporting a write.
    Stream<FileWatchEvent> events(const std::vector<std::filesystem::path> &roots,
                                  const std::vector<std::filesystem::path> &excluding) override {
        {
            std::lock_guard guard(lock);
            watches.emplace_back(roots, excluding);
        }
        added.notify_all();
        return real.events(roots, excluding);
    }
    // Moves the clock on while waiting for the n-th watch; whether it came.
    bool pumpUntilWatch(ManualClock &clock, std::size_t n) {
        for (int step = 0; step < 80; ++step) {
            std::unique_lock guard(lock);
            if (added.wait_for(guard, 50ms, [&] { return watches.size() >= n; }))
                return true;
            // The lock is released before the clock moves, since a task woken by the step may call
            // events(), which needs it.
            guard.unlock();
            clock.advance(100ms);
        }
        return false;
    }
    // Hands out a copy, so a test can index the list while the service goes on adding watches from
    // another thread.
    std::vector<std::pair<std::vector<std::filesystem::path>, std::vector<std::filesystem::path>>>
    seen() {
        std::lock_guard guard(lock);
        return watches;
    }

    SystemFileWatcher real{std::chrono::milliseconds(20)};
    std::mutex lock;
    std::condition_variable added;
    std::vector<std::pair<std::vector<std::filesystem::path>, std::vector<std::filesystem::path>>>
        watches;
};

std::function<bool(const GitStatus &)> any() {
    return [](const GitStatus &) { return true; };
}

} // namespace

TEST_F(GitServiceFixture, FollowsBranchChangesAndUpstreamThroughFileEvents) {
    auto repository = sandbox.repositoryWithOrigin("repo");
    auto git = service();
    // Appending an empty path adds a trailing slash, and the root is still expected without it.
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
    // The generation is 1 here and 2 after the commit below, although two files are edited in
    // between: the edits and the commit together raise it by one.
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
    // The commit takes in a.txt only, as -a leaves the untracked new.txt alone. Nothing is pushed,
    // so main has two commits and origin/main one: ahead 1, behind 0.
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
    // Without a branch name, git creates one named after the last part of the path, hence the
    // branch "linked" expected below.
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
    // rev-parse prints 40 hex digits and a newline; this drops the newline. The detached head is
    // compared by its first seven digits.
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
    // The stream is opened on topic and read until it reports that branch, so the detached head
    // awaited below can only come from the rebase. Both branches changed the single line of a.txt
    // from "one", which makes the conflict certain.
    auto mainStream = git->observe(repository);
    ASSERT_TRUE(statusWhere(mainStream, [](const GitStatus &status) {
        return status.head == GitHead::branch("topic");
    }));
    // The last argument lets git fail, as a rebase that stops on a conflict exits with a non-zero
    // code.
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
    // Accepts whatever comes first, so the check below covers the very first observation and not
    // merely some later one.
    auto first = waitForObservation(stream, clock, [](const GitObservation &) { return true; });
    ASSERT_TRUE(first);
    EXPECT_EQ(*first, GitObservation::notARepository());

    sandbox.git(folder, {"init", "-q"});
    git->nudge(folder);
    // After init HEAD names main, from the sandbox's configuration, but there is no commit yet:
    // the head is unborn and the empty folder counts as clean.
    auto unborn = statusWhere(stream, any());
    ASSERT_TRUE(unborn);
    EXPECT_EQ(unborn->head, GitHead::unborn("main"));
    EXPECT_EQ(unborn->changes, ChangeState::clean());

    // The repository goes away: HEAD reading fails, and a nudge resolves the folder again.
    std::filesystem::remove_all(folder / ".git");
    git->nudge(folder);
    // Waits on the raw observations, because statusWhere() passes over those that carry no status.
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

// The service is given this same folder as the home folder. Its working tree is then not watched,
// yet the changes are still counted once: the two untracked files are notes.txt and the sandbox's
// own .gitconfig.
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

// Sets up four kinds of folder: build is ignored and holds nothing tracked, vendor is ignored but
// has a file added by force, src is tracked as usual, and later is ignored but doesn't exist yet.
// Only build may be left out at first, since leaving out vendor would hide changes to its tracked
// file.
TEST_F(GitServiceFixture, LeavesIgnoredFoldersWithoutTrackedFilesOutOfTheWatch) {
    auto repository = sandbox.repositoryWithOrigin("repo");
    sandbox.write(repository / ".gitignore", "build/\nvendor/\nlater/\n");
    sandbox.write(repository / "build/out.o", "x");
    sandbox.write(repository / "vendor/kept.c", "x");
    sandbox.write(repository / "src/main.c", "x");
    sandbox.git(repository, {"add", ".gitignore", "src/main.c"});
    sandbox.git(repository, {"add", "-f", "vendor/kept.c"});
    sandbox.git(repository, {"commit", "-q", "-m", "layout"});

    RecordingGitWatcher recording;
    auto git =
        GitService::local(runner, recording, sandbox.commands(), clock, sandbox.folder / "home");
    auto stream = git->observe(repository);
    ASSERT_TRUE(statusWhere(stream, any()));
    // The status may arrive before the watch is set up, so the watch is waited for on its own.
    ASSERT_TRUE(recording.pumpUntilWatch(clock, 1));
    auto first = recording.seen().at(0);
    EXPECT_EQ(first.first, std::vector<std::filesystem::path>{repository});
    // Vectors are compared here, so the order counts as well: the ignored folder first, then git's
    // object store.
    EXPECT_EQ(first.second, (std::vector<std::filesystem::path>{repository / "build",
                                                                repository / ".git/objects"}));

    // A new ignored top-level folder restarts the watch, which then leaves it out too.
    // The first write may come before inotify watches the root; a later one is then seen.
    for (int attempt = 0; attempt < 5 && recording.seen().size() < 2; ++attempt) {
        // Each attempt writes a file with a new name, so it makes a fresh event even when the
        // folder already exists from the attempt before.
        sandbox.write(repository / "later" / ("file" + std::to_string(attempt)), "x");
        recording.pumpUntilWatch(clock, 2);
    }
    ASSERT_GE(recording.seen().size(), 2u);
    auto second = recording.seen().at(1).second;
    EXPECT_NE(std::find(second.begin(), second.end(), repository / "later"), second.end());
}
