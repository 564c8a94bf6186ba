/*
 * Checks the two ways the provider finds sessions: bootstrap reads the shared history, and
 * discover works through the transcripts, changed ones at once and the backlog in batches from
 * newest to oldest. What a call must remember travels in two places, the index cursor it returns,
 * with a serialised ClaudeIndexState inside, and one read position per source, which the tests
 * store in a map. A test therefore runs discover, keeps the batch, and passes its cursor to the
 * next discover. Leaving out either half makes read transcripts look unread. A file system that
 * refuses chosen paths and counts lookups plays the part of a failing disk.
 */
#include "ClaudeFixture.h"
#include "CorvaneProviders/ClaudeCode/ClaudeIndexState.h"
#include "model/CorvaneError.h"
#include "model/Json.h"
#include "model/StringWarnings.h"

#include <gtest/gtest.h>

#include <functional>
#include <mutex>
#include <set>
#include <stop_token>

namespace corvane::providers {
namespace {

using testing::ClaudeHome;
using namespace std::chrono_literals;

// The real file system, refusing what it is told to refuse.
class FlakyFileSystem final : public FileSystemReading {
public:
    std::vector<std::filesystem::path>
    contentsOfDirectory(const std::filesystem::path &folder) override {
        // Only the listing of this exact path fails; looking at or reading a file inside it by its
        // path still works.
        if (refuseListing.count(folder))
            throw std::runtime_error("listing refused");
        return real.contentsOfDirectory(folder);
    }
    std::optional<FileMetadata> metadata(const std::filesystem::path &url) override {
        {
            // The lock is released before the callback runs. Held any longer, it would block a
            // callback that uses this file system itself, because the mutex is not recursive.
            std::lock_guard lock(readsLock);
            ++lookedAt;
        }
        // Called before the real lookup, so a test can act in the middle of a listing, for
        // instance ask for a stop.
        if (onLookAt)
            onLookAt();
        return real.metadata(url);
    }
    // Reading a whole file is neither refused nor counted; refuseReading and rangedReads concern
    // only the overload below.
    Bytes read(const std::filesystem::path &url) override { return real.read(url); }
    Bytes read(const std::filesystem::path &url, std::uint64_t offset,
               std::int64_t maxCount) override {
        // A refused read throws before it is counted, so rangedReads holds only reads that were
        // passed on. The set is read without the lock, so change it between calls to the provider
        // and not during one.
        if (refuseReading.count(url))
            throw std::runtime_error("read refused");
        {
            // A batch's transcripts are read at once, as the port allows.
            std::lock_guard lock(readsLock);
            // Counted by file name without extension, which for a transcript is the session's
            // identifier.
            ++rangedReads[url.stem().string()];
        }
        return real.read(url, offset, maxCount);
    }

    core::SystemFileSystem real;
    std::set<std::filesystem::path> refuseListing;
    std::set<std::filesystem::path> refuseReading;
    std::mutex readsLock;
    std::map<std::string, int> rangedReads;
    int lookedAt = 0;
    std::function<void()> onLookAt;
};

class ClaudeDiscoveryTest : public ::testing::Test {
protected:
    // The members have been initialised by the time this body runs, so the context receives the
    // refusing file system before a test asks for a provider.
    ClaudeDiscoveryTest() { home.context->fileSystem = fileSystem; }

    // A transcript with one prompt, modified at the given second.
    std::filesystem::path transcript(const std::string &folder, const std::string &id,
                                     std::int64_t modified, const std::string &prompt = "hello") {
        // The prompt is pasted into the JSON unescaped, so it must not hold quotes or backslashes.
        auto file = home.write("projects/" + folder + "/" + id + ".jsonl",
                               R"({"type":"user","message":{"content":")" + prompt + "\"}}\n");
        // Set after writing, since writing stamps the file with the current time. Discovery orders
        // transcripts by this time, so tests choose it.
        testing::setModified(file, modified);
        return file;
    }

    // Hands over the read positions as they were last kept. Without keep() after a batch, the next
    // call finds its transcripts without a stored position and reads them again.
    DiscoveryBatch discover(const std::optional<IndexCursor> &cursor) {
        IndexPass pass;
        return home.provider().discover(cursor, sources, pass);
    }

    // Keeps the chunks' cursors the way the indexer does.
    void keep(const DiscoveryBatch &batch) {
        // A later chunk of the same source replaces its position. The batch's own cursor is not
        // kept here; tests pass it on themselves.
        for (const auto &chunk : batch.queryChunks)
            sources[chunk.source.key] = chunk.cursor;
    }

