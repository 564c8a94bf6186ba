#include "CodexTestSupport.h"

#include "CorvaneProviders/Codex/CodexIndexState.h"
#include "CorvaneProviders/Codex/CodexProvider.h"
#include "model/Json.h"
#include "model/StringWarnings.h"

#include <cstdio>

using namespace codex_test;

namespace {

std::string thread(int number) {
    char text[40];
    std::snprintf(text, sizeof text, "0199a000-0000-7000-8000-%012d", number);
    return text;
}

std::string discoveryHeader(const std::string &id, const std::string &source = R"("cli")",
                            const std::string &extra = "") {
    return R"({"timestamp":"2025-03-01T10:00:00Z","type":"session_meta","payload":{"id":")" + id +
           R"(","cwd":"/work/p","source":)" + source + extra + "}}\n";
}
std::string prompt(const std::string &text) {
    return R"({"timestamp":"2025-03-01T10:00:01Z","type":"event_msg","payload":{"type":"user_message","message":")" +
           text + "\"}}\n";
}

class CodexDiscoveryTest : public ::testing::Test {
protected:
    CodexDiscoveryTest()
        : fileSystem(std::make_shared<FaultyFileSystem>()),
          clock(std::make_shared<ManualClock>(date::fromSecondsSince1970(1800000000))),
          codex(makeContext({.environment = {{"CODEX_HOME", folder.path().string()}},
                             .home = "/home/nobody",
                             .fileSystem = fileSystem,
                             .clock = clock})) {}

    std::filesystem::path rollout(int number, const std::string &contents, double modified,
                                  const std::string &day = "2025/03/01") {
        auto file = writeFile(folder.path() / "sessions" / day /
                                  ("rollout-2025-03-01T10-00-00-" + thread(number) + ".jsonl"),
                              contents);
        setModified(file, modified);
        return file;
    }
    void index(const std::string &contents) {
        writeFile(folder.path() / "session_index.jsonl", contents);
    }

    DiscoveryBatch bootstrap() {
        IndexPass pass;
        DiscoveryBatch batch = codex.bootstrap(cursor, pass);
        cursor = batch.cursor;
        return batch;
    }
    DiscoveryBatch discover() {
        IndexPass pass;
        DiscoveryBatch batch = codex.discover(cursor, sourceCursors, pass);
        cursor = batch.cursor;
        for (const QueryChunk &chunk : batch.queryChunks)
            sourceCursors[chunk.source.key] = chunk.cursor;
        return batch;
    }
    CodexIndexState state() const { return CodexIndexState::from(cursor); }

    static std::vector<std::string> ids(const DiscoveryBatch &batch) {
        std::vector<std::string> result;
        for (const DiscoveredSession &session : batch.sessions)
            result.push_back(session.providerSessionID.rawValue);
        return result;
    }

    TemporaryFolder folder;
    std::shared_ptr<FaultyFileSystem> fileSystem;
    std::shared_ptr<ManualClock> clock;
    CodexProvider codex;
    std::optional<IndexCursor> cursor;
    std::map<std::string, IngestCursor> sourceCursors;
};

} // namespace

