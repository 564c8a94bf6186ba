/*
 * Drives the git service with a scripted git, watchers fed by hand and a manual clock, so that
 * retries, time-outs and grace periods pass without waiting for them. A test observes a folder,
 * the service calls `ScriptedGit::run`, and each run is noted with its clock time. The test then
 * feeds file changes or moves the clock and checks the next run or observation. The service works
 * on other threads, so a test first waits for the run, watch or sleep it depends on. One fixture
 * stands for local worktrees, the other for those on another computer.
 */
#include "CorvaneCore/Git/GitService.h"
#include "CorvaneCore/System/SystemError.h"
#include "GitServiceTestSupport.h"

#include "Support/ManualClock.h"
#include "model/Bytes.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <condition_variable>

using namespace corvane;
using namespace corvane::core;
using namespace std::chrono_literals;

namespace {

const std::string scriptedCommit = "0123456789abcdef0123456789abcdef01234567";

// The exit code comes before the error text here, so a failure reads as `answer("", 128, "fatal:
// ...")`.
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

    // The defaults describe a healthy worktree at `/w` on branch main without changes. Tests
    // replace them before the service is made, because `run` copies them under the lock while an
    // assignment from outside takes none.
    std::function<CommandResult()> resolve = [] { return answer("/w\n/w/.git\n/w/.git\n"); };
    std::function<CommandResult()> head = [] {
        return answer(scriptedCommit + "\nrefs/heads/main\n");
    };
    std::function<CommandResult()> status = [] {
        std::string text = "# branch.oid " + scriptedCommit + '\0' + "# branch.head main" + '\0';
        return answer(text);
    };

    CommandResult run(const Command &command) override {
        // The arguments start with `-C` and the folder, so index 2 is normally the subcommand. A
        // status run has its `-c` setting there instead and is recognised by that. A shorter
        // command line makes `at` throw.
        const std::string kind =
            command.arguments.at(2) == "-c" ? "status" : command.arguments.at(2);
        // The script is copied under the lock and called after it is released. A slow script then
        // cannot hold up a test that is waiting on the same lock.
        std::function<CommandResult()> script;
        {
            std::lock_guard guard(lock_);
            // Noted before the script answers, so a waiting test learns that a run has begun, not
            // that its result has arrived.
            runs_[kind].push_back(clock_.now());
            // Resolving a worktree and reading HEAD both use rev-parse; only the first one asks
            // for absolute paths as its next argument. A kind that no script covers fails with
            // exit code 1 and no output.
            script = kind == "rev-parse" && command.arguments.at(3) == "--path-format=absolute"
                         ? resolve
                     : kind == "rev-parse" ? head
                     : kind == "status"    ? status
                                           : [] { return answer("", 1); };
        }
        // One condition variable serves the waits for all kinds, so everyone is woken and checks
        // the count of its own kind.
        changed_.notify_all();
        // An exception from a script goes straight to the service, which is how a test plays a run
        // that timed out.
        return script();
    }

