/*
 * Checks what the watch channel decides without a connection: how often a full listing comes,
 * which script parameters follow from a session, and how the pace changes with the ticks. The
 * parameter tests start from the same made-up session of three mirrored roots and alter their own
 * copy where a case needs it. The pace test feeds one object a fixed series of ticks, so the order
 * of its calls matters.
 */
#include "CorvaneCore/Remote/Watch/WatchChannel.h"
#include "model/Json.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>

namespace corvane::core {
namespace {

using Kind = RemoteWatchPattern::Kind;

// The count is about 30 seconds over the interval, and not below 5 in these cases: 4 s gives 7.5,
// taken as 8, while 10 s would give 3 and gets 5. 1 s gets the same 15 as 2 s, and intervals under
// a second or NaN get 5.
TEST(WatchChannel, ListsInFullAboutEveryThirtySeconds) {
    const struct {
        double interval;
        std::int64_t every;
    } cases[] = {{0.5, 5}, {0.9, 5}, {1, 15}, {2, 15},          {4, 8},
                 {6, 5},   {10, 5},  {60, 5}, {std::nan(""), 5}};
    for (const auto &c : cases) {
        EXPECT_EQ(WatchChannel::fullListingEvery(c.interval), c.every) << c.interval;
    }
}

MirrorSession sessionWithRoots() {
    MirrorSession session;
    session.report.system.kind = RemoteConnectReport::System::Kind::linux;
    session.report.userland = RemoteConnectReport::Userland::gnu;
    session.report.stat = RemoteConnectReport::StatDialect::gnu;
    session.report.runtimeFolder = "/run/user/1000/corvane";
    session.report.runtimeState.kind = RemoteConnectReport::RuntimeState::Kind::ready;
    session.report.toolPaths["tmux"] = "/usr/bin/tmux";
    // Two paths need tidying, /home/u/./.claude/ to /home/u/.claude and /data/../codex to /codex.
    // The first Codex root has no patterns, so it adds none to the script, but its lock folder
    // still counts.
    session.roots = {
        {ProviderID::claudeCode,
         "/home/u/./.claude/",
         {StoragePattern("projects", 2, "*.jsonl", StoragePattern::Kind::appendOnly),
          StoragePattern("sessions", 1, "*.json", StoragePattern::Kind::small)}},
        {ProviderID::codex, "/home/u/.codex", {}},
        {ProviderID::codex,
         "/data/../codex",
         {StoragePattern("sessions", 4, "*.jsonl", StoragePattern::Kind::appendOnly)}},
    };
    return session;
}

TEST(WatchChannel, MakesTheScriptParametersFromTheReportAndTheMirroredRoots) {
    const auto parameters = WatchChannel::parameters(sessionWithRoots(), 0, 7);
    EXPECT_EQ(parameters.processes, WatchChannelScript::ProcessDialect::linux);
    EXPECT_TRUE(parameters.findIsGNU);
    EXPECT_EQ(parameters.awk, "awk");
    EXPECT_EQ(parameters.tmux, "/usr/bin/tmux");
    EXPECT_EQ(parameters.runtimeFolder, "/run/user/1000/corvane");
    // A folder the connect did not make ours is not the watch's: its absence says nothing.
    MirrorSession unmade = sessionWithRoots();
    unmade.report.runtimeState = {RemoteConnectReport::RuntimeState::Kind::failed, "not-owned"};
    EXPECT_EQ(WatchChannel::parameters(unmade, 0, 7).runtimeFolder, "");
    EXPECT_EQ(parameters.patterns,
              (std::vector<RemoteWatchPattern>{
                  {"/home/u/.claude", "projects", 2, "*.jsonl", Kind::appendOnly},
                  {"/home/u/.claude", "sessions", 1, "*.json", Kind::small},
                  {"/codex", "sessions", 4, "*.jsonl", Kind::appendOnly},
              }));
    EXPECT_EQ(parameters.transcripts, "/home/u/.claude/projects");
    // The later Codex root's folders are the script's; both roots' locks count.
    EXPECT_EQ(parameters.codexSessions, "/codex/sessions");
    EXPECT_EQ(parameters.codexLocks, "/codex/thread-writer-locks");
    EXPECT_EQ(WatchChannel::codexLockFolders(sessionWithRoots()),
              (std::set<std::string>{"/home/u/.codex/thread-writer-locks",
                                     "/codex/thread-writer-locks"}));
    EXPECT_THAT(WatchChannel::codexLockFolders(std::nullopt), ::testing::IsEmpty());
    // The 0 that was asked for is raised to 0.05, since the script refuses a tick that is not
    // positive.
    EXPECT_EQ(parameters.interval, 0.05);
    EXPECT_EQ(parameters.fullListingEvery, 5);
    EXPECT_EQ(parameters.listsSince, 7u);
    EXPECT_NO_THROW(WatchChannelScript(parameters, false, "CORVANE_WATCH_ab12", {}));
}

TEST(WatchChannel, RefusesASystemItCannotRead) {
    MirrorSession session = sessionWithRoots();
    session.report.system = {RemoteConnectReport::System::Kind::unsupported, "Plan 9"};
    try {
        WatchChannel::parameters(session, 2, 0);
        FAIL() << "no refusal";
    } catch (const WatchChannel::Refusal &refusal) {
        EXPECT_STREQ(refusal.what(), "Plan 9 is not a system the watch channel reads");
    }
}

// Two of the first four ticks count as quiet. The third, whose agent section failed, is noted with
// true but does not reset the count, which could otherwise be at most 1 after the fourth. The next
// complete tick then lowers agentsLive, and the interval goes from 2 to 10.
TEST(WatchChannel, SlowsDownOnlyAfterCalmCompleteTicks) {
    WatchChannel::Pace pace;
    RemoteWatchTick complete;
    RemoteWatchTick agentFailed;
    agentFailed.failed = {RemoteWatchSection::agent};
    RemoteWatchTick listingFailed;
    listingFailed.failed = {RemoteWatchSection::file};
    EXPECT_EQ(pace.interval(), 2);

    pace.noteTick(complete, false);
    pace.noteTick(agentFailed, false);
    pace.noteTick(agentFailed, true);
    pace.noteTick(listingFailed, false);
    EXPECT_TRUE(pace.agentsLive);
    EXPECT_EQ(pace.quietTicks, 2);
    pace.noteTick(complete, false);
    EXPECT_FALSE(pace.agentsLive);
    EXPECT_EQ(pace.interval(), 10);

    // The interval follows this flag at once, with no tick in between.
    pace.watchesFiles = true;
    EXPECT_EQ(pace.interval(), 2);
    pace.watchesFiles = false;
    pace.noteTick(complete, true);
    EXPECT_EQ(pace.interval(), 2);
    // One quiet tick, then a live one: the count starts again from 0.
    pace.noteTick(complete, false);
    pace.noteTick(complete, true);
    EXPECT_EQ(pace.quietTicks, 0);
}

} // namespace
} // namespace corvane::core
