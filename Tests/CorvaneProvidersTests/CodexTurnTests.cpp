/*
 * Checks how a Codex session log is turned into a reported activity, and how the cache keeps that
 * result current as the log changes. Small builders produce log lines, the tests write or append
 * them to a rollout file, and a lookup through the cache returns the turn together with a flag for
 * primary threads. The turn is then asked for its activity relative to the start of a process.
 * Later tests cover failures, the reading of the first line, the search backwards through large
 * files and the dropping of entries.
 */
#include "CodexTestSupport.h"

#include "CorvaneProviders/Codex/CodexRecords.h"
#include "CorvaneProviders/Codex/CodexTurnCache.h"
#include "ThrowingFileSystem.h"

using namespace codex_test;

namespace {

// Builds one complete line, line feed included. The timestamp goes in as given, so a test can pass
// text that is no date.
std::string event(const std::string &kind, const std::string &timestamp = "2025-03-01T10:00:00Z") {
    return R"({"timestamp":")" + timestamp + R"(","type":"event_msg","payload":{"type":")" + kind +
           R"("}})" + "\n";
}
// The kind selects a call or its output; the two pair up through the same id.
std::string call(const std::string &id, const std::string &kind = "function_call") {
    return R"({"timestamp":"2025-03-01T10:00:01Z","type":"response_item","payload":{"type":")" +
           kind + R"(","call_id":")" + id + R"("}})" + "\n";
}
std::string context(const std::string &policy, const std::string &reviewer = "user") {
    return R"({"type":"turn_context","payload":{"approval_policy":")" + policy +
           R"(","approvals_reviewer":")" + reviewer + R"("}})" + "\n";
}
// The source is raw JSON, so a plain string must bring its own quotes. Extra text lands inside the
// payload and has to start with a comma.
std::string meta(const std::string &source = R"("cli")", const std::string &extra = "") {
    return R"({"type":"session_meta","payload":{"id":"t","source":)" + source + extra + "}}\n";
}

// Only for timestamps that parse, as the optional is dereferenced unchecked.
Date at(const std::string &iso) {
    return *CodexDates::date(iso);
}

const auto running = ReportedActivity(SessionState::running(), std::nullopt);
const auto waiting = ReportedActivity(SessionState::waitingForInput(), std::nullopt);

class CodexTurnCacheTest : public ::testing::Test {
protected:
    std::optional<std::pair<CodexTurn, bool>> look() { return cache.turn(rollout, fileSystem); }
    // Empty both when the lookup fails and when the turn reports nothing; tests that must tell
    // these apart use look. The default start lies an hour before the default event time, so such
    // turns belong to the process.
    std::optional<ReportedActivity> activity(Date processStart = at("2025-03-01T09:00:00Z")) {
        auto found = look();
        if (!found)
            return std::nullopt;
        return found->first.activity(processStart);
    }

    TemporaryFolder folder;
    // Built from folder, which therefore has to be declared first.
    std::filesystem::path rollout = folder.path() / "rollout-t.jsonl";
    FaultyFileSystem fileSystem;
    CodexTurnCache cache;
};

} // namespace

