/*
 * Runs a mirror against a machine that is really this computer, and checks what reaches its state,
 * its local copies and its streams. A test usually makes the mirror, takes the streams it will
 * wait on, connects a session, then sends listing records closed by a "#tick" line. Scripts the
 * mirror runs meanwhile go through the local shell on real files, so a fetch reads what the test
 * wrote. Waiting for a stream element comes before the checks, since the mirror works on its own
 * while the test goes on. The last test needs no machine and checks a decision table.
 */
#include "CorvaneCore/Remote/Mirror/Mirror.h"
#include "CorvaneCore/Remote/Mirror/MirrorStateFile.h"
#include "CorvaneCore/Remote/Scripts/RemoteError.h"
#include "CorvaneCore/System/SystemError.h"
#include "DatabaseTestSupport.h"
#include "MirrorEndToEndSupport.h"
#include "MirrorTestSupport.h"
#include "Support/Eventually.h"
#include "Support/ManualClock.h"

#include <condition_variable>
#include <fmt/format.h>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/stat.h>
#include <thread>

namespace corvane::core {
namespace {

using namespace std::chrono_literals;

// What the test writes into a watch channel.
struct ChannelFeed {
    // Both ends belong to one stream: what is yielded into the feed comes out of the stream. They
    // are made together by one call, so the members start empty and are filled in the body.
    ChannelFeed() {
        auto [made, continuation] = Stream<Bytes>::make();
        stream.emplace(std::move(made));
        feed.emplace(continuation);
    }
    std::optional<Stream<Bytes>> stream;
    std::optional<StreamContinuation<Bytes>> feed;
};

// The end the mirror reads. It shares the feed with the machine, so a late send still finds a
// living object after the mirror has dropped its channel. Closing finishes the stream from the
// writing side.
class FedChannel final : public RemoteChannel {
public:
    explicit FedChannel(std::shared_ptr<ChannelFeed> feed) : feed_(std::move(feed)) {}
    std::optional<Bytes> next(std::stop_token stop) override { return feed_->stream->next(stop); }
    void close() override { feed_->feed->finish(); }

private:
    std::shared_ptr<ChannelFeed> feed_;
};

// A machine that is this computer: scripts run with the local /bin/sh, the watch channel is fed
// by the test.
class LocalMachine final : public RemoteRunning {
public:
    // The folder has to exist before the first run: the script and its output are written there,
    // and opening a file for writing creates no folders.
    explicit LocalMachine(std::filesystem::path work) : work_(std::move(work)) {
        std::filesystem::create_directories(work_);
    }

    // Sorts scripts by their body: one that holds a fetch call is noted and may throw, the exact
    // body "true" is the probe, and others simply run. The time limit, the number and the stop
    // token are ignored, so a timeout comes about only when a test sets one with failing().
    RemoteRunResult run(const RemoteScript &script, std::chrono::nanoseconds, std::int64_t,
                        std::stop_token) override {
        // This comes before the script runs, so a fetch set to fail throws without having read
        // anything.
        if (script.body.find("cv_fetch ") != std::string::npos) {
            noteFetch(script.body);
        } else if (script.body == "true") {
            // The lock covers the check alone; the script below runs without it, so a test can
            // send or change the failures meanwhile.
            std::lock_guard guard(lock_);
            if (probesFail_) {
                throw RemoteError::unreachable("no answer");
            }
        }
        RemoteRunResult result;
        const Bytes all = testing::runLocally(script.text(), work_.string());
        // Output in which the start mark yields nothing becomes an empty result, not an error.
        result.output = RemoteScript::output(all, script.startMark).value_or(Bytes{});
        // A fixed time, whatever the shell took, so that figures the mirror derives from it do not
        // vary with the load of the computer.
        result.elapsed = 1ms;
        return result;
    }

