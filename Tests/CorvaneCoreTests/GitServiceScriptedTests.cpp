#include "CorvaneCore/Git/GitService.h"
#include "CorvaneCore/System/SystemError.h"
#include "GitServiceTestSupport.h"

#include "model/Bytes.h"
#include "model/ManualClock.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <condition_variable>

using namespace corvane;
using namespace corvane::core;
using namespace std::chrono_literals;

namespace {

const std::string commit = "0123456789abcdef0123456789abcdef01234567";

CommandResult answer(std::string output, std::int32_t exitCode = 0, std::string error = {}) {
    CommandResult result;
    result.exitCode = exitCode;
    result.standardOutput = bytes::fromText(output);
    result.standardError = bytes::fromText(error);
    return result;
}

// git as a script: each kind of run answers what the test says, and every run is noted with the
// clock's time.
class ScriptedGit : public CommandRunning {
public:
    explicit ScriptedGit(Clock &clock) : clock_(clock) {}

    std::function<CommandResult()> resolve = [] { return answer("/w\n/w/.git\n/w/.git\n"); };
    std::function<CommandResult()> head = [] { return answer(commit + "\nrefs/heads/main\n"); };
    std::function<CommandResult()> status = [] {
        std::string text = "# branch.oid " + commit + '\0' + "# branch.head main" + '\0';
        return answer(text);
    };

    CommandResult run(const Command &command) override {
        const std::string kind =
            command.arguments.at(2) == "-c" ? "status" : command.arguments.at(2);
        std::function<CommandResult()> script;
        {
            std::lock_guard guard(lock_);
            runs_[kind].push_back(clock_.now());
            script = kind == "rev-parse" && command.arguments.at(3) == "--path-format=absolute"
                         ? resolve
                     : kind == "rev-parse" ? head
                     : kind == "status"    ? status
                                           : [] { return answer("", 1); };
        }
        changed_.notify_all();
        return script();
    }

    // Waits for the n-th run of a kind ("rev-parse" counts resolves and HEAD reads alike).
    Date waitForRun(const std::string &kind, std::size_t n) {
        std::unique_lock guard(lock_);
        changed_.wait(guard, [&] { return runs_[kind].size() >= n; });
        return runs_[kind][n - 1];
    }
    // Moves the clock on a second at a time until the n-th run of a kind began, or `limit`
    // passed on the clock; whether it began.
    bool pumpUntilRun(ManualClock &clock, const std::string &kind, std::size_t n,
                      std::chrono::seconds limit) {
        for (auto moved = 0s; moved <= limit; moved += 1s) {
            std::unique_lock guard(lock_);
            if (changed_.wait_for(guard, 20ms, [&] { return runs_[kind].size() >= n; }))
                return true;
            guard.unlock();
            clock.advance(1s);
        }
        return false;
    }
    std::size_t runs(const std::string &kind) {
        std::lock_guard guard(lock_);
        return runs_[kind].size();
    }

private:
    Clock &clock_;
    std::mutex lock_;
    std::condition_variable changed_;
    std::map<std::string, std::vector<Date>> runs_;
};

// A watcher the test feeds by hand.
class HandFedWatcher : public FileSystemWatching {
public:
    Stream<FileChange> changes(const std::vector<std::filesystem::path> &) override {
        auto [stream, continuation] = Stream<FileChange>::make();
        continuation.finish();
        return std::move(stream);
    }
    Stream<FileWatchEvent> events(const std::vector<std::filesystem::path> &roots,
                                  const std::vector<std::filesystem::path> &excluding) override {
        auto [stream, continuation] = Stream<FileWatchEvent>::make();
        continuation.onCancel([this] {
            {
                std::lock_guard guard(lock);
                ++ended;
            }
            started.notify_all();
        });
        {
            std::lock_guard guard(lock);
            feeds.push_back(continuation);
            watchedRoots = roots;
            excluded = excluding;
        }
        started.notify_all();
        return std::move(stream);
    }
    void change(const std::filesystem::path &path) {
        std::unique_lock guard(lock);
        started.wait(guard, [this] { return !feeds.empty(); });
        feeds.back().yield(FileWatchEvent::changes({FileChange{path, {}, {}}}));
    }
    void waitForEndedWatches(std::size_t count) {
        std::unique_lock guard(lock);
        started.wait(guard, [&] { return ended >= count; });
    }
    // A bounded wait, for a test that drives the clock until the watch ends.
    bool waitForEndedWatches(std::size_t count, std::chrono::milliseconds bound) {
        std::unique_lock guard(lock);
        return started.wait_for(guard, bound, [&] { return ended >= count; });
    }
    void waitForWatches(std::size_t count) {
        std::unique_lock guard(lock);
        started.wait(guard, [&] { return feeds.size() >= count; });
    }
    std::size_t watches() {
        std::lock_guard guard(lock);
        return feeds.size();
    }

    std::mutex lock;
    std::condition_variable started;
    std::size_t ended = 0;
    std::vector<StreamContinuation<FileWatchEvent>> feeds;
    std::vector<std::filesystem::path> watchedRoots;
    std::vector<std::filesystem::path> excluded;
};

struct GitServiceScripted : ::testing::Test {
    std::shared_ptr<GitService> service() {
        return GitService::local(
            git, watcher, GitCommands::local("/usr/bin/git", {}, {}), clock, "/home/nobody",
            GitService::Timing::standard(),
            [](const std::filesystem::path &) { return std::vector<std::string>(); },
            [](const std::filesystem::path &) { return true; });
    }