TEST(CodexTurnTests, TurnsAndTheActivityTheyReport) {
    const Date processStart = at("2025-03-01T09:00:00Z");
    struct Case {
        std::string name;
        std::string lines;
        std::optional<ReportedActivity> activity;
    };
    // The order of lines within a case matters. A policy counts for its own turn only: "never"
    // followed by a new task_started leaves c2 possibly waiting for approval, so nothing is
    // reported. A call after task_complete does not reopen the turn. The broken line carries c3
    // without its closing braces; were it counted, c3 would stay unanswered and the result would
    // be empty instead of running.
    std::vector<Case> cases{
        {"a call answered", event("task_started") + call("c1") + call("c1", "function_call_output"),
         running},
        {"a call that may wait for approval",
         event("task_started") + context("on-request") + call("c1"), std::nullopt},
        {"a call that never asks", event("task_started") + context("never") + call("c1"), running},
        {"a call reviewed automatically",
         event("task_started") + context("on-request", "auto_review") + call("c1"), running},
        {"custom tool calls pair up too",
         event("task_started") + call("c1", "custom_tool_call") +
             call("c1", "custom_tool_call_output"),
         running},
        {"the turn completed", event("task_started") + event("task_complete") + call("c9"),
         waiting},
        {"the turn was aborted", event("task_started") + event("turn_aborted"), waiting},
        {"a turn from before the process", event("task_started", "2025-03-01T08:59:59Z"),
         std::nullopt},
        {"an unreadable start", event("task_started", "soon"), std::nullopt},
        {"no boundary at all", call("c1") + context("never"), std::nullopt},
        {"a new turn forgets the old calls",
         event("task_started") + context("never") + call("c1") + event("task_started") +
             call("c2") + call("c2", "function_call_output"),
         running},
        {"a new turn may ask again",
         event("task_started") + context("never") + event("task_started") + call("c2"),
         std::nullopt},
        {"a call repeated is one call",
         event("task_started") + call("c1") + call("c1") + call("c1", "function_call_output"),
         running},
        {"broken lines are passed over",
         event("task_started") + R"({"type":"response_item","payload":{"call_id":"c3")" + "\n" +
             call("c1") + call("c1", "function_call_output"),
         running},
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.name);
        TemporaryFolder folder;
        writeFile(folder.path() / "r.jsonl", meta() + test.lines);
        FaultyFileSystem fileSystem;
        CodexTurnCache cache;
        auto found = cache.turn(folder.path() / "r.jsonl", fileSystem);
        ASSERT_TRUE(found);
        EXPECT_TRUE(found->second);
        EXPECT_EQ(found->first.activity(processStart), test.activity);
    }

    CodexTurn open;
    open.phase = CodexTurn::Phase::open(processStart);
    // Without a process start an open turn cannot be placed, so it reports nothing. A turn that
    // starts at the very moment of the process does count as its own.
    EXPECT_FALSE(open.activity(std::nullopt));
    EXPECT_EQ(open.activity(processStart), running);
}

TEST_F(CodexTurnCacheTest, FollowsAppendedLinesAndWaitsForUnfinishedOnes) {
    writeFile(rollout, meta() + event("task_complete"));
    EXPECT_EQ(activity(), waiting);

    std::string started = event("task_started");
    // The first 20 bytes hold no line feed, so they are kept as a partial line and the turn stays
    // completed. The next append supplies the rest; had the 20 bytes been lost, the remainder
    // would not parse and the state would stay waiting.
    appendFile(rollout, started.substr(0, 20));
    EXPECT_EQ(activity(), waiting);
    EXPECT_EQ(cache.entry(rollout)->partial.size(), 20u);
    appendFile(rollout, started.substr(20));
    EXPECT_EQ(activity(), running);

    appendFile(rollout, call("c1"));
    // No policy has been recorded for this turn, so an unanswered call may be waiting for approval
    // and nothing is reported.
    EXPECT_EQ(activity(), std::nullopt);
    appendFile(rollout, call("c1", "function_call_output") + event("task_complete"));
    EXPECT_EQ(activity(), waiting);
    EXPECT_EQ(cache.entry(rollout)->offset, std::filesystem::file_size(rollout));

    // Nothing new: nothing read beyond the metadata.
    int reads = fileSystem.readsOf(rollout);
    EXPECT_EQ(activity(), waiting);
    EXPECT_EQ(fileSystem.readsOf(rollout), reads);
}