    // Each opening gets a fresh feed, which replaces the latest one. An older channel keeps its
    // own feed and can still be read, but send() no longer reaches it. The count is raised under
    // the lock before the waiting senders are woken.
    std::unique_ptr<RemoteChannel> open(const RemoteScript &script) override {
        auto feed = std::make_shared<ChannelFeed>();
        std::lock_guard guard(lock_);
        openedScript_ = script.text();
        latest_ = feed;
        ++opened_;
        changed_.notify_all();
        return std::make_unique<FedChannel>(feed);
    }

    // Writes into the channel the mirror opened as its `count`th, waiting for it.
    void send(const std::string &text, int count = 1) {
        // The count is a lower bound: the text goes into the latest channel once that many were
        // opened. After a second connect a test passes 2, or the text could land in the first
        // channel before the new one exists. This wait has no time limit.
        std::unique_lock guard(lock_);
        changed_.wait(guard, [&] { return opened_ >= count; });
        latest_->feed->yield(bytes::fromText(text));
    }

    // Fetches throw the error (none: they run); probes fail or answer.
    void failing(std::optional<RemoteError> fetches, bool probes) {
        // The setting stays until the next call and also holds across reconnects, so tests change
        // it before they connect the session it is meant for.
        std::lock_guard guard(lock_);
        fetchError_ = std::move(fetches);
        probesFail_ = probes;
    }

    // The lengths the fetches asked for, once `count` fetches came (20 s at most).
    std::vector<std::int64_t> fetchLengths(std::size_t count) {
        // When the time runs out, this gives what has come so far, which may be fewer than asked
        // for; it may also be more.
        std::unique_lock guard(lock_);
        changed_.wait_for(guard, 20s, [&] { return fetchLengths_.size() >= count; });
        return fetchLengths_;
    }

    std::string openedScript() {
        std::lock_guard guard(lock_);
        return openedScript_;
    }

private:
    // Adds one length per line that starts with the fetch call, so a script that fetches several
    // files adds several. The length is what follows the last space: a line ending in " 65536"
    // adds 65536.
    void noteFetch(const std::string &body) {
        std::unique_lock guard(lock_);
        std::istringstream lines(body);
        for (std::string line; std::getline(lines, line);) {
            if (line.starts_with("cv_fetch ")) {
                fetchLengths_.push_back(std::stoll(line.substr(line.rfind(' ') + 1)));
            }
        }
        // Waking the waiters before the throw makes failed fetches count too; the batch test
        // relies on that.
        changed_.notify_all();
        if (fetchError_) {
            // Throws a copy, so the stored error is still there for the next fetch. Unwinding
            // releases the lock.
            throw *fetchError_;
        }
    }

    std::filesystem::path work_;
    std::optional<RemoteError> fetchError_;
    bool probesFail_ = false;
    std::vector<std::int64_t> fetchLengths_;
    std::string openedScript_;
    // Guards the fields of this class that change after construction. Both an opened channel and a
    // noted fetch signal the condition, and each waiter tests its own count again.
    std::mutex lock_;
    std::condition_variable changed_;
    std::shared_ptr<ChannelFeed> latest_;
    // Counts over the life of the machine, not per session, which is why tests number their
    // channels across reconnects.
    int opened_ = 0;
};

// Describes the file as it is on disk at this moment: inode, size and modification time in whole
// seconds. Write the file first and make a new record after each change; a file holding {"n":1}
// and a line end is listed with size 8.
std::string fileRecord(const std::string &path) {
    // The word "struct" is needed, because a function of the same name hides the type.
    struct stat status {};
    ::stat(path.c_str(), &status);
    return "+file\t" + path + "\t" + std::to_string(status.st_ino) + " " +
           std::to_string(status.st_size) + " " + std::to_string(status.st_mtime) + "\n";
}

// Ends the records sent before it. Completeness follows from the failure text: tickLine(3, false)
// says complete=1 with nothing after "failed=", while tickLine(1, true, "file") says complete=0
// and failed=file.
std::string tickLine(int number, bool full, const std::string &failed = {}) {
    return "#tick\t" + std::to_string(number) + "\tfull=" + (full ? "1" : "0") +
           "\tcomplete=" + (failed.empty() ? "1" : "0") + "\tdropped=0\tfailed=" + failed + "\n";
}

using testing::writeFile;

// Reads a stream until an element satisfies the test.
template <typename T, typename Test> T awaitElement(Stream<T> &stream, Test test) {
    // Elements that do not satisfy the test are dropped, so a later wait on the same stream starts
    // behind the one returned here. The wait has no time limit of its own. If the stream ends, the
    // failure is recorded and the caller goes on with a default value.
    while (auto element = stream.next()) {
        if (test(*element)) {
            return *element;
        }
    }
    ADD_FAILURE() << "the stream ended";
    return {};
}

// Keeps both sides in one temporary folder: "h/.claude" is the remote root, "work" takes the
// scripts, "run" is the remote runtime folder and "machine" holds the mirror's own files.
class MirrorTest : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = (folder_.path() / "h" / ".claude").string();
        remote_ = std::make_shared<LocalMachine>(folder_.path() / "work");
        std::filesystem::create_directories(folder_.path() / "run");
    }

