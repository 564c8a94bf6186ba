// The runner's parts made alone, over a fake context in place of the session runner.
#include "Runner/FakeRunnerContext.h"

#include <gtest/gtest.h>

using namespace corvane;
using namespace corvane::ui;
using namespace corvane::ui::testing;

namespace {

core::HostedSurvey adopting(std::vector<core::HostedSurvey::Adoption> adopted) {
    core::HostedSurvey survey;
    survey.adopted = std::move(adopted);
    return survey;
}

} // namespace

TEST(RunnerPartsAlone, HostingRecordsWhatTheServerKeptThroughItsOwnerAndAsksOneSurvey) {
    struct Case {
        const char *name;
        std::vector<core::HostedSurvey::Adoption> adopted;
        std::vector<std::string> asked;
    };
    const std::vector<Case> cases{
        {"nothing kept asks no survey", {}, {}},
        {"two kept, one survey after both",
         {{execution(1), key("claude:aaaa")},
          {execution(2, ExecutionHost::tmux("/s", "b"), 0, std::nullopt, ProviderID::codex),
           key("codex:bbbb")}},
         {"record claude:aaaa as Claude Code session", "record codex:bbbb as Codex session",
          "survey"}},
        {"a session already live is left to its run",
         {{execution(6), key("claude:live")}, {execution(1), key("claude:aaaa")}},
         {"record claude:aaaa as Claude Code session", "survey"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        RunnerParts parts;
        parts.table.insert({key("claude:live"), execution(5)}, key("claude:live"));
        parts.processes->hosted = {adopting(c.adopted)};
        parts.run(parts.hosting.adoptHostedSessions());
        EXPECT_EQ(parts.context.log.all(), c.asked);
        EXPECT_EQ(parts.table.find(key("claude:live"))->id(), executionID(5));
    }
}

TEST(RunnerPartsAlone, ConsoleAsksItsOwnerWhetherTheSessionItWouldStartMayBeResumed) {
    RunnerParts parts;
    // Resuming the listed segment starts its newest one, which cannot be resumed now.
    parts.context.targets.emplace("claude:aaaa", summary("claude:bbbb"));
    parts.context.blocked.emplace("claude:bbbb", "Transcript deleted · can't resume");

    const auto outcome = parts.run(parts.console.resumeIfClear(summary("claude:aaaa")));

    const auto *blocked = std::get_if<ResumeOutcome::Blocked>(&outcome.value);
    ASSERT_TRUE(blocked);
    EXPECT_EQ(blocked->reason, "Transcript deleted · can't resume");
    EXPECT_TRUE(parts.launcher->log.all().empty()) << "neither asked elsewhere nor resumed";

    parts.context.blocked.clear();
    parts.launcher->launches.push_back({execution(3), key("claude:bbbb")});
    const auto resumed = parts.run(parts.console.resumeIfClear(summary("claude:aaaa")));
    EXPECT_TRUE(std::holds_alternative<ResumeOutcome::Launched>(resumed.value));
    EXPECT_TRUE(parts.launcher->log.has("resume claude:bbbb claim"));
    EXPECT_TRUE(parts.context.log.has("record claude:bbbb as Fix the build"));
}