TEST(CodexIndexStateTests, ReadsWhatItWritesAndForgivesMissingKeys) {
    CodexIndexState state;
    state.headersScannedThrough = date::fromSecondsSinceReferenceDate(100.5);
    state.enrichedThrough =
        CodexIndexState::Frontier{date::fromSecondsSinceReferenceDate(50), "/s/a.jsonl"};
    state.backfillComplete = true;
    state.waitingHeaders.names = {"a.jsonl"};
    state.waitingBodies.folders = {"/s/2025"};
    state.untitled = {"b.jsonl"};
    IngestCursor namesRead;
    namesRead.byteOffset = 12;
    namesRead.partialLine = {'x'};
    state.namesRead = namesRead;
    EXPECT_EQ(CodexIndexState::fromJson(json::parse(json::dump(state.toJson()))), state);
    EXPECT_EQ(state.toJson()["headersScannedThrough"], 100.5);
    EXPECT_EQ(state.toJson()["enrichedThrough"],
              Json({{"modifiedAt", 50.0}, {"path", "/s/a.jsonl"}}));

    // Written before a member existed: the member takes its initial value.
    auto old =
        CodexIndexState::fromJson(json::parse(R"({"backfillComplete":true,"waitingBodies":null})"));
    EXPECT_TRUE(old.backfillComplete);
    EXPECT_EQ(old.waitingBodies, WaitingFiles{});
    EXPECT_FALSE(CodexIndexState().toJson().contains("namesRead"));

    // A state that does not decode starts over.
    std::string broken = R"({"backfillComplete":"yes"})";
    EXPECT_EQ(CodexIndexState::from(IndexCursor{Date(), Bytes(broken.begin(), broken.end())}),
              CodexIndexState{});
    EXPECT_EQ(CodexIndexState::from(IndexCursor{Date(), std::nullopt}), CodexIndexState{});
}

TEST_F(CodexDiscoveryTest, NothingToDiscover) {
    DiscoveryBatch headers = bootstrap();
    EXPECT_TRUE(headers.sessions.empty());
    EXPECT_FALSE(state().headersScannedThrough);
    EXPECT_EQ(headers.cursor.lastSeenAt, clock->now());
    EXPECT_EQ(headers.health, ParseHealth{});

    DiscoveryBatch bodies = discover();
    EXPECT_TRUE(bodies.sessions.empty() && bodies.queryChunks.empty());
    EXPECT_FALSE(bodies.hasMoreToRead);
    EXPECT_TRUE(state().backfillComplete);
}

CORVANE_STRING_WARNINGS_OFF
TEST_F(CodexDiscoveryTest, HeadersAtOnceThenBodiesADozenAtATime) {
    for (int number = 1; number <= 30; ++number)
        rollout(number, discoveryHeader(thread(number)) + prompt("p" + std::to_string(number)),
                1700000000 + number);

    DiscoveryBatch headers = bootstrap();
    ASSERT_EQ(headers.sessions.size(), 30u);
    EXPECT_EQ(headers.sessions.front().providerSessionID.rawValue, thread(30));
    EXPECT_FALSE(headers.hasMoreToRead);
    EXPECT_TRUE(headers.queryChunks.empty());
    EXPECT_EQ(state().headersScannedThrough, date::fromSecondsSince1970(1700000030));

    std::vector<std::size_t> counts;
    std::vector<bool> more;
    for (int call = 0; call < 3; ++call) {
        DiscoveryBatch batch = discover();
        counts.push_back(batch.sessions.size());
        more.push_back(batch.hasMoreToRead);
        EXPECT_EQ(batch.sessions.size(), batch.queryChunks.size());
    }
    EXPECT_EQ(counts, (std::vector<std::size_t>{12, 12, 6}));
    EXPECT_EQ(more, (std::vector<bool>{true, true, false}));
    EXPECT_TRUE(state().backfillComplete);
    EXPECT_EQ(sourceCursors.size(), 30u);

    // A second bootstrap reads nothing it has read.
    EXPECT_TRUE(bootstrap().sessions.empty());
    // A rollout appended to is read on from its cursor.
    clock->advance(std::chrono::hours(1));
    auto changed = rollout(7, discoveryHeader(thread(7)) + prompt("p7"), 1700000007);
    appendFile(changed, prompt("again"));
    setModified(changed, 1800000100);
    DiscoveryBatch later = discover();
    ASSERT_EQ(ids(later), std::vector<std::string>{thread(7)});
    EXPECT_EQ(later.queryChunks[0].mode, QueryChunk::Mode::append);
    EXPECT_EQ(later.queryChunks[0].queries.begin()->second.at(0).previewText, "again");
    EXPECT_EQ(later.cursor.lastSeenAt, date::fromSecondsSince1970(1800000100));
    EXPECT_FALSE(later.hasMoreToRead);
}
CORVANE_STRING_WARNINGS_ON