    // Every session refers to the same machine, so its counts and failure settings carry over from
    // one connect to the next. An empty root stands for the usual one. The order of the patterns
    // matters: a test expects the small kind at index 1.
    MirrorSession session(std::string root = {}) const {
        MirrorSession made;
        made.remote = remote_;
        made.report.system.kind = RemoteConnectReport::System::Kind::linux;
        made.report.userland = RemoteConnectReport::Userland::gnu;
        made.report.stat = RemoteConnectReport::StatDialect::gnu;
        made.report.runtimeFolder = (folder_.path() / "run").string();
        made.roots = {{ProviderID::claudeCode,
                       root.empty() ? root_ : root,
                       {StoragePattern("projects", 2, "*.jsonl", StoragePattern::Kind::appendOnly),
                        StoragePattern("sessions", 1, "*.json", StoragePattern::Kind::small)}}};
        return made;
    }

    // One pace for calm and busy machines, so that the channel the test feeds stays open.
    std::shared_ptr<Mirror> make(std::shared_ptr<ManualClock> clock = nullptr) {
        MirrorTuning tuning;
        tuning.slowTick = tuning.fastTick;
        // Without a clock from the test, the mirror gets one that nobody advances, so waits on
        // that clock do not fall due during the test.
        return Mirror::make(MachineID::fromIdentity("m"), folder_.path() / "machine", tuning,
                            clock ? clock : std::make_shared<ManualClock>());
    }

    // Declared first, hence destroyed last among these members: the folder outlives the fixture's
    // hold on the machine that works in it.
    testing::TemporaryFolder folder_;
    std::string root_;
    std::shared_ptr<LocalMachine> remote_;
};

