/*
 * Checks how the runner takes over sessions it did not launch in this run: those on the local tmux
 * server, and those reported by another machine. Each test loads surveys into the fake process
 * port or pushes events onto its remote queue, lets the work settle, and then reads the runner's
 * lookup, hosting and view parts. Retries are driven by the manual clock, so their timing is
 * checked to the millisecond. Tests that use the remote queue start the runner and settle first,
 * since the queue does not exist before then.
 */
#include "CorvaneUI/Runner/AgentInstallations.h"
#include "CorvaneUI/Runner/ConsoleRuns.h"
#include "CorvaneUI/Runner/RunHosting.h"
#include "CorvaneUI/Runner/RunViews.h"
#include "Runner/RunnerFixture.h"

#include "CorvaneUI/Runner/ElsewhereSessions.h"
#include "CorvaneUI/Runner/RunLookup.h"
#include "CorvaneUI/Runner/RunResuming.h"
#include "CorvaneUI/Runner/RunStopping.h"
#include <gtest/gtest.h>

namespace corvane::ui::testing {
namespace {

// A shortfall marks the survey as incomplete and gives the reason; without one it counts as fully
// read.
core::HostedSurvey surveyOf(std::vector<core::HostedSurvey::Adoption> adopted,
                            std::optional<std::string> shortfall = std::nullopt) {
    core::HostedSurvey survey;
    survey.adopted = std::move(adopted);
    survey.shortfall = std::move(shortfall);
    return survey;
}

TEST(SessionRunnerHosting, AdoptedSessionsAreRecordedWithTheirViewsAndALiveRunIsLeftAlone) {
    Runner r;
    // This run holds the key claude:live before the survey offers execution 6 under the same key.
    // The check for execution 5 further down shows that the existing run was not replaced.
    r.record("claude:live", execution(5));
    // Three cases in one survey: a session with a key, one without a key whose folder ends in a
    // slash, and one whose key is already running.
    auto survey = surveyOf({{execution(1), key("claude:aaaa")},
                            {execution(2, ExecutionHost::tmux("/s", "b"), 0, std::nullopt,
                                       ProviderID::codex, "/work/other/"),
                             std::nullopt},
                            {execution(6), key("claude:live")}});
    survey.unread = {executionID(3)};
    r.processes->hosted = {survey};
    auto taken = r.run(r.runner->hosting().adoptHostedSessions());
    EXPECT_EQ(taken, survey);
    EXPECT_TRUE(r.processes->log.has("adopt with consoles"));
    EXPECT_TRUE(r.runner->hosting().hasSurveyedHostedSessions());
    auto adopted = *r.runner->lookup().running(key("claude:aaaa"));
    EXPECT_EQ(adopted.displayName, "Claude Code session");
    EXPECT_TRUE(r.terminals->existingView(executionID(1)));
    // A session adopted without a key is filed under a launch key made from its execution id, and
    // its project folder loses the trailing slash.
    auto launchKey = SessionKey::launch(executionID(2));
    auto unnamed = *r.runner->lookup().running(launchKey);
    EXPECT_EQ(unnamed.displayName, "Codex session");
    EXPECT_EQ(unnamed.project->rawValue(), "/work/other");
    EXPECT_EQ(r.runner->lookup().running(key("claude:live"))->id(), executionID(5));
    EXPECT_TRUE(r.runner->stopping().mayStillRun(executionID(3))) << "found on the server";
    // A lower bound, because the test needs at least one survey of live processes and does not fix
    // how many.
    EXPECT_GE(r.launcher->surveys, 1);
}

// The waits between questions double: 2, 4 and then 8 seconds, until a survey comes back without a
// shortfall.
TEST(SessionRunnerHosting, AServerThatCannotBeReadIsAskedAgainOnTheRetrySchedule) {
    Runner r;
    int surveyed = 0;
    r.runner->hosting().onHostedSurveyed = [&] { ++surveyed; };
    // One survey for each question: the first call and three retries. Just the last is complete.
    r.processes->hosted = {surveyOf({}, "list-panes did not answer"), surveyOf({}, "still nothing"),
                           surveyOf({}, "still nothing"),
                           surveyOf({{execution(1), key("claude:aaaa")}})};
    r.run(r.runner->hosting().adoptHostedSessions());
    EXPECT_EQ(r.runner->hosting().hostedShortfall(), "list-panes did not answer");
    EXPECT_FALSE(r.runner->hosting().hasSurveyedHostedSessions());
    auto asks = [&] {
        auto calls = r.processes->log.all();
        // Counts exact matches, so the first question, logged as "adopt with consoles", is left
        // out and the number is that of the retries.
        return std::count(calls.begin(), calls.end(), "adopt");
    };
    // One millisecond short of the two-second wait, so that the next step pins the moment of the
    // first retry.
    r.advance(std::chrono::milliseconds(1999));
    EXPECT_EQ(asks(), 0);
    r.advance(std::chrono::milliseconds(1));
    EXPECT_EQ(asks(), 1);
    EXPECT_EQ(r.runner->hosting().hostedShortfall(), "still nothing");
    r.advance(std::chrono::seconds(4));
    EXPECT_EQ(asks(), 2);
    EXPECT_FALSE(r.runner->lookup().running(key("claude:aaaa")))
        << "a short survey is dropped whole";
    r.advance(std::chrono::seconds(8));
    EXPECT_EQ(asks(), 3);
    EXPECT_TRUE(r.runner->lookup().running(key("claude:aaaa")));
    EXPECT_FALSE(r.runner->hosting().hostedShortfall());
    EXPECT_TRUE(r.runner->hosting().hasSurveyedHostedSessions());
    // The callback fired once, for the complete survey and not for the three short ones.
    EXPECT_EQ(surveyed, 1);
    // Far beyond another doubling to 16 seconds. The fake would repeat its last survey, so a
    // further question would be answered and counted.
    r.advance(std::chrono::seconds(60));
    EXPECT_EQ(asks(), 3) << "read: no more asking";
}

TEST(SessionRunnerHosting, WithoutTmuxNothingIsAskedAgain) {
    Runner r;
    r.processes->tmux = false;
    r.processes->hosted = {surveyOf({}, "no server")};
    r.run(r.runner->hosting().adoptHostedSessions());
    EXPECT_FALSE(r.runner->hosting().hostedShortfall());
    EXPECT_FALSE(r.runner->hosting().hasSurveyedHostedSessions());
    // Past the two seconds after which a first retry would come. Comparing the whole log also
    // shows that no other logged call was made.
    r.advance(std::chrono::seconds(5));
    EXPECT_EQ(r.processes->log.all(), std::vector<std::string>{"adopt with consoles"});
}

TEST(SessionRunnerHosting, AComputersSessionsAreAdoptedWithTheirAttachCommands) {
    Runner r;
    r.runner->start();
    r.settle();
    const MachineID machine = studio();
    const std::string k = "claude:aaaa@" + machine.rawValue();
    // The conversation is not part of the adoption: the runner gets "thread-3" by asking the
    // launcher for this key.
    r.launcher->threads = {{k, "thread-3"}};
    r.launcher->availabilities.emplace("claude@" + machine.rawValue(),
                                       ProviderAvailability::installed("/bin/claude", "2", {}));
    std::vector<MachineID> answered;
    r.runner->hosting().onMachineAnswered = [&](const MachineID &m) { answered.push_back(m); };

    // Answering and listing are separate states: after this event the machine has answered, but
    // its sessions are not yet listed.
    r.processes->remoteQueue->push(RemoteHostingEvent::answered(machine, false));
    r.settle();
    EXPECT_TRUE(r.runner->hosting().hasAnswered(machine));
    EXPECT_FALSE(r.runner->hosting().hasListed(machine));

    r.processes->remoteQueue->push(RemoteHostingEvent::adopted(
        machine,
        surveyOf({{execution(1, ExecutionHost::remoteTmux(machine, "/s", "a")), key(k)}})));
    r.settle();
    auto run = *r.runner->lookup().running(key(k));
    EXPECT_EQ(run.conversationID, "thread-3");
    EXPECT_EQ(r.runner->views().attachCommand(key(k)),
              "ssh studio tmux attach -t cv-" + executionID(1).description());
    EXPECT_TRUE(r.runner->hosting().hasListed(machine)) << "its sessions are held in tmux there";
    EXPECT_EQ(answered.size(), 2u);
    EXPECT_TRUE(r.runner->installations()
                    .availability()
                    .at({machine, ProviderID::claudeCode})
                    .isInstalled());

    // A machine's shortfall is kept under that machine, apart from the hostedShortfall of the
    // local server.
    r.processes->remoteQueue->push(RemoteHostingEvent::adopted(machine, surveyOf({}, "partial")));
    r.settle();
    EXPECT_EQ(r.runner->hosting().hostingShortfalls().at(machine), "partial");
}

TEST(SessionRunnerHosting, TheFolderOfASessionOnAComputer) {
    Runner r;
    const std::string k = "claude:aaaa@" + studio().rawValue();
    SummaryFields f;
    f.key = k;
    // With no home folder known and the machine not connected, the target keeps the key of the
    // summary it came from.
    EXPECT_EQ(r.run(r.runner->resuming().resumeTarget(summary(f))).key().rawValue(), k);
    r.machines->homeFolder = "/home/ada";
    r.machines->connected.insert(studio().rawValue());
    // The fake returns this execution whatever pane is opened. Its default has a local host, so
    // the check on the host kind below needs a remote one.
    r.processes->viewExecution =
        execution(1, ExecutionHost::remoteForeignTmux(studio(), "w:@1.%1"));
    r.run(r.runner->elsewhere().openHere(summary(f), "w:@1.%1", ProcessRef::remote(studio(), 4),
                                         std::nullopt));
    EXPECT_TRUE(r.processes->log.has("open remote view w:@1.%1 4@" + studio().rawValue()));
    EXPECT_EQ(r.runner->lookup().running(key(k))->execution.host().kind(),
              ExecutionHost::Kind::remoteForeignTmux)
        << "the run shows the remote pane, not a session of its own";
}

TEST(SessionRunnerHosting, KeptSessionsAreNamedAsTheSessionListNamesThem) {
    Runner r;
    r.runner->start();
    r.settle();
    const std::string on = "@" + studio().rawValue();
    // Pairs the summary with the same key text it was built from, because the launcher's fake
    // looks sessions up by that text.
    auto listed = [](const std::string &k, const std::string &title) {
        SummaryFields f;
        f.key = k;
        f.name = title;
        return std::pair(k, summary(f));
    };
    r.launcher->sessions = {listed("claude:aaaa" + on, "Fix the build"),
                            listed("claude:bbbb" + on, "Write the release notes"),
                            listed("claude:here", "Tidy the tests")};
    // Renamed before the index listed them: the name is kept under the key they run as.
    const std::string renamedHere = SessionKey::launch(executionID(5)).rawValue();
    r.launcher->userNames = {{"claude:dddd" + on, "Renamed there"},
                             {renamedHere, "Harbor fixes"}};
    const auto there = ExecutionHost::remoteTmux(studio(), "/s", "a");

    r.processes->remoteQueue->push(RemoteHostingEvent::adopted(
        studio(), surveyOf({{execution(1, there), key("claude:aaaa" + on)},
                            {execution(2, there), key("claude:bbbb" + on)},
                            {execution(3, there), key("claude:cccc" + on)},
                            {execution(6, there), key("claude:dddd" + on)}})));
    r.settle();
    // The local survey is set after the remote sessions have settled, so both ways of adopting are
    // checked in one runner.
    r.processes->hosted = {surveyOf({{execution(4), key("claude:here")},
                                     {execution(5, ExecutionHost::tmux("/s", "b"), 0, std::nullopt,
                                                ProviderID::codex),
                                      std::nullopt}})};
    r.run(r.runner->hosting().adoptHostedSessions());

    // Covers three sources of a name: the title in the session list, a name given by the user, and
    // the agent's default when neither is found.
    const std::vector<std::pair<std::string, std::string>> named{
        {"claude:aaaa" + on, "Fix the build"},
        {"claude:bbbb" + on, "Write the release notes"},
        {"claude:cccc" + on, "Claude Code session"}, // not listed: named by its agent
        {"claude:dddd" + on, "Renamed there"},
        {"claude:here", "Tidy the tests"},
        {renamedHere, "Harbor fixes"},
    };
    for (const auto &[k, name] : named) {
        // ASSERT ends the test here if the run is missing; the next line dereferences the lookup's
        // result and needs a value.
        ASSERT_TRUE(r.runner->lookup().running(key(k))) << k;
        EXPECT_EQ(r.runner->lookup().running(key(k))->displayName, name) << k;
    }
}

} // namespace
} // namespace corvane::ui::testing