TEST_F(CodexDiscoveryTest, ExactlyADozenAndEqualTimes) {
    for (int number = 1; number <= 12; ++number)
        rollout(number, discoveryHeader(thread(number)), 1700000000);
    bootstrap();
    DiscoveryBatch first = discover();
    EXPECT_EQ(first.sessions.size(), 12u);
    EXPECT_TRUE(first.hasMoreToRead);
    EXPECT_FALSE(state().backfillComplete);
    // At equal times the greater path comes first, so the frontier is the smallest path.
    EXPECT_EQ(first.sessions.front().providerSessionID.rawValue, thread(12));
    EXPECT_EQ(state().enrichedThrough->path,
              (folder.path() / "sessions/2025/03/01" /
               ("rollout-2025-03-01T10-00-00-" + thread(1) + ".jsonl"))
                  .string());

    DiscoveryBatch second = discover();
    EXPECT_TRUE(second.sessions.empty());
    EXPECT_FALSE(second.hasMoreToRead);
    EXPECT_TRUE(state().backfillComplete);
}

TEST_F(CodexDiscoveryTest, SubAgentThreadsAndUnreadableRollouts) {
    rollout(1, discoveryHeader(thread(1), R"({"subagent":{"thread_spawn":{}}})") + prompt("inner"),
            1700000001);
    rollout(2,
            discoveryHeader(thread(2), R"("cli")", R"(,"parent_thread_id":"p")") + prompt("inner"),
            1700000002);
    auto broken = rollout(3, discoveryHeader(thread(3)) + prompt("hi"), 1700000003);
    fileSystem->failReads(broken);

    EXPECT_TRUE(bootstrap().sessions.empty());
    EXPECT_EQ(state().waitingHeaders.names, std::set<std::string>{broken.filename().string()});
    fileSystem->heal();
    EXPECT_EQ(ids(bootstrap()), std::vector<std::string>{thread(3)});
    EXPECT_TRUE(state().waitingHeaders.names.empty());

    // A changed rollout that cannot be read is skipped, and the seen mark still moves past it.
    clock->advance(std::chrono::hours(1));
    DiscoveryBatch bodies = discover();
    EXPECT_EQ(ids(bodies), std::vector<std::string>{thread(3)});
    appendFile(broken, prompt("more"));
    setModified(broken, 1800005000);
    fileSystem->failReads(broken);
    DiscoveryBatch skipped = discover();
    EXPECT_TRUE(skipped.sessions.empty());
    EXPECT_EQ(skipped.cursor.lastSeenAt, date::fromSecondsSince1970(1800005000));
    // It is not left behind: a later pass reads it once it reads.
    fileSystem->heal();
    EXPECT_EQ(ids(discover()), std::vector<std::string>{thread(3)});
}

TEST_F(CodexDiscoveryTest, RolloutsThatKeepFailingDoNotHoldUpTheOlderOnes) {
    // More failing rollouts than one backfill takes, all newer than the readable ones.
    std::vector<std::filesystem::path> broken;
    for (int number = 100; number < 115; ++number) {
        broken.push_back(
            rollout(number, discoveryHeader(thread(number)) + prompt("x"), 1700000100 + number));
        fileSystem->failReads(broken.back());
    }
    for (int number = 1; number <= 3; ++number)
        rollout(number, discoveryHeader(thread(number)) + prompt("old"), 1700000000 + number);

    std::set<std::string> read;
    bool more = true;
    for (int pass = 0; pass < 4; ++pass) {
        DiscoveryBatch batch = discover();
        for (const auto &id : ids(batch))
            read.insert(id);
        more = batch.hasMoreToRead;
    }
    EXPECT_EQ(read, (std::set<std::string>{thread(1), thread(2), thread(3)}));
    EXPECT_FALSE(more) << "failing rollouts ask for no pass at once";
    EXPECT_EQ(state().waitingBodies.unreadable.size(), broken.size());

    // They are still tried by every pass, and read once they can be.
    fileSystem->heal();
    EXPECT_EQ(discover().sessions.size(), broken.size());
    EXPECT_TRUE(state().waitingBodies.unreadable.empty());
    EXPECT_TRUE(discover().sessions.empty());
}