// Follows two files through five ticks of one channel: both arrive, one grows, one is removed by a
// record, and the other disappears because a full listing leaves it out.
TEST_F(MirrorTest, TicksBringListingsCopiesAndGoneFiles) {
    const std::string a = root_ + "/projects/p/a.jsonl";
    const std::string registerFile = root_ + "/sessions/1.json";
    writeFile(a, "{\"n\":1}\n");
    const auto mirror = make();
    // Both streams are taken before the connect, so that what the first tick causes is not missed.
    auto progress = mirror->progress();
    auto changes = mirror->watcher()->changes({root_});
    const auto files = mirror->fileSystem();
    mirror->connected(session());

    // The register is never written to disk. Its text travels inside the record itself, so its
    // copy can only come from the listing.
    remote_->send(fileRecord(a) + "+small\t" + registerFile + "\t{\"pid\":1}\n" + "#folder\t" +
                  root_ + "/projects/p\n" + tickLine(1, true));
    awaitElement(progress, [](const MirrorProgress &p) { return p.isFirstSyncDone; });
    EXPECT_EQ(bytes::toText(files->read(a)), "{\"n\":1}\n");
    EXPECT_EQ(bytes::toText(files->read(registerFile)), "{\"pid\":1}");

    // The file must grow before its record is made: the size goes from 8 to 16, and the mirror has
    // a reason to fetch the rest.
    writeFile(a, "{\"n\":2}\n", true);
    remote_->send(fileRecord(a) + tickLine(2, false));
    // The path alone is not enough, since a change from the first tick may still be waiting in the
    // stream. Reading the copy as well makes sure the second line has arrived.
    awaitElement(changes, [&](const FileChange &change) {
        return change.path == a && bytes::toText(files->read(a)) == "{\"n\":1}\n{\"n\":2}\n";
    });

    // A removal inside a folder that cannot be entered is no removal; once the folder opens
    // again, a full listing without the file takes it for gone.
    remote_->send("#denied\t" + root_ + "/projects/p\n-file\t" + a + "\n" + tickLine(3, false));
    // The change of the register also serves as a sign that the tick before it was handled; only
    // then does it mean something that the other file is still here.
    remote_->send("-small\t" + registerFile + "\n" + tickLine(4, false));
    awaitElement(changes, [&](const FileChange &change) { return change.path == registerFile; });
    EXPECT_THROW(files->read(registerFile), SystemError) << "a register gone there is gone here";
    EXPECT_EQ(bytes::toText(files->read(a)), "{\"n\":1}\n{\"n\":2}\n");
    // No record precedes this tick, so the full listing is empty, and the file goes without a
    // removal record.
    remote_->send(tickLine(5, true));
    awaitElement(changes, [&](const FileChange &change) { return change.path == a; });
    EXPECT_FALSE(files->metadata(a));
    EXPECT_TRUE(std::filesystem::is_empty(folder_.path() / "run"));
    mirror->disconnected();
}

// Both files stay on disk throughout; what the mirror believes depends on the listings alone. The
// first channel names one file, the second names the other, first in a failed full listing and
// then in an intact one.
TEST_F(MirrorTest, OnlyAnIntactFirstListingOfAChannelTakesFilesForGone) {
    const std::string a = root_ + "/projects/p/a.jsonl";
    const std::string b = root_ + "/projects/p/b.jsonl";
    writeFile(a, "{\"n\":1}\n");
    writeFile(b, "{\"b\":1}\n");
    const auto mirror = make();
    auto progress = mirror->progress();
    auto changes = mirror->watcher()->changes({root_});
    mirror->connected(session());
    remote_->send(fileRecord(a) + tickLine(1, true));
    awaitElement(progress, [](const MirrorProgress &p) { return p.isFirstSyncDone; });

    // A new channel starts from nothing: its first full listing failed, so the files it did
    // not name are not gone.
    mirror->connected(session());
    // Tick numbers start again with the new channel. The 2 at the end holds the text back until
    // that channel is open.
    remote_->send(fileRecord(b) + tickLine(1, true, "file"), 2);
    // The second file is new to the mirror, so its change shows that the failed listing was worked
    // through before the first file is looked for.
    awaitElement(changes, [&](const FileChange &change) { return change.path == b; });
    EXPECT_TRUE(mirror->state().files.contains(a));
    remote_->send(fileRecord(b) + tickLine(2, true), 2);
    awaitElement(changes, [&](const FileChange &change) { return change.path == a; });
    EXPECT_FALSE(mirror->state().files.contains(a));
    EXPECT_FALSE(mirror->fileSystem()->metadata(a));
    EXPECT_TRUE(mirror->fileSystem()->metadata(b));
    mirror->disconnected();
}