TEST_F(CodexTurnCacheTest, AFileReplacedOrCutShortIsReadAfresh) {
    writeFile(rollout, meta() + event("task_started") + call("c1") + call("c2"));
    ASSERT_TRUE(look());
    EXPECT_EQ(look()->first.unansweredCalls, (std::set<std::string>{"c1", "c2"}));

    // Cut short, below the offset read.
    writeFile(rollout, meta() + event("task_complete"));
    // The rewritten file is shorter than what had been read, so reading on from the old offset
    // would find nothing and leave c1 and c2 open.
    EXPECT_EQ(activity(), waiting);

    // Replaced by another file under the same path.
    std::filesystem::path other = folder.path() / "other.jsonl";
    // This file is longer than the one it replaces, so by size alone it would pass for an append.
    // Its source names a subagent, which shows that the primary flag is worked out again too, and
    // the blank lines must not disturb the parsing.
    writeFile(other, meta(R"({"subagent":{}})") + event("task_complete") + event("task_started") +
                         "\n\n" + call("c3"));
    std::filesystem::rename(other, rollout);
    auto found = look();
    ASSERT_TRUE(found);
    EXPECT_FALSE(found->second);
    EXPECT_EQ(found->first.unansweredCalls, std::set<std::string>{"c3"});
}

TEST_F(CodexTurnCacheTest, FailuresLeaveTheEntryAndAGoneFileDropsIt) {
    writeFile(rollout, meta() + event("task_started"));
    ASSERT_TRUE(look());

    fileSystem.failMetadata(rollout);
    EXPECT_FALSE(look());
    // A failed metadata call gives no result, yet what was read before is kept for the next
    // attempt.
    EXPECT_TRUE(cache.entry(rollout));

    fileSystem.heal();
    // The append gives the cache something new to read; with an unchanged file no read would
    // happen and the failure would not show.
    appendFile(rollout, event("task_complete"));
    fileSystem.failReads(rollout);
    EXPECT_FALSE(look());
    ASSERT_TRUE(cache.entry(rollout));
    // Still open: the completion line was not taken in, and it is picked up by the lookup after
    // healing.
    EXPECT_EQ(cache.entry(rollout)->turn.phase.kind(), CodexTurn::Phase::Kind::open);

    fileSystem.heal();
    EXPECT_EQ(activity(), waiting);

    std::filesystem::remove(rollout);
    EXPECT_FALSE(look());
    EXPECT_FALSE(cache.entry(rollout));
}

// An ordinary read error becomes an empty result, while bad_alloc passes through to the caller.
// Neither leaves an entry behind for a file that had none.
TEST_F(CodexTurnCacheTest, RunningOutOfMemoryIsNoFailureOfTheFile) {
    writeFile(rollout, meta() + event("task_started"));
    corvane::providers::testing::ThrowingFileSystem throwing;
    throwing.readError = std::make_exception_ptr(std::runtime_error("read refused"));
    EXPECT_FALSE(cache.turn(rollout, throwing));
    throwing.readError = std::make_exception_ptr(std::bad_alloc());
    EXPECT_THROW(cache.turn(rollout, throwing), std::bad_alloc);
    EXPECT_FALSE(cache.entry(rollout));
}

TEST_F(CodexTurnCacheTest, PrimaryThreadsByTheirFirstLine) {
    struct Case {
        std::string head;
        bool isPrimary;
    };
    // A thread counts as primary unless its first line can be read and names a subagent source or
    // a parent thread. Hence the record with a number as cwd and the one longer than the head are
    // expected to be primary although both mention a subagent, and so is an empty file.
    std::vector<Case> cases{
        {meta(), true},
        {meta(R"({"subagent":{"thread_spawn":{}}})"), false},
        {meta(R"("cli")", R"(,"parent_thread_id":"p")"), false},
        {meta(R"({"other":1})"), true},
        {"not json\n", true},
        {R"({"type":"session_meta"})"
         "\n",
         true},
        {R"({"type":"session_meta","payload":{"id":"t","source":{"subagent":1},"cwd":5}})"
         "\n",
         true},
        // A first line that does not end within the head.
        {R"({"type":"session_meta","payload":{"source":{"subagent":1},"pad":")" +
             std::string(CodexTurnCache::headLength, 'x') + "\"}}\n",
         true},
        {"", true},
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.head.substr(0, 80));
        // The cases rewrite the same path, so each gets its own cache and cannot inherit the flag
        // of the one before.
        CodexTurnCache fresh;
        writeFile(rollout, test.head);
        auto found = fresh.turn(rollout, fileSystem);
        ASSERT_TRUE(found);
        EXPECT_EQ(found->second, test.isPrimary);
    }
}