TEST_F(CodexDiscoveryTest, TitlesFromTheSessionNameIndex) {
    rollout(1, discoveryHeader(thread(1)), 1700000001);
    rollout(2, discoveryHeader(thread(2)), 1700000002);

    // Without an index: no titles, and nothing to come back to.
    DiscoveryBatch untitled = bootstrap();
    ASSERT_EQ(untitled.sessions.size(), 2u);
    EXPECT_FALSE(untitled.sessions[0].providerTitle);
    EXPECT_TRUE(state().untitled.empty());

    // Once a thread is named, its header is read again with the name.
    index(R"({"id":")" + thread(1) +
          R"(","thread_name":"Fix the build"})"
          "\n");
    DiscoveryBatch named = bootstrap();
    ASSERT_EQ(ids(named), std::vector<std::string>{thread(1)});
    EXPECT_EQ(named.sessions[0].providerTitle, "Fix the build");
    EXPECT_TRUE(bootstrap().sessions.empty());

    // An index that cannot be read: headers come without titles and are remembered.
    auto file = rollout(3, discoveryHeader(thread(3)), 1700000003);
    appendFile(folder.path() / "session_index.jsonl", R"({"id":")" + thread(3) +
                                                          R"(","thread_name":"Third"})"
                                                          "\n");
    fileSystem->failReads(folder.path() / "session_index.jsonl");
    DiscoveryBatch blind = bootstrap();
    ASSERT_EQ(ids(blind), std::vector<std::string>{thread(3)});
    EXPECT_FALSE(blind.sessions[0].providerTitle);
    EXPECT_EQ(state().untitled, std::set<std::string>{file.filename().string()});
    fileSystem->heal();
    DiscoveryBatch seeing = bootstrap();
    ASSERT_EQ(ids(seeing), std::vector<std::string>{thread(3)});
    EXPECT_EQ(seeing.sessions[0].providerTitle, "Third");
    EXPECT_TRUE(state().untitled.empty());
}

TEST_F(CodexDiscoveryTest, WaitingBodiesAlreadyReadWaitNoLonger) {
    auto unsure = rollout(1, discoveryHeader(thread(1)) + prompt("one"), 1700000001);
    rollout(2, discoveryHeader(thread(2)) + prompt("two"), 1700000002);
    bootstrap();
    EXPECT_EQ(discover().sessions.size(), 2u);

    // Its metadata could not be had once: it waits by name.
    fileSystem->failMetadata(unsure);
    discover();
    EXPECT_EQ(state().waitingBodies.names, std::set<std::string>{unsure.filename().string()});
    fileSystem->heal();
    // Its stored cursor shows it read to its end: it leaves without being read again.
    DiscoveryBatch settled = discover();
    EXPECT_TRUE(settled.sessions.empty());
    EXPECT_TRUE(state().waitingBodies.names.empty());
}

// A rollout copied in with its old time kept may fall between the frontier and the seen mark,
// and below the newest header time: with no read position stored, it is read all the same,
// and once.
TEST_F(CodexDiscoveryTest, ACopiedRolloutIsReadWhateverItsTime) {
    rollout(1, discoveryHeader(thread(1)) + prompt("one"), 1000);
    rollout(2, discoveryHeader(thread(2)) + prompt("two"), 3000);
    bootstrap();
    EXPECT_EQ(discover().sessions.size(), 2u);
    ASSERT_EQ(state().enrichedThrough->modifiedAt, date::fromSecondsSince1970(1000));

    rollout(3, discoveryHeader(thread(3)) + prompt("from a backup"), 2000, "2024/11/30");
    bootstrap();
    DiscoveryBatch copied = discover();
    ASSERT_EQ(ids(copied), std::vector<std::string>{thread(3)});
    EXPECT_EQ(copied.queryChunks[0].queries.begin()->second.at(0).previewText, "from a backup");
    EXPECT_EQ(state().enrichedThrough->modifiedAt, date::fromSecondsSince1970(1000));
    bootstrap();
    EXPECT_TRUE(discover().sessions.empty());
}