// A disk that ignores letter case would hold one file for two names that differ only in case,
// letters beyond ASCII included; the same name in two folders of such names is no collision.
TEST_F(MirrorTest, OfTwoNamesThatDifferOnlyInCaseOneIsCopied) {
    // The last pair needs more than a change of single letters: ß folds to "ss", so both names
    // become "strasse". Its final e is written as \x65, because a plain e after \x9F would be read
    // as a further hexadecimal digit.
    const std::vector<std::pair<std::string, std::string>> pairs{
        {"projects/p/\xC3\x84.jsonl", "projects/p/\xC3\xA4.jsonl"}, // Ä, ä
        {"projects/p/A.jsonl", "projects/p/a.jsonl"},
        {"projects/p/Stra\xC3\x9F\x65.jsonl", "projects/p/STRASSE.jsonl"},
    };
    std::string listing;
    for (const auto &[first, second] : pairs)
        for (const auto &name : {first, second}) {
            writeFile(root_ + "/" + name, "{\"n\":1}\n");
            listing += fileRecord(root_ + "/" + name);
        }
    // The folders differ only in case, but each holds its own file. Both must be copied, so
    // comparing whole paths without regard to case would be too strict.
    for (const char *folder : {"projects/Q/x.jsonl", "projects/q/x.jsonl"}) {
        writeFile(root_ + "/" + folder, "{\"n\":1}\n");
        listing += fileRecord(root_ + "/" + folder);
    }
    const auto mirror = make();
    auto progress = mirror->progress();
    mirror->connected(session());
    remote_->send(listing + tickLine(1, true));
    // The refused name is not waited for.
    awaitElement(progress, [](const MirrorProgress &p) { return p.isFirstSyncDone; });

    const MirrorState state = mirror->state();
    for (const auto &[first, second] : pairs) {
        // Both names must have an entry, or at() throws: the refused one stays listed, just
        // without a copy.
        const auto &one = state.files.at(root_ + "/" + first);
        const auto &other = state.files.at(root_ + "/" + second);
        // Exactly one of the two has a copy; which one is left open. The one without it must stand
        // at 3 failures.
        EXPECT_NE(one.copy.has_value(), other.copy.has_value()) << first << " / " << second;
        EXPECT_EQ((one.copy ? other : one).failures, 3) << first << " / " << second;
    }
    for (const char *folder : {"projects/Q/x.jsonl", "projects/q/x.jsonl"})
        EXPECT_TRUE(mirror->fileSystem()->metadata(root_ + "/" + folder)) << folder;
    mirror->disconnected();
}

// Connects with changing roots and checks which are current and which are retired, then removes
// the mirror and looks for leftovers.
TEST_F(MirrorTest, NewRootsRetireTheOldOnesAndRemovingLeavesNothing) {
    const auto mirror = make();
    mirror->connected(session());
    MirrorState state = mirror->state();
    ASSERT_EQ(state.roots.size(), 1u);
    EXPECT_EQ(state.roots[0].provider, "claude");
    EXPECT_EQ(state.roots[0].patterns[1].kind, "small");

    mirror->connected(session(root_ + "//./"));
    EXPECT_TRUE(mirror->state().retiredRoots.empty()) << "the same root written otherwise";
    // A truly different root retires the old one and clears the complete listing flag, since
    // nothing has been listed under the new root yet.
    mirror->connected(session(folder_.path().string() + "/other"));
    state = mirror->state();
    ASSERT_EQ(state.retiredRoots.size(), 1u);
    EXPECT_EQ(state.retiredRoots[0].path, root_);
    EXPECT_FALSE(state.hasCompleteListing);
    // Going back makes the two trade places: the usual root leaves the retired list as the other
    // enters it, so the size stays 1.
    mirror->connected(session());
    state = mirror->state();
    ASSERT_EQ(state.retiredRoots.size(), 1u);
    EXPECT_EQ(state.retiredRoots[0].path, folder_.path().string() + "/other");

    mirror->disconnected();
    // The state file must be there now, or finding it gone after the removal would prove nothing.
    EXPECT_TRUE(std::filesystem::exists(folder_.path() / "machine" / MirrorStateFile::fileName));
    mirror->remove();
    EXPECT_FALSE(std::filesystem::exists(folder_.path() / "machine" / MirrorStateFile::fileName));
    EXPECT_FALSE(std::filesystem::exists(folder_.path() / "machine" / "mirror"));
    EXPECT_TRUE(mirror->state().roots.empty());
    EXPECT_THROW(mirror->refreshNow(), RemoteError) << "no session, no read";
    // The connection's loss, told after the removal, writes nothing back.
    mirror->disconnected();
    EXPECT_FALSE(std::filesystem::exists(folder_.path() / "machine" / MirrorStateFile::fileName));
}