    ManualClock clock;
    ScriptedGit git{clock};
    HandFedWatcher watcher;
};

std::chrono::nanoseconds since(Date start, Date then) {
    return then - start;
}

} // namespace

TEST_F(GitServiceScripted, FailedResolveIsRetriedWithGrowingPausesAndToldOnce) {
    std::atomic<int> resolves = 0;
    git.resolve = [&] {
        return ++resolves < 7 ? answer("", 128, "fatal: something broke")
                              : answer("/w\n/w/.git\n/w/.git\n");
    };
    auto gitService = service();
    auto stream = gitService->observe("/w");
    EXPECT_EQ(stream.next(), GitObservation::unavailable("fatal: something broke"));
    const Date start = git.waitForRun("rev-parse", 1);

    std::chrono::nanoseconds elapsed{};
    std::size_t run = 1;
    for (auto pause : {5s, 10s, 20s, 40s, 60s, 60s}) {
        // Once the retry is armed (the timer sleeps on it): just short of the pause nothing may
        // run; at the pause the retry does.
        clock.waitForSleepsStarted(run);
        clock.advance(pause - 1ms);
        clock.advance(1ms);
        elapsed += pause;
        EXPECT_EQ(since(start, git.waitForRun("rev-parse", ++run)), elapsed) << run;
    }
    // The same failure six times reached the stream once; the next thing it gets is the status.
    auto next = stream.next();
    while (next && !next->status())
        next = stream.next();
    ASSERT_TRUE(next);
    EXPECT_EQ(next->status()->head, GitHead::branch("main"));
}

TEST_F(GitServiceScripted, CountingGivesUpAfterThreeTimeoutsUntilNudged) {
    std::atomic<int> counts = 0;
    git.status = [&]() -> CommandResult {
        if (++counts <= 3)
            throw SystemError("run", std::nullopt, ETIMEDOUT);
        std::string text = "# branch.oid " + commit + '\0' + "# branch.head main" + '\0';
        return answer(text);
    };
    auto gitService = service();
    auto stream = gitService->observe("/w");
    auto changesOf = [&] {
        auto observation = stream.next();
        return observation && observation->status() ? observation->status()->changes
                                                    : ChangeState::checking();
    };
    EXPECT_EQ(changesOf(), ChangeState::notChecked(GitNotCheckedReason::timedOut()));
    git.waitForRun("status", 1);

    // Each further count waits for a file event and the longest gap after a time-out.
    watcher.change("/w/file.c");
    ASSERT_TRUE(git.pumpUntilRun(clock, "status", 2, 40s));
    watcher.change("/w/file.c");
    ASSERT_TRUE(git.pumpUntilRun(clock, "status", 3, 40s));
    EXPECT_EQ(changesOf(), ChangeState::notChecked(GitNotCheckedReason::tooSlow()));

    // Given up: file events arm nothing, a nudge does.
    watcher.change("/w/file.c");
    EXPECT_FALSE(git.pumpUntilRun(clock, "status", 4, 60s));
    gitService->nudge("/w");
    git.waitForRun("status", 4);
    auto counted = changesOf();
    while (counted != ChangeState::clean())
        counted = changesOf();
    EXPECT_EQ(git.runs("status"), 4u);
}

TEST_F(GitServiceScripted, SubscribersShareOneWorktreeThatOutlivesThemForTheGracePeriod) {
    auto gitService = service();
    std::optional<GitObservation> published;
    {
        auto one = gitService->observe("/w");
        auto two = gitService->observe("/w/src");
        published = corvane::core::testing::waitForObservation(one, clock,
                                                               corvane::core::testing::isCounted);
        ASSERT_TRUE(published);
        EXPECT_EQ(corvane::core::testing::waitForObservation(two, clock,
                                                             corvane::core::testing::isCounted),
                  published);
        watcher.waitForWatches(1);
        EXPECT_EQ(watcher.watches(), 1u);
        EXPECT_EQ(watcher.watchedRoots, (std::vector<std::filesystem::path>{"/w"}));
        EXPECT_EQ(watcher.excluded, (std::vector<std::filesystem::path>{"/w/.git/objects"}));
    }
    // Back within the grace period: the same worktree answers at once with what it published
    // last (by now perhaps `checking` again), without a new watch.
    clock.advance(29s);
    {
        auto again = gitService->observe("/w");
        auto first = again.next();
        ASSERT_TRUE(first && first->status());
        EXPECT_EQ(first->status()->head, published->status()->head);
        EXPECT_EQ(watcher.watches(), 1u);
    }
    // The release reaches the service on its own thread: its grace period may begin after the
    // first advance, so the clock is driven until the watch ends.
    for (int step = 0; step < 20 && !watcher.waitForEndedWatches(1, 100ms); ++step)
        clock.advance(30s);
    ASSERT_TRUE(watcher.waitForEndedWatches(1, 5s));
    {
        auto later = gitService->observe("/w");
        EXPECT_TRUE(corvane::core::testing::waitForObservation(later, clock,
                                                               corvane::core::testing::isCounted));
        watcher.waitForWatches(2);
        EXPECT_EQ(watcher.watches(), 2u);
    }
}