// Rollouts copied in the same way that hold no conversation of their own (a sub-agent's thread,
// one with no identity) are read once, for their read position: not by every pass after, and,
// once appended to, read on without turning into a session of their file's name.
TEST_F(CodexDiscoveryTest, ACopiedRolloutWithNoConversationIsReadOnce) {
    rollout(1, discoveryHeader(thread(1)) + prompt("one"), 1000);
    rollout(2, discoveryHeader(thread(2)) + prompt("two"), 3000);
    bootstrap();
    EXPECT_EQ(discover().sessions.size(), 2u);

    const auto inner = rollout(
        4, discoveryHeader(thread(4), R"({"subagent":{"thread_spawn":{}}})") + prompt("inner"),
        2000, "2024/11/30");
    const auto nameless =
        writeFile(folder.path() / "sessions/2024/11/30/rollout-2024-11-30T10-00-00-nameless.jsonl",
                  prompt("no header, no identity"));
    setModified(nameless, 2500);
    bootstrap();
    const DiscoveryBatch copied = discover();
    EXPECT_TRUE(copied.sessions.empty());
    EXPECT_EQ(fileSystem->readsOf(inner), 1);
    EXPECT_EQ(fileSystem->readsOf(nameless), 1);
    EXPECT_EQ(sourceCursors.count("codex:rollout:" + inner.filename().string()), 1u);

    for (int pass = 0; pass < 2; ++pass) {
        EXPECT_TRUE(discover().sessions.empty());
        EXPECT_EQ(fileSystem->readsOf(inner), 1) << "pass " << pass;
        EXPECT_EQ(fileSystem->readsOf(nameless), 1) << "pass " << pass;
    }

    clock->advance(std::chrono::hours(1));
    appendFile(inner, prompt("inner again"));
    setModified(inner, 1800000100);
    const DiscoveryBatch appended = discover();
    EXPECT_TRUE(appended.sessions.empty()) << "a sub-agent's thread stays no session";
    EXPECT_TRUE(discover().sessions.empty());
}

TEST_F(CodexDiscoveryTest, IndexesTheRecordedAgentsRollout) {
    std::filesystem::copy(fixtures() + "/Codex/home", folder.path(),
                          std::filesystem::copy_options::recursive);
    DiscoveryBatch headers = bootstrap();
    ASSERT_EQ(ids(headers), std::vector<std::string>{"01a2809a-403d-7a73-bf0f-fa5daa2fa93f"});
    EXPECT_EQ(headers.sessions[0].origin, SessionOrigin::automated);
    EXPECT_EQ(headers.sessions[0].key.rawValue(), "codex:01a2809a-403d-7a73-bf0f-fa5daa2fa93f");

    DiscoveryBatch bodies = discover();
    ASSERT_EQ(bodies.queryChunks.size(), 1u);
    const QueryChunk &chunk = bodies.queryChunks[0];
    ASSERT_EQ(chunk.queries.size(), 1u);
    EXPECT_EQ(chunk.queries.begin()->second.at(0).previewText, "Say hello in one word");
    EXPECT_EQ(chunk.health.linesFailedToDecode, 0);
    EXPECT_EQ(bodies.sessions[0].workingDirectory,
              std::filesystem::path("/work/wt/codex/.cache/proj"));
}