TEST_F(MirrorTest, FeedsTheWatchedFoldersOfItsTicksToTheProjectFileWatcher) {
    const auto mirror = make();
    const auto watcher = mirror->fileWatcher();
    ASSERT_TRUE(watcher);
    // Subscribed before the connect, so the watcher already has something to watch when the
    // channel opens and its first event is not lost.
    auto events = watcher->events({"/w"}, {}, true);
    mirror->connected(session());
    remote_->send("+dir\t/w/a\tf 1 2 3\n#tick\t1\tfull=0\tcomplete=1\tdropped=0\tfailed=\t"
                  "dirs=0\tfiles=0\n");
    const auto event = events.next();
    ASSERT_TRUE(event);
    const auto &changes = std::get<ProjectFileEvent::Changes>(event->value).changes;
    // One record gives two changes. The watched folder itself comes first and asks for a rescan,
    // as the new channel cannot tell what happened before it; the listed folder follows.
    ASSERT_EQ(changes.size(), 2u);
    EXPECT_EQ(changes[0].path, "/w");
    EXPECT_EQ(changes[0].flags, FileChangeFlags::mustRescan) << "the channel's first tick";
    EXPECT_EQ(changes[1].path, "/w/a");
    EXPECT_TRUE(watcher->isAtFastTick());
    EXPECT_NE(remote_->openedScript().find(
                  "CV_LISTS_SINCE='" + std::to_string(watcher->lists()->firstGeneration()) + "'"),
              std::string::npos)
        << "the channel reads only lists this run wrote";
    mirror->disconnected();
    EXPECT_FALSE(watcher->isAtFastTick());
}

// Follows two transfers, one begun before the link was measured and one after, while a viewer
// comes and goes.
TEST_F(MirrorTest, TransfersShareTheMeasuredLinkWhileAViewerIsAttached) {
    const std::string a = root_ + "/projects/p/a.jsonl";
    // Hexadecimal noise: gzip keeps it big enough for the fetch's answer to measure the link.
    std::string noise;
    // A fixed seed gives the same noise in every run. It must not be zero, as shifts and exclusive
    // ors would then yield zero forever. A hexadecimal digit carries 4 bits in an 8-bit character,
    // so compression can save about half at best: some 500,000 bytes remain.
    std::uint64_t seed = 88172645463325252ull;
    while (noise.size() < 1'000'000) {
        seed ^= seed << 13;
        seed ^= seed >> 7;
        seed ^= seed << 17;
        noise += fmt::format("{:016x}", seed);
        if (noise.size() % 1024 == 0) {
            noise += "\n";
        }
    }
    writeFile(a, noise + "\n");
    const auto mirror = make();
    const auto early = mirror->beginTransfer(100);
    ASSERT_TRUE(early);
    EXPECT_FALSE(early->attachedRate) << "the link was never measured";
    // A viewer alone sets no pace: without a measured link there is no rate to give.
    mirror->setViewerAttached(true);
    EXPECT_FALSE(early->pace->rate());
    mirror->setViewerAttached(false);

    auto progress = mirror->progress();
    mirror->connected(session());
    remote_->send(fileRecord(a) + tickLine(1, true));
    awaitElement(progress, [](const MirrorProgress &p) { return p.isFirstSyncDone; });

    // The first batch read its whole answer unpaced and measured the link with it.
    const auto transfer = mirror->beginTransfer(4096);
    ASSERT_TRUE(transfer && transfer->attachedRate);
    EXPECT_GT(*transfer->attachedRate, 0);
    EXPECT_FALSE(transfer->pace->rate()) << "no viewer, no pacing";
    // Unpaced, the allowance is the full 4096 that was asked for.
    EXPECT_EQ(transfer->pace->allowance(), 4096);
    mirror->setViewerAttached(true);
    // Attaching reaches transfers already under way. The early one gets the same rate, although it
    // began before there was a measurement.
    EXPECT_EQ(transfer->pace->rate(), transfer->attachedRate);
    EXPECT_EQ(early->pace->rate(), transfer->attachedRate);
    mirror->endTransfer(transfer->pace);
    // Ending the same transfer twice must do no harm. From here on the mirror no longer touches
    // this pace, so it keeps its rate when the viewer leaves, while the early one loses its own.
    mirror->endTransfer(transfer->pace);
    mirror->setViewerAttached(false);
    EXPECT_EQ(transfer->pace->rate(), transfer->attachedRate) << "an ended transfer is let go";
    EXPECT_FALSE(early->pace->rate());
    mirror->endTransfer(early->pace);
    mirror->disconnected();
}