    static std::vector<std::string> ids(const DiscoveryBatch &batch) {
        std::vector<std::string> result;
        for (const auto &session : batch.sessions)
            result.push_back(session.providerSessionID.rawValue);
        return result;
    }

    // Unpacks the provider's private state from the cursor, so tests can look at the frontier and
    // the waiting lists.
    static ClaudeIndexState stateOf(const DiscoveryBatch &batch) {
        return ClaudeIndexState::restore(batch.cursor);
    }

    // Makes a cursor whose seen mark lies at the given second. Transcripts modified before it are
    // backlog and later ones are changes, so a mark at 5000 turns files dated around 1000 into
    // backlog.
    IndexCursor cursorAt(std::int64_t lastSeen, std::optional<IndexCursor> from = std::nullopt) {
        IndexCursor cursor = from.value_or(IndexCursor{});
        cursor.lastSeenAt = date::fromSecondsSince1970(static_cast<double>(lastSeen));
        return cursor;
    }

    ClaudeHome home;
    std::shared_ptr<FlakyFileSystem> fileSystem = std::make_shared<FlakyFileSystem>();
    std::map<std::string, IngestCursor> sources;
};

TEST_F(ClaudeDiscoveryTest, StorageLayout) {
    auto provider = home.provider();
    EXPECT_EQ(provider.id(), ProviderID::claudeCode);
    EXPECT_EQ(provider.storageRoots(), std::vector<std::filesystem::path>{home.root()});
    auto layout = provider.storageLayout();
    ASSERT_EQ(layout.size(), 4u);
    // Gives nullopt when no pattern covers the path, as for the custom-title.json below a
    // session's folder.
    auto kindOf = [&](const std::string &relative) {
        auto found = pattern(layout, home.root() / relative, home.root());
        return found ? std::optional<StoragePattern::Kind>(found->kind()) : std::nullopt;
    };
    EXPECT_EQ(kindOf("history.jsonl"), StoragePattern::Kind::appendOnly);
    EXPECT_EQ(kindOf("projects/-a/s.jsonl"), StoragePattern::Kind::appendOnly);
    EXPECT_EQ(kindOf("sessions/12.json"), StoragePattern::Kind::small);
    EXPECT_EQ(kindOf("paste-cache/ab.txt"), StoragePattern::Kind::whole);
    EXPECT_FALSE(kindOf("projects/-a/s/custom-title.json"));
    EXPECT_FALSE(provider.installationUpdate());

    // The variable replaces the storage root altogether; the default folder is not read beside it.
    home.context->environment["CLAUDE_CONFIG_DIR"] = "/elsewhere/agent";
    EXPECT_EQ(home.provider().storageRoots(),
              std::vector<std::filesystem::path>{"/elsewhere/agent"});
}

TEST_F(ClaudeDiscoveryTest, BootstrapWithoutHistory) {
    IndexPass pass;
    auto batch = home.provider().bootstrap(std::nullopt, pass);
    EXPECT_TRUE(batch.sessions.empty());
    EXPECT_TRUE(batch.queryChunks.empty());
    EXPECT_FALSE(batch.hasMoreToRead);
    // With no cursor to go on, the seen mark starts at the clock's present time, so transcripts
    // that already exist count as backlog for discovery.
    EXPECT_EQ(batch.cursor.lastSeenAt, home.clock->now());
    EXPECT_EQ(stateOf(batch), ClaudeIndexState{});
}

TEST_F(ClaudeDiscoveryTest, BootstrapReportsHistorySessions) {
    // The third history line names a folder below this one in lower case. It still counts as the
    // app's own, which makes that session automated.
    home.context->ownFolders = {"/Users/me/Library/Corvane/Console"};
    home.write(
        "history.jsonl",
        R"({"display":"a","project":"/Users/me/site/docs","sessionId":"s1","timestamp":1000})"
        "\n"
        R"({"display":"b","project":"/Users/me/gone","sessionId":"s2","timestamp":2000})"
        "\n"
        R"({"display":"c","project":"/users/me/library/corvane/console/x","sessionId":"s3","timestamp":3000})"
        "\n");
    // Only s1 gets a transcript, in the folder named after /Users/me/site, although its history
    // line names site/docs.
    auto file = transcript("-Users-me-site", "s1", 100);
    IndexPass pass;
    auto batch = home.provider().bootstrap(cursorAt(50), pass);
    ASSERT_EQ(ids(batch), (std::vector<std::string>{"s1", "s2", "s3"}));
    const auto &found = batch.sessions[0];
    EXPECT_EQ(found.key.rawValue(), "claude:s1");
    EXPECT_EQ(found.transcriptPath, file);
    EXPECT_EQ(found.workingDirectory, std::filesystem::path("/Users/me/site/docs"));
    // The project is the parent of the working directory whose path fits the name of the
    // transcript's folder: -Users-me-site stands for /Users/me/site and not for site/docs.
    EXPECT_EQ(found.projectDirectory, std::filesystem::path("/Users/me/site"));
    // History times are in milliseconds, so 1000 is one second after the epoch.
    EXPECT_EQ(found.createdAt, date::fromSecondsSince1970(1));
    EXPECT_EQ(found.lastActivityAt, date::fromSecondsSince1970(1));
    EXPECT_EQ(found.origin, SessionOrigin::interactive);
    EXPECT_EQ(found.availability, SessionAvailability::ok);
    EXPECT_FALSE(found.providerTitle);

    const auto &gone = batch.sessions[1];
    // The folders could be listed and none holds s2, so its transcript is taken for deleted rather
    // than unknown.
    EXPECT_EQ(gone.availability, SessionAvailability::transcriptDeleted);
    EXPECT_FALSE(gone.transcriptPath);
    EXPECT_FALSE(gone.projectDirectory);
    EXPECT_EQ(batch.sessions[2].origin, SessionOrigin::automated);

    ASSERT_EQ(batch.queryChunks.size(), 1u);
    const auto &chunk = batch.queryChunks[0];
    EXPECT_EQ(chunk.source,
              (QuerySource{"claude:history", ProviderID::claudeCode,
                           QuerySource::Kind::sharedHistory, home.root() / "history.jsonl"}));
    EXPECT_EQ(chunk.queries.size(), 3u);
    EXPECT_EQ(chunk.mode, QueryChunk::Mode::replaceAll);
    // A seen mark that came in with the cursor is kept; only a missing one is set from the clock.
    EXPECT_EQ(batch.cursor.lastSeenAt, date::fromSecondsSince1970(50));
    ASSERT_TRUE(stateOf(batch).history);
    // The state repeats the chunk's read position. The next bootstrap starts from there, which is
    // why it appends where the first one replaced everything.
    EXPECT_EQ(stateOf(batch).history->byteOffset, chunk.cursor.byteOffset);
    EXPECT_EQ(stateOf(batch).history->inode, chunk.cursor.inode);

    // The next bootstrap reads only what was added.
    IndexPass next;
    auto again = home.provider().bootstrap(batch.cursor, next);
    EXPECT_TRUE(again.sessions.empty());
    EXPECT_EQ(again.queryChunks[0].mode, QueryChunk::Mode::append);
}

TEST_F(ClaudeDiscoveryTest, HistorySessionsWaitForFoldersThatWouldNotList) {
    home.write("history.jsonl",
               R"({"display":"a","project":"/Users/me/my.app","sessionId":"s1","timestamp":1000})"
               "\n");
    auto file = transcript("-Users-me-my-app", "s1", 100);
    // The session's own folder cannot be listed, so a missing transcript proves nothing. Reporting
    // it as deleted would be wrong; the session is held back with what the history said about it.
    fileSystem->refuseListing.insert(home.root() / "projects/-Users-me-my-app");
    IndexPass pass;
    auto batch = home.provider().bootstrap(std::nullopt, pass);
    EXPECT_TRUE(batch.sessions.empty());
    auto state = stateOf(batch);
    ASSERT_EQ(state.waitingHistory.size(), 1u);
    EXPECT_EQ(state.waitingHistory.at("s1").workingDirectory, "/Users/me/my.app");
    EXPECT_EQ(state.waitingHistory.at("s1").folders, std::set<std::string>{"/Users/me/my.app"});

    // Once the folder lists again, the waiting facts come back with the session.
    fileSystem->refuseListing.clear();
    // This line has no project, so the working directory can only come from the facts that were
    // held back. The times join as well: created at 1 from the first line, last active at 5 from
    // this one.
    home.append("history.jsonl", R"({"display":"b","sessionId":"s1","timestamp":5000})"
                                 "\n");
    IndexPass next;
    auto later = home.provider().bootstrap(batch.cursor, next);
    ASSERT_EQ(ids(later), std::vector<std::string>{"s1"});
    EXPECT_EQ(later.sessions[0].transcriptPath, file);
    EXPECT_EQ(later.sessions[0].workingDirectory, std::filesystem::path("/Users/me/my.app"));
    EXPECT_EQ(later.sessions[0].createdAt, date::fromSecondsSince1970(1));
    EXPECT_EQ(later.sessions[0].lastActivityAt, date::fromSecondsSince1970(5));
    EXPECT_TRUE(stateOf(later).waitingHistory.empty());

    // A folder of another name that would not list lets the session be reported as deleted.
    std::filesystem::remove(file);
    // The refusal concerns a folder that could not belong to this session's path, so it leaves no
    // doubt about s1.
    fileSystem->refuseListing.insert(home.root() / "projects/-Users-me-other");
    std::filesystem::create_directories(home.root() / "projects/-Users-me-other");
    IndexPass third;
    auto deleted = home.provider().bootstrap(std::nullopt, third);
    ASSERT_EQ(ids(deleted), std::vector<std::string>{"s1"});
    EXPECT_EQ(deleted.sessions[0].availability, SessionAvailability::transcriptDeleted);
}

// The indexer's stop (a quit) comes while the transcripts are listed: the listing ends there,
// nothing is read, and the run ends without an answer; a run after it lists them all.
TEST_F(ClaudeDiscoveryTest, ARunToldToStopEndsInTheMiddleOfItsListing) {
    for (int i = 0; i < 20; ++i)
        transcript("-p", std::string("s").append(std::to_string(100 + i)), 1000 + i);
    std::stop_source stop;
    // Asks for the stop at the third of twenty transcripts. Fewer than ten lookups afterwards show
    // that the listing does not run to its end first.
    fileSystem->onLookAt = [&] {
        if (fileSystem->lookedAt == 3)
            stop.request_stop();
    };
    IndexPass pass(stop.get_token());
    // The stop arrives as an exception and not as a short batch, so there is no cursor that could
    // skip transcripts nobody read.
    EXPECT_THROW(home.provider().discover(cursorAt(5000), sources, pass), IndexPass::Stopped);
    EXPECT_LT(fileSystem->lookedAt, 10);
    EXPECT_TRUE(fileSystem->rangedReads.empty());

    fileSystem->onLookAt = nullptr;
    // The same cursor serves again, and the result is one full backlog batch of twelve out of
    // twenty.
    EXPECT_EQ(discover(cursorAt(5000)).sessions.size(), 12u);
}

CORVANE_STRING_WARNINGS_OFF
TEST_F(ClaudeDiscoveryTest, BacklogIsReadTwelveAtATimeNewestFirst) {
    // Thirteen transcripts, s100 to s112, at seconds 1000 to 1012. The newest twelve end at s101,
    // so the frontier stops at 1001 and s100 is left for the next call.
    for (int i = 0; i < 13; ++i)
        transcript("-p", "s" + std::to_string(100 + i), 1000 + i);
    auto first = discover(cursorAt(5000));
    ASSERT_EQ(first.sessions.size(), 12u);
    EXPECT_EQ(first.sessions.front().providerSessionID.rawValue, "s112");
    EXPECT_EQ(first.sessions.back().providerSessionID.rawValue, "s101");
    EXPECT_TRUE(first.hasMoreToRead);
    auto state = stateOf(first);
    EXPECT_FALSE(state.backfillComplete);
    ASSERT_TRUE(state.enrichedThrough);
    EXPECT_EQ(state.enrichedThrough->modifiedAt, date::fromSecondsSince1970(1001));
    // Reading backlog moves the frontier back in time and leaves the seen mark alone.
    EXPECT_EQ(first.cursor.lastSeenAt, date::fromSecondsSince1970(5000));
    keep(first);

    auto second = discover(first.cursor);
    EXPECT_EQ(ids(second), std::vector<std::string>{"s100"});
    EXPECT_FALSE(second.hasMoreToRead);
    EXPECT_TRUE(stateOf(second).backfillComplete);
    keep(second);

    auto third = discover(second.cursor);
    EXPECT_TRUE(third.sessions.empty());
    EXPECT_FALSE(third.hasMoreToRead);
}

TEST_F(ClaudeDiscoveryTest, ExactlyTwelveSaysMoreOnce) {
    for (int i = 0; i < 12; ++i)
        transcript("-p", "s" + std::to_string(100 + i), 1000 + i);
    auto first = discover(cursorAt(5000));
    EXPECT_EQ(first.sessions.size(), 12u);
    // A full batch cannot tell whether anything older follows, so it announces more. The next call
    // finds nothing, and only then is the backlog complete.
    EXPECT_TRUE(first.hasMoreToRead);
    EXPECT_FALSE(stateOf(first).backfillComplete);
    keep(first);
    auto second = discover(first.cursor);
    EXPECT_TRUE(second.sessions.empty());
    EXPECT_FALSE(second.hasMoreToRead);
    EXPECT_TRUE(stateOf(second).backfillComplete);
}
CORVANE_STRING_WARNINGS_ON

TEST_F(ClaudeDiscoveryTest, EqualTimesOrderByPath) {
    for (const char *id : {"a", "c", "b"})
        transcript("-p", id, 1000);
    auto batch = discover(cursorAt(5000));
    // Equal times are ordered by path, from last to first. The frontier stores the path beside the
    // time, so a walk can go on between transcripts of the same second.
    EXPECT_EQ(ids(batch), (std::vector<std::string>{"c", "b", "a"}));
    EXPECT_EQ(stateOf(batch).enrichedThrough->path, (home.root() / "projects/-p/a.jsonl").string());
}

TEST_F(ClaudeDiscoveryTest, ChangedTranscriptsAreReadAtOnce) {
    // The first call reads twelve of these twenty and leaves eight. The next returns those eight
    // and the changed transcript, nine in all, with the change at the front.
    for (int i = 0; i < 20; ++i)
        transcript("-p", "old" + std::to_string(100 + i), 1000 + i);
    auto first = discover(cursorAt(5000));
    keep(first);
    transcript("-p", "fresh", 6000, "new prompt");
    auto second = discover(first.cursor);
    ASSERT_EQ(second.sessions.size(), 9u);
    EXPECT_EQ(second.sessions.front().providerSessionID.rawValue, "fresh");
    EXPECT_EQ(second.cursor.lastSeenAt, date::fromSecondsSince1970(6000));
    EXPECT_FALSE(second.hasMoreToRead);
}

TEST_F(ClaudeDiscoveryTest, AFailedReadIsCountedSkippedAndReadAgainLater) {
    auto bad = transcript("-p", "bad", 1000);
    // One second older than the refused transcript, so reading it takes the frontier past the
    // failure.
    transcript("-p", "good", 999);
    fileSystem->refuseReading.insert(bad);
    auto batch = discover(cursorAt(5000));
    EXPECT_EQ(ids(batch), std::vector<std::string>{"good"});
    // The failure is counted, and no chunk is made for that transcript. A stored position would
    // make it look read.
    EXPECT_EQ(batch.health.filesFailedToRead, 1);
    EXPECT_EQ(batch.queryChunks.size(), 1u);
    keep(batch);

    // The frontier moved past it, yet it is not left behind: once it reads, it is read.
    fileSystem->refuseReading.clear();
    auto retried = discover(batch.cursor);
    EXPECT_EQ(ids(retried), std::vector<std::string>{"bad"});
    keep(retried);
    EXPECT_TRUE(discover(retried.cursor).sessions.empty());

    // Likewise a changed transcript, although the seen mark moves past its change.
    auto fresh = transcript("-p", "fresh", 6000, "new prompt");
    // This transcript is newer than the seen mark of 5000, so it arrives as a change and not
    // through the walk back.
    fileSystem->refuseReading.insert(fresh);
    auto failed = discover(retried.cursor);
    EXPECT_TRUE(failed.sessions.empty());
    EXPECT_EQ(failed.cursor.lastSeenAt, date::fromSecondsSince1970(6000));
    auto stillFailing = discover(failed.cursor);
    EXPECT_EQ(stillFailing.health.filesFailedToRead, 1) << "tried again";
    fileSystem->refuseReading.clear();
    auto read = discover(stillFailing.cursor);
    EXPECT_EQ(ids(read), std::vector<std::string>{"fresh"});
    keep(read);
    EXPECT_TRUE(discover(read.cursor).sessions.empty());
}

TEST_F(ClaudeDiscoveryTest, TranscriptsThatKeepFailingDoNotHoldUpTheOlderOnes) {
    // More failing transcripts than one backlog batch, all newer than the readable ones.
    const std::size_t failing = ClaudeCodeProvider::backlogBatch + 3;
    for (std::size_t i = 0; i < failing; ++i)
        fileSystem->refuseReading.insert(
            transcript("-p", "bad" + std::to_string(i), 2000 + static_cast<std::int64_t>(i)));
    for (int i = 0; i < 3; ++i)
        transcript("-p", "old" + std::to_string(i), 1000 + i);

    std::set<std::string> read;
    DiscoveryBatch batch = discover(cursorAt(5000));
    // Collects what each batch brought before asking for the next, so the batch left after the
    // loop is a fifth one, used for the checks below and not collected.
    for (int pass = 0; pass < 4; ++pass) {
        for (const auto &id : ids(batch))
            read.insert(id);
        keep(batch);
        batch = discover(batch.cursor);
    }
    EXPECT_EQ(read, (std::set<std::string>{"old0", "old1", "old2"}));
    // Asking for another pass at once would run the indexer in a circle for as long as the files
    // fail.
    EXPECT_FALSE(batch.hasMoreToRead) << "failing transcripts ask for no pass at once";
    EXPECT_TRUE(stateOf(batch).backfillComplete);
    EXPECT_EQ(batch.health.filesFailedToRead, static_cast<std::int64_t>(failing))
        << "still tried by every pass";

    fileSystem->refuseReading.clear();
    auto healed = discover(batch.cursor);
    // All fifteen return in a single call, so retries are not held to the batch size of twelve.
    EXPECT_EQ(healed.sessions.size(), failing);
    EXPECT_TRUE(stateOf(healed).waiting.unreadable.empty());
    keep(healed);
    EXPECT_TRUE(discover(healed.cursor).sessions.empty());
}

// A transcript copied in with its old time kept (`cp -p`, a restore) may fall between the
// frontier and the seen mark, where neither the changes nor the walk back look: with no read
// position stored, it is read all the same, and once.
TEST_F(ClaudeDiscoveryTest, ACopiedTranscriptIsReadWhateverItsTime) {
    transcript("-p", "older", 1000);
    transcript("-p", "newer", 3000);
    auto first = discover(cursorAt(5000));
    EXPECT_EQ(ids(first), (std::vector<std::string>{"newer", "older"}));
    keep(first);
    ASSERT_EQ(stateOf(first).enrichedThrough->modifiedAt, date::fromSecondsSince1970(1000));

    // At second 2000 the file is older than the seen mark of 5000 and newer than the frontier of
    // 1000.
    transcript("-copied-in", "copied", 2000, "from a backup");
    auto second = discover(first.cursor);
    EXPECT_EQ(ids(second), std::vector<std::string>{"copied"});
    EXPECT_FALSE(second.hasMoreToRead);
    EXPECT_EQ(stateOf(second).enrichedThrough->modifiedAt, date::fromSecondsSince1970(1000))
        << "the walk back stays where it was";
    keep(second);
    EXPECT_TRUE(discover(second.cursor).sessions.empty());
}

TEST_F(ClaudeDiscoveryTest, FoldersThatListAgainAreReadAgain) {
    transcript("-a", "s1", 1000);
    transcript("-b", "s2", 2000);
    fileSystem->refuseListing.insert(home.root() / "projects/-b");
    auto first = discover(cursorAt(5000));
    EXPECT_EQ(ids(first), std::vector<std::string>{"s1"});
    // The folder is remembered by its full path, because the names of the transcripts inside are
    // not known until it can be listed.
    EXPECT_EQ(stateOf(first).waiting.folders,
              std::set<std::string>{(home.root() / "projects/-b").string()});
    keep(first);

    // s2 is newer than the frontier, yet it is read once its folder lists.
    fileSystem->refuseListing.clear();
    auto second = discover(first.cursor);
    EXPECT_EQ(ids(second), std::vector<std::string>{"s2"});
    keep(second);
    EXPECT_TRUE(stateOf(second).waiting.names.empty());
    EXPECT_TRUE(discover(second.cursor).sessions.empty());
}

TEST_F(ClaudeDiscoveryTest, WaitingNamesReadCompletelyAreNotReadAgain) {
    transcript("-p", "s1", 1000);
    auto first = discover(cursorAt(5000));
    keep(first);
    auto state = stateOf(first);
    // Puts the name on the waiting list by hand although its transcript was read to the end, then
    // packs the state back into the cursor as the provider stores it.
    state.waiting.names.insert("s1");
    IndexCursor cursor = first.cursor;
    std::string text = json::dump(state.toJson());
    cursor.providerState = Bytes(text.begin(), text.end());
    fileSystem->rangedReads.clear();
    auto second = discover(cursor);
    EXPECT_TRUE(second.sessions.empty());
    // The stored read position is enough to show that nothing is new, so the file is not opened;
    // the name simply leaves the list.
    EXPECT_TRUE(fileSystem->rangedReads.empty());
    EXPECT_TRUE(stateOf(second).waiting.names.empty());
}

// The store keeps cursors in their JSON form, where times lose their last nanoseconds; a
// transcript read to its end must still count as read.
CORVANE_STRING_WARNINGS_OFF
TEST_F(ClaudeDiscoveryTest, StoredCursorsKeepTranscriptsRead) {
    // Sends a cursor through JSON and back, as storing it would, including the loss of precision
    // in its times.
    auto stored = [](const IndexCursor &cursor) { return IndexCursor::fromJson(cursor.toJson()); };
    for (int i = 0; i < 14; ++i) {
        auto file = transcript("-p", "s" + std::to_string(100 + i), 0);
        // Times with nanoseconds that do not end in zeros, so the stored form can differ from the
        // file's own time.
        testing::setModified(file, 1'700'000'000 + i, 123'456'789 + 2 * i);
    }
    auto cursor = stored(cursorAt(1'800'000'000));
    int read = 0;
    // Two calls are enough for fourteen transcripts, twelve and then two. In the remaining cycles
    // a time that no longer matched would bring transcripts back and raise the total above 14.
    for (int cycle = 0; cycle < 4; ++cycle) {
        auto batch = discover(cursor);
        read += static_cast<int>(batch.sessions.size());
        for (const auto &chunk : batch.queryChunks)
            sources[chunk.source.key] = IngestCursor::fromJson(chunk.cursor.toJson());
        cursor = stored(batch.cursor);
    }
    EXPECT_EQ(read, 14);

    // A changed transcript is read once, and then no more.
    auto changed = transcript("-p", "fresh", 0);
    testing::setModified(changed, 1'900'000'000, 987'654'321);
    // This batch is not kept, so the next call with the same cursor returns the transcript again.
    // Only that second batch is stored.
    EXPECT_EQ(ids(discover(cursor)), std::vector<std::string>{"fresh"});
    auto after = discover(cursor);
    for (const auto &chunk : after.queryChunks)
        sources[chunk.source.key] = IngestCursor::fromJson(chunk.cursor.toJson());
    cursor = stored(after.cursor);
    EXPECT_TRUE(discover(cursor).sessions.empty());
}
CORVANE_STRING_WARNINGS_ON

// A transcript longer than a part is read on by the steps that follow, each from where the last
// ended (also in the middle of a line), and lines appended meanwhile join at their place.
TEST_F(ClaudeDiscoveryTest, ALongTranscriptIsReadInPartsAndTakesInLinesAppendedMeanwhile) {
    auto promptLines = [](int from, int to) {
        std::string lines;
        for (int i = from; i < to; ++i)
            lines +=
                R"({"type":"user","message":{"content":"prompt )" + std::to_string(i) + "\"}}\n";
        return lines;
    };
    auto file = home.write("projects/-p/long.jsonl", promptLines(0, 30));
    testing::setModified(file, 1000);
    auto provider = home.provider();
    // Set on this one provider, which the loop keeps using. The lines are 49 or 50 bytes long, so
    // the first 100 bytes hold two lines and the first two bytes of a third.
    provider.setTranscriptPartLength(100);

    std::vector<std::string> prompts;
    auto cursor = cursorAt(5000);
    int steps = 0;
    bool cutInALine = false;
    for (bool more = true; more; ++steps) {
        // Ends the test if the provider never stops announcing more.
        ASSERT_LT(steps, 100);
        if (steps == 3) {
            // Appended while the file is still being read, with a new modification time past the
            // seen mark. The provider must neither start again nor read the new lines twice.
            home.append("projects/-p/long.jsonl", promptLines(30, 35));
            testing::setModified(file, 6000);
        }
        IndexPass pass;
        auto batch = provider.discover(cursor, sources, pass);
        for (const auto &chunk : batch.queryChunks) {
            // Follows the chunk's mode as a store would: replaceAll discards what was collected
            // before, and append adds to it. A lost or repeated prompt would show in the
            // comparison below.
            if (chunk.mode == QueryChunk::Mode::replaceAll)
                prompts.clear();
            for (const auto &[key, queries] : chunk.queries) {
                for (const auto &query : queries)
                    prompts.push_back(query.previewText);
            }
            // A part that ends inside a line leaves its beginning in the cursor, and the next part
            // completes it. The flag proves that the test met this case.
            cutInALine = cutInALine || !chunk.cursor.partialLine.empty();
            sources[chunk.source.key] = IngestCursor::fromJson(chunk.cursor.toJson());
        }
        cursor = IndexCursor::fromJson(batch.cursor.toJson());
        more = batch.hasMoreToRead;
    }

    std::vector<std::string> expected;
    for (int i = 0; i < 35; ++i)
        expected.push_back("prompt " + std::to_string(i));
    EXPECT_EQ(prompts, expected);
    EXPECT_GT(steps, 10);
    EXPECT_TRUE(cutInALine);
    EXPECT_TRUE(stateOf(discover(cursor)).waiting.names.empty());
    EXPECT_TRUE(discover(cursor).sessions.empty()) << "read to its end";
}

TEST_F(ClaudeDiscoveryTest, ReadingOneSourceAgain) {
    auto provider = home.provider();
    auto file = transcript("-p", "s1", 1000, "again");
    QuerySource source{"claude:transcript:s1", ProviderID::claudeCode,
                       QuerySource::Kind::transcript, file};
    // Without a cursor the source is read from its beginning, which is how a single source is read
    // again.
    auto chunk = provider.readQueries(source, std::nullopt);
    EXPECT_EQ(chunk.queries.begin()->second[0].previewText, "again");

    DiscoveredSession session =
        provider.readTranscript({file, Date{}, std::nullopt}, std::nullopt)->session;
    // A session leads back to the same source it was read from; without a transcript path it has
    // none.
    EXPECT_EQ(provider.querySource(session), source);
    session.transcriptPath.reset();
    EXPECT_FALSE(provider.querySource(session));

    std::filesystem::remove(file);
    // Catches the error by hand because its value matters and not just its type: it has to name
    // the session whose transcript is gone.
    try {
        provider.readQueries(source, std::nullopt);
        FAIL() << "expected an error";
    } catch (const CorvaneError &error) {
        EXPECT_EQ(error, CorvaneError::transcriptDeleted(
                             SessionKey::session(ProviderID::claudeCode, ProviderSessionID("s1"))));
    }

    QuerySource history{"claude:history", ProviderID::claudeCode, QuerySource::Kind::sharedHistory,
                        home.root() / "history.jsonl"};
    try {
        provider.readQueries(history, std::nullopt);
        FAIL() << "expected an error";
    } catch (const CorvaneError &error) {
        // A missing history belongs to no single session, so it is reported as unreadable data of
        // the provider and not as a deleted transcript.
        EXPECT_EQ(error, CorvaneError::providerDataUnreadable(ProviderID::claudeCode,
                                                              home.root() / "history.jsonl",
                                                              "history.jsonl is not there"));
    }
    // A history line without a project or a time still yields its prompt.
    home.write("history.jsonl", R"({"display":"h","sessionId":"s9"})"
                                "\n");
    auto historyChunk = provider.readQueries(history, std::nullopt);
    EXPECT_EQ(historyChunk.source, history);
    EXPECT_EQ(historyChunk.queries.size(), 1u);
}

// Every recorded conversation, indexed the way the indexer runs the provider: a bootstrap,
// then discovery until nothing is left to read.
TEST_F(ClaudeDiscoveryTest, IndexingRecordedConversations) {
    home.copyFixtures();
    auto provider = home.provider();
    std::map<std::string, DiscoveredSession> sessions;
    std::map<std::string, std::vector<UserQuery>> prompts;
    auto take = [&](const DiscoveryBatch &batch) {
        // Discovery comes after the bootstrap and reads the transcripts themselves, so its version
        // of a session replaces the one built from the history.
        for (const auto &session : batch.sessions)
            sessions.insert_or_assign(session.providerSessionID.rawValue, session);
        for (const auto &chunk : batch.queryChunks) {
            sources[chunk.source.key] = chunk.cursor;
            for (const auto &[key, queries] : chunk.queries)
                if (chunk.source.kind == QuerySource::Kind::transcript)
                    prompts[key.providerSessionID()->rawValue] = queries;
        }
    };
    IndexPass pass;
    auto boot = provider.bootstrap(std::nullopt, pass);
    take(boot);
    IndexCursor cursor = boot.cursor;
    // The limit of five keeps a provider that always announces more from looping for ever.
    for (int cycle = 0; cycle < 5; ++cycle) {
        auto batch = provider.discover(cursor, sources, pass);
        take(batch);
        cursor = batch.cursor;
        if (!batch.hasMoreToRead)
            break;
    }
    ASSERT_EQ(sessions.size(), 3u);
    const auto &interactive = sessions.at("85f731bf-478e-4d7b-a299-d8c1ccc922a1");
    EXPECT_EQ(interactive.projectDirectory, std::filesystem::path("/tmp/cfx/home/proj"));
    EXPECT_EQ(interactive.providerTitle, "Login work");
    EXPECT_TRUE(interactive.createdAt);
    const auto &pasted = sessions.at("05cc013b-7bc0-4239-bbd8-19df5f590958");
    EXPECT_EQ(pasted.projectDirectory, std::filesystem::path("/tmp/tmp.fUncoowAcB/proj"));
    const auto &printed = sessions.at("d09912ea-c6b1-49e5-b763-e060a9c9bc61");
    EXPECT_EQ(printed.projectDirectory, std::filesystem::path("/tmp/cfx/home/proj/app"));
    EXPECT_EQ(printed.origin, SessionOrigin::automated);
    EXPECT_EQ(prompts.at("d09912ea-c6b1-49e5-b763-e060a9c9bc61")[0].previewText,
              "what does main.c do");
    for (const auto &[id, session] : sessions)
        EXPECT_EQ(session.availability, SessionAvailability::ok) << id;
}

} // namespace
} // namespace corvane::providers