// A rollout longer than a part is read on by the steps that follow, each from where the last
// ended, until its end; its prompts come in order, each once.
TEST_F(CodexDiscoveryTest, ALongRolloutIsReadInParts) {
    std::string contents = discoveryHeader(thread(1));
    for (int i = 0; i < 30; ++i)
        contents += prompt("prompt " + std::to_string(i));
    rollout(1, contents, 1000);
    codex.setRolloutPartLength(90);
    bootstrap();

    std::vector<std::string> prompts;
    int steps = 0;
    for (bool more = true; more; ++steps) {
        ASSERT_LT(steps, 100);
        DiscoveryBatch batch = discover();
        for (const QueryChunk &chunk : batch.queryChunks) {
            for (const auto &[key, queries] : chunk.queries) {
                for (const UserQuery &query : queries)
                    prompts.push_back(query.previewText);
            }
            EXPECT_EQ(chunk.health.sessionsWithoutQueries, 0) << "a part is not the whole";
        }
        more = batch.hasMoreToRead;
    }
    std::vector<std::string> expected;
    for (int i = 0; i < 30; ++i)
        expected.push_back("prompt " + std::to_string(i));
    EXPECT_EQ(prompts, expected);
    EXPECT_GT(steps, 10);
    EXPECT_TRUE(discover().sessions.empty()) << "read to its end";
}

// The store keeps cursors as JSON, whose dates are seconds in a double: they come back within
// a fraction of a microsecond of the nanosecond times the file system gives, above or below.
TEST_F(CodexDiscoveryTest, TimesThatComeBackFromTheStoreStillMatchTheirFiles) {
    auto stored = [](Date time) {
        return date::fromJson(json::parse(json::dump(date::toJson(time))));
    };
    // A time on the given second that comes back later (or earlier) than it went in.
    auto lossy = [&](std::int64_t second, bool comesBackLater) {
        for (long nanoseconds = 1; nanoseconds < 1'000'000'000; nanoseconds += 7919) {
            Date time = date::fromSecondsSince1970(static_cast<double>(second)) +
                        std::chrono::nanoseconds(nanoseconds);
            if (comesBackLater ? stored(time) > time : stored(time) < time)
                return nanoseconds;
        }
        throw std::logic_error("every time came back unchanged");
    };
    auto setModifiedExactly = [](const std::filesystem::path &file, std::int64_t second,
                                 long nanoseconds) {
        timespec times[2] = {{second, nanoseconds}, {second, nanoseconds}};
        ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
    };
    // The oldest rollout ends as the frontier and comes back above it; the newest sets the scan
    // mark and comes back below it.
    for (int number = 1; number <= 14; ++number) {
        auto file = rollout(number, discoveryHeader(thread(number)) + prompt("p"), 0);
        std::int64_t second = 1700000000 + number;
        setModifiedExactly(file, second, lossy(second, number == 1 || number % 2 == 0));
    }
    auto throughTheStore = [&] {
        cursor = IndexCursor::fromJson(json::parse(json::dump(cursor->toJson())));
        for (auto &[key, stored] : sourceCursors)
            stored = IngestCursor::fromJson(json::parse(json::dump(stored.toJson())));
    };

    EXPECT_EQ(bootstrap().sessions.size(), 14u);
    throughTheStore();
    EXPECT_TRUE(bootstrap().sessions.empty()) << "a header was read again";
    throughTheStore();
    std::size_t read = 0;
    for (int call = 0; call < 3; ++call) {
        DiscoveryBatch batch = discover();
        throughTheStore();
        read += batch.sessions.size();
        if (!batch.hasMoreToRead)
            break;
    }
    EXPECT_EQ(read, 14u);
    EXPECT_TRUE(state().backfillComplete);
    EXPECT_TRUE(discover().sessions.empty()) << "a body was read again";

    // A waiting rollout whose stored cursor reached its end leaves without being read again.
    CodexIndexState waiting = state();
    waiting.waitingBodies.names = {"rollout-2025-03-01T10-00-00-" + thread(1) + ".jsonl"};
    cursor->providerState = waiting.encoded();
    EXPECT_TRUE(discover().sessions.empty());
    EXPECT_TRUE(state().waitingBodies.names.empty());
}
