/*
 * Checks how a snapshot of a machine's processes answers questions from recorded tables. A small
 * hand-built tree is recorded together with the time of its reading and the interval between
 * readings, and is then searched by agent name, ancestry and open files. The first test moves its
 * own clock forward to find where a reading becomes too old; from there the process queries throw
 * instead of giving stale answers. The last test needs no recording, since splitting arguments
 * into words works on a single agent.
 */
#include "CorvaneCore/Remote/Scripts/RemoteError.h"
#include "CorvaneCore/Remote/Watch/RemoteProcessSnapshot.h"

#include <gtest/gtest.h>

namespace corvane::core {
namespace {

using namespace std::chrono_literals;

RemoteAgent agent(std::int32_t pid, std::vector<std::int32_t> ancestors, std::string exe = {}) {
    RemoteAgent made;
    made.pid = pid;
    // The ancestors run from the nearest to the farthest, so the first one is the parent. It must
    // be read before the list is moved away on the next line.
    made.parent = ancestors.empty() ? std::nullopt : std::optional(ancestors.front());
    made.ancestors = std::move(ancestors);
    if (!exe.empty()) {
        made.executable = exe;
        made.arguments = exe;
    }
    return made;
}

// A tree: 10 (a shell) runs 20 (claude) which runs 30 (a helper); 40 stands apart.
RemoteWatchTables tree() {
    RemoteWatchTables tables;
    tables.agents[20] = agent(20, {10, 1}, "/home/u/.local/share/claude/versions/2.0");
    tables.agents[20].startTicks = 250;
    tables.agents[30] = agent(30, {20, 10, 1}, "/usr/bin/node");
    tables.agents[40] = agent(40, {1}, "/opt/codex (deleted)");
    tables.agents[40].openFilesUnreadable = true;
    tables.openFiles[20] = {"/h/.codex/sessions/b.jsonl", "/h/a.lock"};
    tables.openFiles[30] = {"/h/a.lock", "/h/c"};
    return tables;
}

TEST(RemoteProcessSnapshot, AnswersFromAFreshReadingOnly) {
    // The snapshot's clock returns this variable by reference, so adding to it below makes the
    // reading older without any sleeping.
    SteadyInstant now{};
    RemoteProcessSnapshot snapshot([&] { return now; });
    EXPECT_FALSE(snapshot.isAnswering());
    EXPECT_THROW(snapshot.processes({"claude"}), RemoteError);
    EXPECT_FALSE(snapshot.startTime(20));

    // The clock starts at second 1000 and counts 100 ticks a second. Process 20 started at tick
    // 250, which is 2.5 seconds later, so 1002.5.
    snapshot.setStartClock(RemoteProcessSnapshot::Ticks{1'000, 100});
    snapshot.record(tree(), now, 2s);
    const auto found = snapshot.processes({"claude"});
    ASSERT_EQ(found.size(), 1u) << "a folder named after the agent counts";
    EXPECT_EQ(found[0].pid, 20);
    EXPECT_EQ(found[0].startedAt, date::fromSecondsSince1970(1'002.5));
    EXPECT_EQ(snapshot.processes({"codex"})[0].executablePath, "/opt/codex");

    // The interval is 2 seconds, so a reading 7 seconds old still answers, while at 8 seconds,
    // exactly four intervals, it no longer does.
    now += 7s;
    snapshot.noteIncompleteTick();
    EXPECT_TRUE(snapshot.isAnswering());
    now += 1s;
    EXPECT_FALSE(snapshot.isAnswering()) << "four intervals old";
    EXPECT_THROW(snapshot.descendants(10), RemoteError);

    snapshot.record(tree(), now, 2s);
    // One incomplete tick was already noted before this recording. Three more would make four if
    // the new reading had not set the count back to zero.
    for (int tick = 0; tick < 3; ++tick) {
        snapshot.noteIncompleteTick();
    }
    EXPECT_TRUE(snapshot.isAnswering());
    snapshot.noteIncompleteTick();
    EXPECT_FALSE(snapshot.isAnswering()) << "four incomplete ticks";
}

TEST(RemoteProcessSnapshot, FollowsTheTreeForDescendantsParentsAndOpenFiles) {
    RemoteProcessSnapshot snapshot([] { return SteadyInstant{}; });
    snapshot.record(tree(), SteadyInstant{}, 2s);
    EXPECT_EQ(snapshot.descendants(10), (std::vector<std::int32_t>{20, 30}));
    EXPECT_EQ(snapshot.descendants(20), (std::vector<std::int32_t>{30}));
    EXPECT_EQ(snapshot.descendantsOfAny({}), std::vector<std::int32_t>{});
    EXPECT_EQ(snapshot.parent(30), 20);
    EXPECT_EQ(snapshot.parent(10), 1) << "a process known only as an ancestor";
    EXPECT_EQ(snapshot.parent(1), std::nullopt);
    // The files of process 30 are added because it descends from 20. Both hold /h/a.lock open, yet
    // it is listed once.
    EXPECT_EQ(
        snapshot.openFiles(20, true),
        (std::vector<std::filesystem::path>{"/h/.codex/sessions/b.jsonl", "/h/a.lock", "/h/c"}));
    EXPECT_EQ(snapshot.openFiles(20, false).size(), 2u);
    // Open files that could not be read are an error, not an empty list, so a caller cannot
    // mistake them for none.
    EXPECT_THROW(snapshot.openFiles(40, false), RemoteError);
    EXPECT_EQ(snapshot.startTime(20), std::nullopt) << "ticks without a start clock";
}

TEST(RemoteProcessSnapshot, KeepsAnExecutableWithBlanksAsOneWord) {
    struct Case {
        const char *what;
        std::optional<std::string> executable;
        std::optional<std::string> arguments;
        std::optional<std::vector<std::string>> words;
    };
    // The executable tells how much of the arguments is the first word, so a path with blanks
    // stays whole; a "(deleted)" ending is dropped before the comparison. If the arguments begin
    // with something else, they are split at blanks, even inside a path. Two blanks in a row give
    // no empty word, and empty or absent arguments give no list at all.
    const std::vector<Case> cases = {
        {"a path holding a blank", "/Applications/My Agent/claude",
         "/Applications/My Agent/claude --resume  x",
         std::vector<std::string>{"/Applications/My Agent/claude", "--resume", "x"}},
        {"the path alone", "/Applications/My Agent/claude", "/Applications/My Agent/claude",
         std::vector<std::string>{"/Applications/My Agent/claude"}},
        {"a path holding a blank whose file was replaced", "/opt/My Agent/claude (deleted)",
         "/opt/My Agent/claude -p", std::vector<std::string>{"/opt/My Agent/claude", "-p"}},
        {"a path without blanks", "/usr/bin/claude", "/usr/bin/claude --resume x",
         std::vector<std::string>{"/usr/bin/claude", "--resume", "x"}},
        {"arguments that do not begin with the path", "/Applications/My Agent/claude",
         "node /Applications/My Agent/claude",
         std::vector<std::string>{"node", "/Applications/My", "Agent/claude"}},
        {"no executable known", std::nullopt, "claude --resume x",
         std::vector<std::string>{"claude", "--resume", "x"}},
        {"empty arguments", "/usr/bin/claude", "", std::nullopt},
        {"no arguments", "/usr/bin/claude", std::nullopt, std::nullopt},
    };
    for (const auto &test : cases) {
        SCOPED_TRACE(test.what);
        RemoteAgent spaced = agent(5, {1});
        // Both fields are replaced, because the helper would use one text for the executable and
        // the arguments, and these cases need them to differ.
        spaced.executable = test.executable;
        spaced.arguments = test.arguments;
        EXPECT_EQ(RemoteProcessSnapshot::argumentWords(spaced), test.words);
    }
}

} // namespace
} // namespace corvane::core