TEST_F(MirrorTest, ABatchThatRanOutOfTimeIsRetriedSmallerUntilTheMachineSeemsGone) {
    const std::string a = root_ + "/projects/p/a.jsonl";
    // At 5,000,001 bytes the file is larger than the biggest batch, so the lengths asked for show
    // the budget and not what is left of the file.
    writeFile(a, std::string(5'000'000, 'x') + "\n");
    const auto mirror = make();
    // The error is thrown at once; nobody waits the 30 seconds it names.
    remote_->failing(RemoteError::timedOut(30s), false);
    mirror->connected(session());
    remote_->send(fileRecord(a) + tickLine(1, true));
    // The machine answers its probe each time: the budget halves down to the smallest retry,
    // which is tried once before the sync waits for the next connect.
    const std::vector<std::int64_t> halving{4'194'304, 2'097'152, 1'048'576, 524'288,
                                            262'144,   131'072,   65'536};
    // Six halvings lead from 4,194,304 to 65,536, which makes seven fetches. A second try at the
    // smallest size would count as the eighth and upset the next check.
    EXPECT_EQ(remote_->fetchLengths(7), halving);

    // A new start forgets the smaller budget; a probe that fails too halts the sync at once.
    remote_->failing(RemoteError::timedOut(30s), true);
    // Failures are set before the connect, so the first batch of the new session already meets a
    // dead probe.
    mirror->connected(session());
    remote_->send(fileRecord(a) + tickLine(1, true), 2);
    EXPECT_EQ(remote_->fetchLengths(8).back(), 4'194'304);
    // Probes keep failing, so the eighth batch ends the same whenever its probe runs.
    remote_->failing(std::nullopt, true);
    mirror->connected(session());
    remote_->send(fileRecord(a) + tickLine(1, true), 3);
    const auto lengths = remote_->fetchLengths(9);
    // There may be more than nine, because fetches work again and the file needs a further batch
    // for the 805,697 bytes beyond the first.
    ASSERT_GE(lengths.size(), 9u);
    // A retry of the eighth batch would have put 2,097,152 at this index.
    EXPECT_EQ(lengths[8], 4'194'304) << "the failed probe halted the sync: nothing was retried";
    mirror->disconnected();
}

TEST_F(MirrorTest, APendingSaveIsWrittenWhenItFallsDue) {
    const auto clock = std::make_shared<ManualClock>();
    const auto mirror = make(clock);
    mirror->connected(session());
    const auto stateFile = folder_.path() / "machine" / MirrorStateFile::fileName;
    // Looks for the folder in the saved text with the slash either plain or escaped, as JSON
    // allows both. A missing file reads as empty text and counts as not saved.
    auto saved = [&] {
        std::ifstream read(stateFile);
        const std::string text{std::istreambuf_iterator<char>(read),
                               std::istreambuf_iterator<char>()};
        return text.find("projects\\/p") != std::string::npos ||
               text.find("projects/p") != std::string::npos;
    };
    ASSERT_FALSE(saved());

    // A newly seen folder is a routine change: saved within a minute, not at once.
    remote_->send("#folder\t" + root_ + "/projects/p\n" + tickLine(1, false));
    // The mirror must be asleep on the clock before time moves; otherwise the 59 seconds could
    // pass before the save is even scheduled.
    clock->waitForSleepers(1);
    EXPECT_FALSE(saved());
    clock->advance(59s);
    EXPECT_FALSE(saved());
    clock->advance(1s);
    // The clock stands at exactly 60 seconds, but the write happens elsewhere, so this waits in
    // real time for it to show.
    EXPECT_TRUE(corvane::testing::eventually([&] { return saved(); }, 20s));
    mirror->disconnected();
}

TEST(MirrorNeed, ChoosesWhatAFileNeedsFromItsEntry) {
    using Kind = Mirror::Need::Kind;
    // Builds an entry from just the fields the decision is tested on; the rest keep their
    // defaults.
    auto entry = [](std::string kind, std::optional<MirrorState::Stat> listed,
                    std::optional<MirrorState::Copy> copy,
                    std::optional<MirrorState::Incoming> incoming = std::nullopt) {
        MirrorState::Entry made;
        made.kind = std::move(kind);
        made.listed = listed;
        made.copy = copy;
        made.incoming = incoming;
        return made;
    };
    // The listing says inode 5, size 100, date 1700.5. A copy gives its size before its inode, the
    // other way round from here, so {60, 5, ...} is 60 bytes of inode 5.
    const MirrorState::Stat listed{5, 100, 1700.5};
    const MirrorState::Incoming half{"x.part", 5, 50, 1700.5};
    const MirrorState::Incoming whole{"x.part", 5, 100, 1700.5};
    struct Case {
        const char *name;
        MirrorState::Entry entry;
        Kind expected;
    };
    // With the same inode, a copy of 60 bytes is appended to, one of 120 is too long and starts
    // over, and one of 100 needs at most a new date. Dates compare by whole seconds: 1700.9
    // matches 1700.5, 1600 does not. A part file is used only if inode and date both match: 50 of
    // 100 bytes continue, 100 of 100 are promoted.
    const std::vector<Case> cases{
        {"not listed", entry("appendOnly", std::nullopt, std::nullopt), Kind::nothing},
        {"register", entry("small", listed, std::nullopt), Kind::nothing},
        {"grown", entry("appendOnly", listed, MirrorState::Copy{60, 5, 1, 0, 1700}), Kind::append},
        {"same, date moved", entry("appendOnly", listed, MirrorState::Copy{100, 5, 1, 0, 1600}),
         Kind::touch},
        {"same within the second",
         entry("appendOnly", listed, MirrorState::Copy{100, 5, 1, 0, 1700.9}), Kind::nothing},
        {"shrank", entry("appendOnly", listed, MirrorState::Copy{120, 5, 1, 0, 1700}),
         Kind::startIncoming},
        {"other inode", entry("appendOnly", listed, MirrorState::Copy{60, 4, 1, 0, 1700}),
         Kind::startIncoming},
        {"empty", entry("whole", MirrorState::Stat{5, 0, 1}, std::nullopt), Kind::createEmpty},
        {"part file half", entry("whole", listed, std::nullopt, half), Kind::continueIncoming},
        {"part file done", entry("whole", listed, std::nullopt, whole), Kind::promote},
        {"part file of another date",
         entry("whole", listed, std::nullopt, MirrorState::Incoming{"x.part", 5, 50, 1600}),
         Kind::startIncoming},
        {"part file of another inode",
         entry("appendOnly", listed, std::nullopt, MirrorState::Incoming{"x.part", 4, 50, 1700.5}),
         Kind::startIncoming},
        {"unknown kind like whole", entry("strange", listed, std::nullopt), Kind::startIncoming},
    };
    for (const Case &test : cases) {
        EXPECT_EQ(Mirror::need(test.entry).kind, test.expected) << test.name;
    }
}

} // namespace
} // namespace corvane::core
