/*
 * Checks how SessionLauncher deals with sessions that are live outside it. A survey carries
 * changed remote-control names into the store, and the check before a resume finds processes that
 * already hold the conversation. Both tests replace claude's live sessions with records written by
 * hand and then read the outcome from the store or from the launcher's answer.
 */
#include "LaunchGuardTestSupport.h"
#include "SessionLauncherTestSupport.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace corvane::core::testing {
namespace {

LiveSessionRecord named(std::int32_t pid, const std::string &bridge,
                        std::optional<std::string> name) {
    auto record = liveRecord(pid, "s-" + bridge, bridge);
    record.name = std::move(name);
    record.isNameUserChosen = true;
    return record;
}

TEST_F(LauncherTest, ChosenRemoteControlNamesAreWrittenOnceTheyChange) {
    // The callback holds a reference to this list, so each new assignment decides what the next
    // survey sees.
    std::vector<LiveSessionRecord> records;
    claude->onLiveSessions([&] {
        return LiveSessionSurvey{records, LiveSessionSurvey::Coverage::complete()};
    });
    auto stored = [&](const std::string &bridge) {
        return store->remoteControlName(bridge, std::nullopt);
    };

    // The first sight of an entry only sets its baseline.
    records = {named(900001, "bridge-1", "First")};
    const auto first = launcher().survey();
    EXPECT_TRUE(first.entries.contains(RemoteControlEntry{std::nullopt, "bridge-1"}));
    EXPECT_FALSE(stored("bridge-1"));
    launcher().survey();
    EXPECT_FALSE(stored("bridge-1"));

    records = {named(900001, "bridge-1", "Second")};
    launcher().survey();
    EXPECT_EQ(stored("bridge-1"), "Second");

    // Unchanged afterwards: nothing is written again over what the store holds now.
    store->recordRemoteControlName("Set elsewhere", "bridge-1", std::nullopt, clock->now(), true);
    // The launcher compares with the name it saw in the last survey, not with the store. Comparing
    // with the store would write "Second" back over the newer value here.
    launcher().survey();
    EXPECT_EQ(stored("bridge-1"), "Set elsewhere");

    // A name where there was none counts as a change; a new entry again only sets its baseline.
    records = {named(900001, "bridge-1", "Second"), named(900002, "bridge-2", std::nullopt)};
    launcher().survey();
    records = {named(900001, "bridge-1", "Second"), named(900002, "bridge-2", "Named"),
               named(900003, "bridge-3", "New")};
    launcher().survey();
    // The survey before this one saw bridge-2 without a name, and that was its baseline, so
    // "Named" is a change. bridge-3 is seen for the first time and is not written although it has
    // a name.
    EXPECT_EQ(stored("bridge-2"), "Named");
    EXPECT_FALSE(stored("bridge-3"));
}

TEST_F(LauncherTest, TheCheckBeforeAResumeFindsAnOutsideProcessOfTheSession) {
    const auto sessionKey = key("abc");
    storeSession(sessionKey, std::nullopt, at(2026, 3, 1), "thread-1");
    // The first record shares the session's identifier, the second only its thread, and the third
    // neither, so two matches are expected, in the order of the records.
    claude->onLiveSessions([] {
        return LiveSessionSurvey{{liveRecord(900010, "abc"),
                                  liveRecord(900011, "other", "thread-1"),
                                  liveRecord(900012, "unrelated")},
                                 LiveSessionSurvey::Coverage::complete()};
    });
    const auto summary = launcher().session(sessionKey);
    ASSERT_TRUE(summary);
    const auto survey = launcher().externalSessions(*summary);
    ASSERT_EQ(survey.matches.size(), 2u);
    EXPECT_EQ(survey.matches[0].match, ExternalSession::Match::sameConversation);
    EXPECT_EQ(survey.matches[1].match, ExternalSession::Match::sameThread);
    EXPECT_EQ(survey.takenAt, clock->now());
    EXPECT_FALSE(survey.machineDidNotAnswer);

    // The guard never signals a process of this computer.
    EXPECT_FALSE(launcher().stopExternal(ProcessRef::local(getpid()), clock->now(), std::nullopt));
}

} // namespace
} // namespace corvane::core::testing
