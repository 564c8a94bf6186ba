/*
 * These tests cover the values that hosting sessions on a remote computer is built from. A connect
 * report is turned into the usable tmux and into a listing of hosted sessions, a link names its
 * launch folders, and the watch's tables become a tick that a cast hands to subscribers. Each
 * conversion is checked on plain values, with no connection.
 */
#include "CorvaneCore/Remote/Hosting/HostingTick.h"
#include "CorvaneCore/Remote/Hosting/RemoteHostLink.h"
#include "CorvaneCore/Remote/Hosting/RemoteHostedListing.h"
#include "CorvaneCore/Remote/Scripts/RemoteConnectReport.h"
#include "model/Json.h"

#include <gtest/gtest.h>

namespace corvane::core {
namespace {

TEST(RemotePersonsTmux, TakesThePersonsTmuxOnlyWhenItCanBeUsed) {
    // An empty path leaves tmux out of the report's tools. For temporary, an absent value leaves
    // TMUX_TMPDIR unset, while "" sets it to nothing.
    struct Case {
        std::string path;
        std::optional<std::string> version;
        std::optional<std::string> temporary;
        std::optional<RemotePersonsTmux> expected;
    };
    // The oldest accepted version is 3.2a: plain 3.2 and 3.1c are turned down, and so is a missing
    // version. An empty TMUX_TMPDIR counts as unset, but one with an unacceptable character, as in
    // "/run/t!", rejects tmux as a whole instead of being ignored. A quote in the tool's path does
    // the same.
    const std::vector<Case> cases{
        {"/usr/bin/tmux", "tmux 3.2a", std::nullopt,
         RemotePersonsTmux{"/usr/bin/tmux", "3.2a", std::nullopt, std::nullopt}},
        {"/usr/bin/tmux", "tmux 3.3", "", RemotePersonsTmux{"/usr/bin/tmux", "3.3", {}, {}}},
        {"/usr/bin/tmux", "tmux 3.4", "/run/t",
         RemotePersonsTmux{"/usr/bin/tmux", "3.4", std::nullopt, "/run/t"}},
        {"/usr/bin/tmux", "tmux 3.2", std::nullopt, std::nullopt},
        {"/usr/bin/tmux", "tmux 3.1c", std::nullopt, std::nullopt},
        {"/usr/bin/tmux", std::nullopt, std::nullopt, std::nullopt},
        {"/usr/bin/tmux", "tmux 3.3", "/run/t!", std::nullopt},
        {"/opt/it's/tmux", "tmux 3.3", std::nullopt, std::nullopt},
        {"", "tmux 3.3", std::nullopt, std::nullopt},
    };
    for (const auto &example : cases) {
        RemoteConnectReport report;
        if (!example.path.empty())
            report.toolPaths["tmux"] = example.path;
        report.tmuxVersion = example.version;
        if (example.temporary)
            report.environment["TMUX_TMPDIR"] = *example.temporary;
        EXPECT_EQ(RemotePersonsTmux::from(report), example.expected)
            << example.path << " " << example.version.value_or("-");
    }
}

TEST(RemoteHostedListing, FollowsTheReportsHostedState) {
    using Kind = RemoteConnectReport::HostedState::Kind;
    RemoteConnectReport report;
    // The session stays in the report through all four states, so the empty lists expected below
    // show that from() goes by the state and not by what the report still holds.
    report.hosted = {RemoteHostedSession{"cv-x", 12, false, {}, {}, {}, {}}};
    report.hostedState = {Kind::listed, ""};
    EXPECT_EQ(RemoteHostedListing::from(report),
              (RemoteHostedListing{true, std::nullopt, report.hosted, false}));
    // No server is a successful answer with no sessions, so there are no words of failure.
    report.hostedState = {Kind::noServer, ""};
    EXPECT_EQ(RemoteHostedListing::from(report),
              (RemoteHostedListing{true, std::nullopt, {}, false}));
    // The state brings no text of its own here, so the listing supplies the words. The last field
    // is true for this state alone, which tells a missing tmux from a failure.
    report.hostedState = {Kind::noTmux, ""};
    EXPECT_EQ(RemoteHostedListing::from(report),
              (RemoteHostedListing{false, "tmux is not there", {}, true}));
    report.hostedState = {Kind::failed, "it broke"};
    EXPECT_EQ(RemoteHostedListing::from(report),
              (RemoteHostedListing{false, "it broke", {}, false}));
}

TEST(RemoteHostLink, NamesLaunchFoldersInLowerCase) {
    // The null and empty parts are enough because the folder name is made from the cache folder
    // and the id.
    RemoteHostLink link{MachineID::fromIdentity("m"),
                        {},
                        nullptr,
                        RemoteSystem::linux,
                        "/h",
                        "/h/.cache/corvane/0123456789ab",
                        {},
                        {},
                        std::nullopt,
                        nullptr,
                        std::nullopt,
                        {}};
    // The id is given in upper case and must come out in lower case: on a case-sensitive file
    // system the two spellings would be different folders.
    const auto id = ExecutionID(*Uuid::parse("0E8F3C7A-0000-4000-8000-00000000000A"));
    EXPECT_EQ(link.launchFolder(id),
              "/h/.cache/corvane/0123456789ab/launches/0e8f3c7a-0000-4000-8000-00000000000a");
    // All trailing slashes go, but the root keeps its one, since trimming it would leave an empty
    // path.
    EXPECT_EQ(RemoteHostLink::trimmedHome("/home/me//"), "/home/me");
    EXPECT_EQ(RemoteHostLink::trimmedHome("/"), "/");
}

// The watch's tables as the mirror has them.
struct Agent {
    std::int32_t pid = 0;
    std::optional<std::uint64_t> startTicks;
    std::optional<std::string> startedAtText;
};
struct Pane {
    std::string session;
    std::int32_t pid = 0;
    bool isDead = false;
    std::optional<std::int32_t> deadStatus;
    std::optional<std::string> deadSignal;
};
// fromTables accepts this local type, so it works by member names; renaming a member here or in
// Pane or Agent breaks the match.
struct Tables {
    std::map<std::string, std::vector<Pane>> panes;
    std::map<std::int32_t, Agent> agents;
    std::map<std::string, std::int32_t> pidFiles;
};

TEST(HostingTick, CarriesTheStartsOfPidFileProcessesAndOfEveryAgent) {
    Tables tables;
    tables.panes["cv-a"] = {Pane{"cv-a", 5, true, 3, std::nullopt}};
    tables.agents[10] = Agent{10, 777, std::nullopt};
    tables.agents[11] = Agent{11, std::nullopt, "Mon Jan  1 10:00:00 2026"};
    tables.agents[12] = Agent{12, std::nullopt, std::nullopt};
    // Process 12 has an agent without a known start, and 13 has no agent at all.
    tables.pidFiles = {{"a", 10}, {"b", 11}, {"c", 12}, {"d", 13}};
    const auto tick = HostingTick::fromTables(tables);
    const std::vector<HostedPane> panes{HostedPane{"cv-a", 5, true, 3, std::nullopt}};
    EXPECT_EQ(tick.panes.at("cv-a"), panes);
    // Both 12 and 13 are left out, because starts holds pid-file processes whose start is known.
    // Ticks are written as decimal text, so 777 becomes "777".
    EXPECT_EQ(tick.starts,
              (std::map<std::int32_t, std::string>{{10, "777"}, {11, "Mon Jan  1 10:00:00 2026"}}));
    // Here 12 is kept with an empty text, so an agent of unknown start still shows as present; 13
    // is absent because it is no agent.
    EXPECT_EQ(tick.agents, (std::map<std::int32_t, std::string>{
                               {10, "777"}, {11, "Mon Jan  1 10:00:00 2026"}, {12, ""}}));
}

TEST(HostingTickCast, KeepsOnlyTheNewestTicksForASubscriberThatFellBehind) {
    HostingTickCast cast;
    // The stream is taken before the sends and not read until they are done, which is what makes
    // the subscriber fall behind.
    auto stream = cast.stream();
    for (std::int32_t number = 0; number < 20; ++number) {
        HostingTick tick;
        tick.pidFiles["n"] = number;
        cast.send(tick);
    }
    // Of the 20 ticks, 0 to 3 were dropped and the newest 16 remain, still in the order they were
    // sent.
    for (std::int32_t number = 4; number < 20; ++number)
        EXPECT_EQ(stream.next()->pidFiles.at("n"), number);
}

} // namespace
} // namespace corvane::core
