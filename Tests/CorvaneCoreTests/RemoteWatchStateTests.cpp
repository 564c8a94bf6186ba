/*
 * Checks the two steps that turn ticks into a picture of the remote machine. The tables read raw
 * text items into files, panes, agents and open files, leaving out what does not read. The state
 * applies ticks to the held items, reports what really changed, and judges how far the picture can
 * be relied on. Time is passed in by the caller, so ages are tested without waiting, and each
 * check depends on the ticks applied before it. A one-tick read lies over the channel's own items
 * until a complete tick removes it.
 */
#include "CorvaneCore/Remote/Watch/RemoteWatchState.h"

#include <gtest/gtest.h>

namespace corvane::core {
namespace {

using namespace std::chrono_literals;
using Section = RemoteWatchSection;
using Change = RemoteWatchChange;

// Builds a tick with no watched part; a test that needs one adds it afterwards.
RemoteWatchTick tick(std::int64_t number, std::vector<Change> changes, bool full = false,
                     std::set<Section> failed = {}) {
    RemoteWatchTick tick;
    tick.number = number;
    tick.isFull = full;
    // Completeness follows from the failed set, so the two cannot disagree. It has to be read
    // before the set is moved from on the next line.
    tick.isComplete = failed.empty();
    tick.failed = std::move(failed);
    tick.changes = std::move(changes);
    return tick;
}

TEST(RemoteWatchTables, ReadsEachSectionAndLeavesOutWhatDoesNotRead) {
    // A pane value has five fields split by single spaces: pid, dead flag, exit status, a further
    // field kept as text, and the session name. Empty fields leave spaces side by side, so "101 0
    // work session" has two empty ones, and the name may itself contain spaces.
    const WatchItems items{
        {Section::file,
         {{"/h/a.jsonl", "12 40 1700"}, {"/h/frac.jsonl", "12 40 1700.5"}, {"/h/two", "1 2"}}},
        {Section::small, {{"/h/s/1.json", "{\"pid\":1}"}}},
        {Section::pane,
         {{"%1", "101 0   work session"},
          {"%2", "102 1  15 dead"},
          {"%3", "103 1 2  exited"},
          {"%4", "104 1 x  odd"},
          {"%5", "105 0   "},
          {"%6", "abc 0   s"},
          {"%7", "106 0 s"}}},
        {Section::agent,
         {{"7 proc", "1 123456"},
          {"7 exe", "/opt/claude/bin/claude"},
          {"7 chain", "1 x 0"},
          {"7 fd", "unreadable"},
          {"8 proc", "1 Mon Jan  2 15:04:05 2006"},
          {"9 proc", "1 Mon Foo 2 15:04:05 2006"},
          {"10 exe", "/bin/codex"},
          {"nopid", "x"},
          {"x proc", "1"}}},
        {Section::fd, {{"10 /h/.codex/sessions/r.jsonl", ""}, {"bad", ""}}},
        {Section::pid, {{"abc", "4242"}, {"def", "nope"}}},
    };
    const RemoteWatchTables tables(items);
    // One item survives of three: a fractional time and a missing third number each drop the
    // entry.
    EXPECT_EQ(tables.files,
              (std::map<std::string, RemoteFileStat>{{"/h/a.jsonl", {12, 40, 1700}}}));
    EXPECT_EQ(tables.smallFiles.at("/h/s/1.json"), "{\"pid\":1}");
    // %5 has an empty name, %6 a pid that is not a number and %7 too few fields, so four of the
    // seven panes remain, grouped by session name.
    ASSERT_EQ(tables.panes.size(), 4u);
    EXPECT_EQ(tables.panes.at("work session"),
              (std::vector{RemotePane{"work session", 101, false, std::nullopt, std::nullopt}}));
    EXPECT_EQ(tables.panes.at("dead"),
              (std::vector{RemotePane{"dead", 102, true, std::nullopt, "15"}}));
    EXPECT_EQ(tables.panes.at("exited"),
              (std::vector{RemotePane{"exited", 103, true, 2, std::nullopt}}));
    EXPECT_EQ(tables.panes.at("odd")[0].deadStatus, std::nullopt) << "a bad status keeps the pane";

    // Pids 7, 8 and 9 have a proc record. Pid 10 has only an exe, and the keys "nopid" and "x
    // proc" do not name a pid.
    ASSERT_EQ(tables.agents.size(), 3u) << "a pid without a proc record has no agent";
    const RemoteAgent &linux = tables.agents.at(7);
    EXPECT_EQ(linux.parent, 1);
    // What follows the parent in a proc record decides its form: a plain number is taken as start
    // ticks, anything else is kept as text and read as a date.
    EXPECT_EQ(linux.startTicks, 123456u);
    EXPECT_EQ(linux.startedAtText, std::nullopt);
    // The chain was "1 x 0": the part that is not a number is skipped and the rest keep their
    // order.
    EXPECT_EQ(linux.ancestors, (std::vector<std::int32_t>{1, 0}));
    EXPECT_TRUE(linux.openFilesUnreadable);
    const RemoteAgent &darwin = tables.agents.at(8);
    EXPECT_EQ(darwin.startedAtText, "Mon Jan  2 15:04:05 2006");
    // The text names no time zone. The expected seconds are that moment in UTC, so the result must
    // not depend on the zone of the computer running the test.
    EXPECT_EQ(darwin.startedAt, date::fromSecondsSince1970(1136214245));
    // A date that does not read still keeps its text, so the agent is not lost, only its start
    // time.
    EXPECT_TRUE(tables.agents.at(9).startedAtText);
    EXPECT_FALSE(tables.agents.at(9).startedAt);
    // Open files are kept by pid on their own, so pid 10 has them although it is not among the
    // agents.
    EXPECT_EQ(tables.openFiles.at(10), std::set<std::string>{"/h/.codex/sessions/r.jsonl"});
    EXPECT_EQ(tables.pidFiles, (std::map<std::string, std::int32_t>{{"abc", 4242}}));
}

TEST(RemoteWatchedStat, ReadsTimesWithAndWithoutFractions) {
    using std::chrono::nanoseconds;
    // Digits are needed on both sides of a point, and digits past the ninth are cut, so
    // 1.1234567891 gives 1123456789 ns. A signed 64-bit count of nanoseconds ends a little after
    // 9223372036 seconds, so 17008000010 must be refused in either direction, not wrapped into a
    // plausible time.
    const std::vector<std::pair<std::string, std::optional<nanoseconds>>> cases{
        {"1700000000", nanoseconds(1'700'000'000'000'000'000)},
        {"1700000000.5", nanoseconds(1'700'000'000'500'000'000)},
        {"1.1234567891", nanoseconds(1'123'456'789)},
        {"1.", std::nullopt},
        {".5", std::nullopt},
        {"1.x", std::nullopt},
        {"", std::nullopt},
        {"9223372035.999999999", nanoseconds(9'223'372'035'999'999'999)},
        {"17008000010.2", std::nullopt},
        {"-17008000010", std::nullopt},
    };
    for (const auto &[text, expected] : cases) {
        EXPECT_EQ(RemoteWatchedStat::time(text), expected) << text;
    }
    // The kind must be exactly one letter and all four fields must be there; "dd" and a line
    // without its time are refused.
    EXPECT_EQ(RemoteWatchedStat::read("d 5 10 7")->kind, RemoteWatchedStat::Kind::folder);
    EXPECT_FALSE(RemoteWatchedStat::read("dd 5 10 7"));
    EXPECT_FALSE(RemoteWatchedStat::read("f 5 10"));
}

TEST(RemoteWatchState, ReportsOnlyRealChangesAndTrustsOnlyTheFirstFullListing) {
    RemoteWatchState state;
    const auto now = SteadyInstant{};
    auto first = state.apply(
        tick(1,
             {Change::set(Section::file, "/a", "1 2 3"), Change::removed(Section::file, "/never")},
             true),
        now);
    EXPECT_TRUE(first.isAuthoritative);
    EXPECT_EQ(first.changed.at(Section::file), std::set<std::string>{"/a"});
    EXPECT_TRUE(first.removed.empty()) << "removing what is not held is not a change";

    // The same value again is no change, even in a full listing.
    const auto same = state.apply(tick(2, {Change::set(Section::file, "/a", "1 2 3")}, true), now);
    EXPECT_FALSE(same.isAuthoritative) << "only the channel's first full listing is";
    EXPECT_FALSE(same.changesTables());

    // Starting a channel drops the held items and allows one authoritative listing again.
    state.startChannel();
    const auto failed = state.apply(
        tick(1, {Change::set(Section::file, "/b", "4 5 6")}, true, {Section::file}), now);
    EXPECT_FALSE(failed.isAuthoritative) << "a failed listing does not count";
    EXPECT_EQ(state.tables().files.size(), 1u) << "a new channel starts from nothing";
    // The failed listing before it did not use up the channel's one chance, so the second tick can
    // still take it.
    EXPECT_TRUE(state.apply(tick(2, {}, true), now).isAuthoritative);
}

// The process picture is answerable for fewer than four intervals and four ticks after the last
// tick with complete processes, or for four intervals after an accepted one-tick read.
TEST(RemoteWatchState, TheProcessPictureIsAnswerableForFewerThanFourIntervalsAndTicks) {
    const auto start = SteadyInstant{};
    const auto interval = std::chrono::nanoseconds(2s);
    RemoteWatchState state;
    EXPECT_EQ(state.ageInTicks(start, interval), std::nullopt);
    EXPECT_FALSE(state.isAnswerable(start, interval)) << "never a complete tick";
    // Any tick whose process sections did not fail starts the age at zero.
    state.apply(tick(1, {Change::set(Section::agent, "7 proc", "1 100")}), start);
    const struct {
        std::chrono::nanoseconds after;
        std::int64_t age;
        bool answerable;
    } intervals[] = {{0s, 0, true}, {7900ms, 3, true}, {8s, 4, false}, {20s, 10, false}};
    for (const auto &c : intervals) {
        EXPECT_EQ(state.ageInTicks(start + c.after, interval), c.age) << c.after.count();
        EXPECT_EQ(state.isAnswerable(start + c.after, interval), c.answerable) << c.after.count();
    }

    // Ticks whose process sections failed age it too, however soon they come.
    for (std::int64_t number = 2; number <= 5; ++number) {
        state.apply(tick(number, {}, false, {Section::pane}), start);
        // One second is less than an interval, so time adds nothing and the age is the distance
        // from tick 1: tick 4 gives 3, tick 5 gives 4 and ends the answer.
        EXPECT_EQ(state.ageInTicks(start + 1s, interval), number - 1);
        EXPECT_EQ(state.isAnswerable(start + 1s, interval), number < 5) << number;
    }
    // One with only the register failed still counts as complete processes.
    state.apply(tick(6, {}, false, {Section::small}), start + 1s);
    EXPECT_TRUE(state.isAnswerable(start + 1s, interval));

    // A state without a complete tick answers through a fresh one-tick read alone.
    RemoteWatchState read;
    read.apply(tick(1, {}, false, {Section::agent}), start);
    ASSERT_TRUE(read.applyOnce(tick(1, {Change::set(Section::agent, "7 proc", "1 100")}), start));
    // An accepted read does not count as a complete tick of the channel, so there is still no age,
    // yet the picture is answerable for its own four intervals.
    EXPECT_EQ(read.ageInTicks(start, interval), std::nullopt);
    EXPECT_TRUE(read.isAnswerable(start + 7900ms, interval));
    EXPECT_FALSE(read.isAnswerable(start + 8s, interval));
}

TEST(RemoteWatchState, AOneTickReadShowsThroughUntilACompleteTick) {
    RemoteWatchState state;
    const auto start = SteadyInstant{};
    state.apply(tick(1, {Change::set(Section::agent, "7 proc", "1 100"),
                         Change::set(Section::file, "/a", "1 2 3"),
                         Change::set(Section::file, "/b", "1 2 3")}),
                start);

    // Even a failure outside the process sections refuses the read, which is stricter than the
    // rule for the age.
    EXPECT_FALSE(state.applyOnce(tick(9, {}, false, {Section::small}), start))
        << "an incomplete read is refused";
    EXPECT_TRUE(state.applyOnce(tick(9, {Change::set(Section::file, "/a", "9 9 9")}), start + 8s));
    // The two kinds of data are laid over differently: processes are replaced whole, so the old
    // agent vanishes, while files are merged by path, so /a changes and /b shows through.
    const auto overlaid = state.tables();
    EXPECT_TRUE(overlaid.agents.empty()) << "a read without agents hides the old ones";
    EXPECT_EQ(overlaid.files.at("/a"), (RemoteFileStat{9, 9, 9}));
    EXPECT_EQ(overlaid.files.at("/b"), (RemoteFileStat{1, 2, 3}));

    const auto update = state.apply(tick(2, {}), start + 10s);
    EXPECT_TRUE(update.droppedOverlay);
    // The tick carried no changes, yet /a goes back to 1 2 3: the read never altered the channel's
    // own items, it only covered them.
    EXPECT_EQ(state.tables().files.at("/a"), (RemoteFileStat{1, 2, 3}));
}

TEST(RemoteWatchState, WatchedFoldersFollowBaselinesMissingAndUnwatched) {
    RemoteWatchState state;
    // Two removals of the same kind under different folders: only the one under /w is worth
    // reporting, since /gone is itself listed as missing.
    RemoteWatchTick first =
        tick(1, {Change::removed(Section::dir, "/gone/x"), Change::removed(Section::dir, "/w/y"),
                 Change::set(Section::files, "/f", "f 1 2 3")});
    RemoteWatchedTick watched;
    // /both is given a baseline and listed as unwatched in the same tick, to settle which of the
    // two wins.
    watched.baselines = {{"/w", 3}, {"/both", 1}};
    watched.missing = {"/gone"};
    watched.unwatchedFolders = {"/both"};
    first.watched = watched;
    const auto update = state.apply(first, SteadyInstant{});
    ASSERT_TRUE(update.watched);
    EXPECT_TRUE(update.watched->isFirstOfChannel);
    EXPECT_EQ(update.watched->removedEntries, std::vector<std::string>{"/w/y"})
        << "entries of a missing folder are not reported one by one";
    EXPECT_EQ(update.watched->changedFiles, std::vector<std::string>{"/f"});
    EXPECT_EQ(state.watchedFolders().at("/w"), (RemoteWatchedFolder{3, 1, false}));
    // A missing folder stays in the map with its flag set and without a baseline, so it can be
    // told from a folder that is not watched.
    EXPECT_EQ(state.watchedFolders().at("/gone"), (RemoteWatchedFolder{{}, {}, true}));
    EXPECT_TRUE(state.watchedFolders().contains("/both")) << "a new baseline outweighs unwatched";
    EXPECT_EQ(state.tables().watchedFiles.size(), 1u);
}

} // namespace
} // namespace corvane::core