    // Waits for the n-th run of a kind ("rev-parse" counts resolves and HEAD reads alike).
    Date waitForRun(const std::string &kind, std::size_t n) {
        // `n` counts from 1. There is no bound, so use this only for a run that is sure to come;
        // `pumpUntilRun` is for the others.
        std::unique_lock guard(lock_);
        changed_.wait(guard, [&] { return runs_[kind].size() >= n; });
        return runs_[kind][n - 1];
    }
    // Moves the clock on a second at a time until the n-th run of a kind began, or `limit`
    // passed on the clock; whether it began.
    bool pumpUntilRun(ManualClock &clock, const std::string &kind, std::size_t n,
                      std::chrono::seconds limit) {
        // Each turn gives the service up to 20 ms of real time and then adds one second to the
        // clock. The limit itself is included: with 2 s the turns are 0, 1 and 2, and on failure
        // the clock has moved 3 s.
        for (auto moved = 0s; moved <= limit; moved += 1s) {
            std::unique_lock guard(lock_);
            if (changed_.wait_for(guard, 20ms, [&] { return runs_[kind].size() >= n; }))
                return true;
            // The lock has to be free before the clock moves, because the runs this sets off need
            // it to note themselves.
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
    // This kind of watch is finished at once, so a reader gets an end rather than a wait.
    Stream<FileChange> changes(const std::vector<std::filesystem::path> &) override {
        auto [stream, continuation] = Stream<FileChange>::make();
        continuation.finish();
        return std::move(stream);
    }
    Stream<FileWatchEvent> events(const std::vector<std::filesystem::path> &roots,
                                  const std::vector<std::filesystem::path> &excluding) override {
        auto [stream, continuation] = Stream<FileWatchEvent>::make();
        // Set before the stream is handed out, so that an early cancel is counted too. The handler
        // refers to this watcher, which therefore has to outlive the streams it gives.
        continuation.onCancel([this] {
            {
                std::lock_guard guard(lock);
                ++ended;
            }
            started.notify_all();
        });
        {
            std::lock_guard guard(lock);
            // Continuations are never removed, so the size of `feeds` is the number of watches
            // ever begun. Those that ended are counted apart in `ended`. The roots and exclusions
            // are those of the latest watch.
            feeds.push_back(continuation);
            watchedRoots = roots;
            excluded = excluding;
        }
        started.notify_all();
        // A structured binding is not moved by a plain return, so the move has to be written out.
        return std::move(stream);
    }
    void change(const std::filesystem::path &path) {
        std::unique_lock guard(lock);
        // The service starts its watch on its own time. An event fed before that would have
        // nowhere to go, so this waits for the first watch and then feeds the newest.
        started.wait(guard, [this] { return !feeds.empty(); });
        feeds.back().yield(FileWatchEvent::changes({FileChange{path, {}, {}}}));
    }
    void waitForEndedWatches(std::size_t count) {
        std::unique_lock guard(lock);
        // `started` is signalled both when a watch begins and when one ends, so this can wait on
        // it as well.
        started.wait(guard, [&] { return ended >= count; });
    }
    // A bounded wait, for a test that drives the clock until the watch ends.
    bool waitForEndedWatches(std::size_t count, std::chrono::milliseconds bound) {
        // The bound is real time, not the manual clock's. The result tells whether enough watches
        // had ended by then.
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
    // The two callbacks at the end give the same answer for every folder, so they do not depend on
    // what is on the disk.
    std::shared_ptr<GitService> service() {
        return GitService::local(
            git, watcher, GitCommands::local("/usr/bin/git", {}, {}), clock, "/home/nobody",
            GitService::Timing::standard(),
            [](const std::filesystem::path &) { return std::vector<std::string>(); },
            [](const std::filesystem::path &) { return true; });
    }

    // The order of these members matters: `git` keeps a reference to `clock`, so the clock has to
    // be built first and destroyed last.
    ManualClock clock;
    ScriptedGit git{clock};
    HandFedWatcher watcher;
};

std::chrono::nanoseconds since(Date start, Date then) {
    return then - start;
}

} // namespace

TEST_F(GitServiceScripted, FailedResolveIsRetriedWithGrowingPausesAndToldOnce) {
    // Atomic because the script is called on the service's threads.
    std::atomic<int> resolves = 0;
    git.resolve = [&] {
        // Runs 1 to 6 fail and the seventh succeeds, one failure for each of the six pauses below.
        return ++resolves < 7 ? answer("", 128, "fatal: something broke")
                              : answer("/w\n/w/.git\n/w/.git\n");
    };
    auto gitService = service();
    auto stream = gitService->observe("/w");
    EXPECT_EQ(stream.next(), GitObservation::unavailable("fatal: something broke"));
    const Date start = git.waitForRun("rev-parse", 1);

    std::chrono::nanoseconds elapsed{};
    // Counts the runs seen and also numbers the sleep to wait for, since each failed run is
    // followed by one sleep.
    std::size_t run = 1;
    // The pause doubles from 5 s and stops growing at 60 s. The retries are thus due 5, 15, 35,
    // 75, 135 and 195 s after the first run.
    for (auto pause : {5s, 10s, 20s, 40s, 60s, 60s}) {
        // Once the retry is armed (the timer sleeps on it): just short of the pause nothing may
        // run; at the pause the retry does.
        clock.waitForSleepsStarted(run);
        clock.advance(pause - 1ms);
        clock.advance(1ms);
        elapsed += pause;
        // The noted time carries the proof that nothing ran early: a retry set off by the first
        // advance would have been noted 1 ms before the expected sum.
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
    // Numbers the count runs: the first three time out, and from the fourth on git reports a tree
    // without changes.
    std::atomic<int> counts = 0;
    git.status = [&]() -> CommandResult {
        if (++counts <= 3)
            throw SystemError("run", std::nullopt, ETIMEDOUT);
        std::string text = "# branch.oid " + scriptedCommit + '\0' + "# branch.head main" + '\0';
        return answer(text);
    };
    auto gitService = service();
    auto stream = gitService->observe("/w");
    // Takes one observation per call. One without a status reads as `checking`, so the caller can
    // compare change states directly.
    auto changesOf = [&] {
        auto observation = stream.next();
        return observation && observation->status() ? observation->status()->changes
                                                    : ChangeState::checking();
    };
    // The first time-out is reported as just that. Only the third in a row turns into `tooSlow`.
    EXPECT_EQ(changesOf(), ChangeState::notChecked(GitNotCheckedReason::timedOut()));
    git.waitForRun("status", 1);

    // Each further count waits for a file event and the longest gap after a time-out.
    watcher.change("/w/file.c");
    ASSERT_TRUE(git.pumpUntilRun(clock, "status", 2, 40s));
    watcher.change("/w/file.c");
    ASSERT_TRUE(git.pumpUntilRun(clock, "status", 3, 40s));
    // This is the next observation read since the first time-out. The second one would only repeat
    // the same state and does not show up in between.
    EXPECT_EQ(changesOf(), ChangeState::notChecked(GitNotCheckedReason::tooSlow()));

    // Given up: file events arm nothing, a nudge does.
    watcher.change("/w/file.c");
    // The counts before this came within 40 s of a file event, so a full minute without one shows
    // that the event was ignored.
    EXPECT_FALSE(git.pumpUntilRun(clock, "status", 4, 60s));
    gitService->nudge("/w");
    git.waitForRun("status", 4);
    auto counted = changesOf();
    // The stream may still pass through other states before the new count arrives, so everything
    // up to `clean` is skipped.
    while (counted != ChangeState::clean())
        counted = changesOf();
    // One nudge leads to one count: three time-outs and this one make 4.
    EXPECT_EQ(git.runs("status"), 4u);
}

TEST_F(GitServiceScripted, SubscribersShareOneWorktreeThatOutlivesThemForTheGracePeriod) {
    auto gitService = service();
    std::optional<GitObservation> published;
    {
        // Both folders resolve to the root `/w`, as the script answers the same for each. That is
        // what lets the two streams share one worktree.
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
        // Writes to the object store tell nothing about HEAD or the changes, and the classifier
        // ignores them as well, so they are kept out of the watch.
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
    // The loop can end right after an advance, before the cancel has come through, so the end of
    // the watch gets one last wait with a bound.
    ASSERT_TRUE(watcher.waitForEndedWatches(1, 5s));
    {
        auto later = gitService->observe("/w");
        EXPECT_TRUE(corvane::core::testing::waitForObservation(later, clock,
                                                               corvane::core::testing::isCounted));
        // The worktree was dropped with its watch, so observing it again has to start a second
        // one. `watches` counts both, including the one that ended.
        watcher.waitForWatches(2);
        EXPECT_EQ(watcher.watches(), 2u);
    }
}

namespace {

// Another computer's watch, fed by hand: it notes what it was asked to watch.
class HandFedMachineWatch : public GitMachineWatching {
public:
    Stream<ProjectFileEvent> gitEvents(const std::vector<std::string> &folders,
                                       const std::vector<std::string> &files) override {
        auto [stream, continuation] = Stream<ProjectFileEvent>::make();
        {
            std::lock_guard guard(lock);
            // Set together with the feed under one lock, so a test that sees `asked` can also send
            // events. A later request replaces the lists.
            asked = GitMachineWatch::Lists{folders, files};
            feeds.push_back(continuation);
        }
        started.notify_all();
        return std::move(stream);
    }
    // The test changes `fast` while the service may be reading it on another thread, hence the
    // atomic.
    bool isAtFastTick() const override { return fast; }

    void change(const std::string &path, FileChangeFlags flags = {}) {
        std::unique_lock guard(lock);
        // Waits for the service to ask for its watch, as an event sent earlier would be lost.
        started.wait(guard, [this] { return !feeds.empty(); });
        feeds.back().yield(ProjectFileEvent::changes({ProjectFileChange{path, {}, flags}}));
    }

    std::atomic<bool> fast = false;
    std::mutex lock;
    std::condition_variable started;
    std::optional<GitMachineWatch::Lists> asked;
    std::vector<StreamContinuation<ProjectFileEvent>> feeds;
};

struct GitServiceOnAComputer : ::testing::Test {
    std::shared_ptr<GitService> service() {
        GitService::Machine machine;
        machine.name = [] { return std::string("studio"); };
        machine.isUnreachable = [] { return false; };
        machine.watcher = watch;
        // Hands out a stream of written paths and keeps its other end in `written` for the test.
        // If the service asks again, the newer stream takes over.
        machine.writes = [this]() -> std::optional<Stream<std::string>> {
            auto [stream, continuation] = Stream<std::string>::make();
            {
                std::lock_guard guard(writesLock);
                written = continuation;
            }
            writesAsked.notify_all();
            return std::move(stream);
        };
        return GitService::remote(std::move(machine), git, GitCommands::machine("/usr/bin/git"),
                                  clock);
    }
    void write(const std::string &path) {
        std::unique_lock guard(writesLock);
        // The service may not have asked for the stream yet, and a path written before that would
        // reach nobody.
        writesAsked.wait(guard, [this] { return written.has_value(); });
        written->yield(path);
    }
    // The clock times of the count runs so far.
    std::vector<Date> counts() {
        std::vector<Date> times;
        // Each run asked for here has already been noted, so `waitForRun` returns at once. The
        // total is read again on every turn and takes in runs that begin meanwhile.
        for (std::size_t run = 1; run <= git.runs("status"); ++run)
            times.push_back(git.waitForRun("status", run));
        return times;
    }
    // Moves the clock on a second at a time for `span`.
    void pump(std::chrono::seconds span) { git.pumpUntilRun(clock, "none", 1, span - 1s); }
    // Once the computer's watch and its writes are asked for, and the count that the watch's
    // start asks has had its time: every count after it has a cause the test gives.
    void settle() {
        {
            std::unique_lock guard(watch->lock);
            watch->started.wait(guard, [&] { return watch->asked.has_value(); });
        }
        {
            std::unique_lock guard(writesLock);
            writesAsked.wait(guard, [this] { return written.has_value(); });
        }
        // `pump` waits for a kind of run that does not occur, so it never stops early. It passes
        // one second less than asked because `pumpUntilRun` moves once more than its limit: 3 s
        // become a limit of 2 s and three steps.
        pump(3s);
    }

    ManualClock clock;
    ScriptedGit git{clock};
    std::shared_ptr<HandFedMachineWatch> watch = std::make_shared<HandFedMachineWatch>();
    std::mutex writesLock;
    std::condition_variable writesAsked;
    std::optional<StreamContinuation<std::string>> written;
};

} // namespace

TEST(GitMachineWatch, WatchesTheHeadFilesAndReferenceFoldersOfEachGitDirectory) {
    const GitWorktreeLocation main{"/w", "/w/.git", "/w/.git/"};
    const GitWorktreeLocation linked{"/l", "/w/.git/worktrees/l", "/w/.git"};
    struct Case {
        GitWorktreeLocation location;
        GitRefFormat format;
        GitMachineWatch::Lists lists;
    };
    // The main worktree's two git directories differ only by a trailing slash and must be listed
    // once. A linked worktree lists its own files first and then the common ones. Loose branches
    // lie only in the common directory, while reftable data is watched in both, so the folders
    // change with the format and the files do not.
    const Case cases[] = {
        {main,
         GitRefFormat::files,
         {{"/w/.git/refs/heads"},
          {"/w/.git/HEAD", "/w/.git/packed-refs", "/w/.git/index", "/w/.git/ORIG_HEAD"}}},
        {linked,
         GitRefFormat::files,
         {{"/w/.git/refs/heads"},
          {"/w/.git/worktrees/l/HEAD", "/w/.git/worktrees/l/packed-refs",
           "/w/.git/worktrees/l/index", "/w/.git/worktrees/l/ORIG_HEAD", "/w/.git/HEAD",
           "/w/.git/packed-refs", "/w/.git/index", "/w/.git/ORIG_HEAD"}}},
        {linked,
         GitRefFormat::reftable,
         {{"/w/.git/worktrees/l/reftable", "/w/.git/reftable"},
          {"/w/.git/worktrees/l/HEAD", "/w/.git/worktrees/l/packed-refs",
           "/w/.git/worktrees/l/index", "/w/.git/worktrees/l/ORIG_HEAD", "/w/.git/HEAD",
           "/w/.git/packed-refs", "/w/.git/index", "/w/.git/ORIG_HEAD"}}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(GitMachineWatch::lists(c.location, c.format), c.lists) << c.location.gitDirectory;
}

TEST(GitMachineWatch, CarriesEventsOverAndTurnsAVanishedRootIntoARescan) {
    const Date seen = date::fromSecondsSinceReferenceDate(1000);
    // Times and paths are carried over as they are, and an event that already asks for a rescan
    // stays one. Only `rootChanged` is turned into `mustRescan`.
    const auto carried = GitMachineWatch::fileEvent(ProjectFileEvent::changes(
        {ProjectFileChange{"/w/.git/HEAD", seen, {}},
         ProjectFileChange{"/w/.git/refs/heads", seen, FileChangeFlags::rootChanged},
         ProjectFileChange{"/w/.git/index", seen, FileChangeFlags::mustRescan}}));
    EXPECT_EQ(carried, FileWatchEvent::changes(
                           {FileChange{"/w/.git/HEAD", seen, {}},
                            FileChange{"/w/.git/refs/heads", seen, FileChangeFlags::mustRescan},
                            FileChange{"/w/.git/index", seen, FileChangeFlags::mustRescan}}));
    // A watch that could not start keeps its reason, so the text is not lost on the way.
    EXPECT_EQ(GitMachineWatch::fileEvent(ProjectFileEvent::startFailed("no channel")),
              FileWatchEvent::startFailed("no channel"));
}

TEST_F(GitServiceOnAComputer, WatchesOnlyTheGitDirectoriesThereAndReadsHeadAgainOnTheirChanges) {
    auto gitService = service();
    auto stream = gitService->observe("/w/src");
    ASSERT_TRUE(corvane::core::testing::waitForObservation(stream, clock,
                                                           corvane::core::testing::isCounted));
    {
        std::unique_lock guard(watch->lock);
        watch->started.wait(guard, [&] { return watch->asked.has_value(); });
        // The observed folder was `/w/src`, yet the lists are built from the root and its git
        // directory. The working tree itself is not among them, which is why other causes have to
        // trigger its counts.
        EXPECT_EQ(*watch->asked,
                  GitMachineWatch::lists({"/w", "/w/.git", "/w/.git"}, GitRefFormat::files));
    }
    // Resolves and HEAD reads share this number, so the test looks for one more than before the
    // change rather than for a fixed count.
    const std::size_t reads = git.runs("rev-parse");
    watch->change("/w/.git/ORIG_HEAD");
    EXPECT_TRUE(git.pumpUntilRun(clock, "rev-parse", reads + 1, 10s))
        << "a change of ORIG_HEAD on the computer reads HEAD again";
}

TEST_F(GitServiceOnAComputer, ThePulseCountsTheWorkingTreeSlowlyAndFastWhileTheWatchTicksFast) {
    // Taken before the service exists, so that every count lies at or after it. Waiting for the
    // first observation moves the clock too, and that part is subtracted from the 45 s below.
    const Date start = clock.now();
    auto gitService = service();
    auto stream = gitService->observe("/w");
    ASSERT_TRUE(corvane::core::testing::waitForObservation(stream, clock,
                                                           corvane::core::testing::isCounted));
    // Whatever the start counted, the next count comes from the pulse one slow interval later.
    pump(45s - std::chrono::duration_cast<std::chrono::seconds>(clock.now() - start));
    std::vector<Date> times = counts();
    // Counts in the first 5 s belong to the start and their number is left open. The first one
    // after that is taken as the pulse's.
    const auto pulsed =
        std::find_if(times.begin(), times.end(), [&](Date time) { return time - start >= 5s; });
    // Has to stop the test here, because the lines below read through the iterator.
    ASSERT_NE(pulsed, times.end()) << "no count without a file event";
    // The slow interval is about 30 s. The 3 s on top leave room for the clock's steps of one
    // second and for a pulse that began shortly after the start.
    EXPECT_GE(*pulsed - start, 30s);
    EXPECT_LE(*pulsed - start, 33s);
    // The next slow look would be due around 60 s, so a second one within 45 s would mean that the
    // pace is wrong.
    EXPECT_EQ(pulsed + 1, times.end()) << "one look in 45 s at the slow pace";

    // At the fast tick the pulse looks every 4 s.
    watch->fast = true;
    // The gap is measured between the two counts that follow the switch. How long the first of
    // them takes depends on where the pulse stood, so it is not checked itself.
    const std::size_t before = times.size();
    ASSERT_TRUE(git.pumpUntilRun(clock, "status", before + 2, 20s));
    const Date third = git.waitForRun("status", before + 2);
    const Date second = git.waitForRun("status", before + 1);
    EXPECT_GE(third - second, 3s);
    EXPECT_LE(third - second, 6s);
}

TEST_F(GitServiceOnAComputer, PathsWrittenInsideTheWorktreeCountItAgain) {
    auto gitService = service();
    auto stream = gitService->observe("/w");
    ASSERT_TRUE(corvane::core::testing::waitForObservation(stream, clock,
                                                           corvane::core::testing::isCounted));
    settle();
    // The baseline is taken only after things have settled, or a late count from the watch's start
    // could pass for one caused by a write.
    const std::size_t settled = git.runs("status");
    write("/elsewhere/a.txt");
    write("/wx/a.txt");
    // The 8 s are short against the slow pulse of about 30 s, so that a count in this span points
    // to a write and not to the pulse.
    EXPECT_FALSE(git.pumpUntilRun(clock, "status", settled + 1, 8s))
        << "paths outside the worktree, a sibling with the same prefix among them";
    write("/w/src/a.txt");
    EXPECT_TRUE(git.pumpUntilRun(clock, "status", settled + 1, 8s));
}