TEST_F(CodexTurnCacheTest, TheFirstReadLooksBackThroughGrowingWindows) {
    // Padding lines that hold no marker, one of exactly `size` bytes with its line feed.
    auto padding = [](std::size_t size) {
        std::string opening = R"({"type":"response_item","payload":{"type":"reasoning","text":")";
        // The 4 stands for the closing quote, two braces and the line feed. For 1000 bytes the
        // opening takes 62, which leaves 934 filler characters. The size must be at least 66, or
        // the unsigned subtraction wraps round.
        return opening + std::string(size - opening.size() - 4, 'x') + "\"}}\n";
    };
    ASSERT_EQ(padding(1000).size(), 1000u);

    // The boundary 20 MiB before the end: beyond the last window.
    std::string big = meta() + event("task_started");
    while (big.size() < 21 * 1024 * 1024)
        big += padding(64 * 1024);
    writeFile(rollout, big);
    // The search gives up with an unknown phase, but the lookup still succeeds and leaves a
    // position to follow from, so the boundary appended next is enough to settle the state.
    EXPECT_EQ(look()->first.phase, CodexTurn::Phase::unknown());
    appendFile(rollout, event("task_started", "2025-03-01T11:00:00Z"));
    EXPECT_EQ(activity(), running);

    // 3 MiB before the end: found by the second window.
    cache.retain({});
    // The cache has just been emptied, so this counts as a first read and goes through the windows
    // again.
    big = meta() + event("task_complete");
    while (big.size() < 3 * 1024 * 1024)
        big += padding(64 * 1024);
    writeFile(rollout, big);
    EXPECT_EQ(activity(), waiting);
}

TEST_F(CodexTurnCacheTest, AWindowThatHoldsTheWholeFileKeepsItsFirstLine) {
    // A file of exactly the first window whose only boundary is its first line.
    std::string first = event("task_complete");
    std::string filler = R"({"type":"x","payload":")";
    // The 3 covers the closing quote, the brace and the line feed, which brings the file to
    // exactly one window.
    std::size_t fill = CodexTurnCache::firstWindow - first.size() - filler.size() - 3;
    std::string whole = first + filler + std::string(fill, 'y') + "\"}\n";
    ASSERT_EQ(whole.size(), CodexTurnCache::firstWindow);
    writeFile(rollout, whole);
    // The window starts at byte 0 here, so its first piece is a whole line. Dropping it would lose
    // the only boundary, and no activity would be reported.
    EXPECT_EQ(activity(), waiting);

    // Past one window, its first piece may be the cut end of a line, and is dropped: here the
    // cut end of a line that is not JSON would read as a turn that started.
    cache.retain({});
    std::string started = event("task_started");
    // The filler line is sized so that the last window begins right after "garbage ", 8 bytes into
    // this line. Kept, that piece would parse as task_started and give running. Dropped, it sends
    // the search to a larger window, where the whole line is not JSON and task_complete decides.
    std::string cutLine = "garbage " + started;
    std::string fillerLine =
        filler +
        std::string(CodexTurnCache::firstWindow - started.size() - filler.size() - 3, 'y') +
        "\"}\n";
    std::string cut = first + cutLine + fillerLine;
    ASSERT_EQ(cut.size() - CodexTurnCache::firstWindow, first.size() + 8);
    writeFile(rollout, cut);
    EXPECT_EQ(activity(), waiting);
}

TEST_F(CodexTurnCacheTest, RetainDropsTheRest) {
    writeFile(rollout, meta());
    std::filesystem::path other = writeFile(folder.path() / "other.jsonl", meta());
    ASSERT_TRUE(look());
    ASSERT_TRUE(cache.turn(other, fileSystem));
    // Both entries were filled by the lookups above, so a missing one can only be the work of
    // retain. An empty set clears the cache.
    cache.retain({other});
    EXPECT_FALSE(cache.entry(rollout));
    EXPECT_TRUE(cache.entry(other));
    cache.retain({});
    EXPECT_FALSE(cache.entry(other));
}
