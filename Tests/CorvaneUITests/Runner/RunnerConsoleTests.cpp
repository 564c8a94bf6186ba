/*
 * Checks what the runner's console does with a running session: sending it text, giving up a
 * launch, following the consoles found by a survey, and describing runs for the phone. The fixture
 * replaces processes, launcher and clock, so a test records runs or queues launches, starts a task
 * and then moves time by hand. Tasks that wait on the clock are detached and their result is read
 * after the advance. The last test goes through resuming and starting, whose outcomes name what
 * prevented a launch.
 */
#include "CorvaneUI/Runner/AgentInstallations.h"
#include "CorvaneUI/Runner/ConsoleRuns.h"
#include "CorvaneUI/Runner/RunLookup.h"
#include "CorvaneUI/Runner/RunResuming.h"
#include "CorvaneUI/Runner/RunSurvey.h"
#include "Runner/RunnerFixture.h"

#include <gtest/gtest.h>

namespace corvane::ui::testing {
namespace {

using Event = core::ExecutionEvent;

TEST(SessionRunnerConsole, SubmittedTextCannotEndItsPasteEarly) {
    Runner r;
    r.record("claude:aaaa", execution(1));
    // Holds the sequence that ends a bracketed paste, followed by a second line. Were it passed
    // on, the terminal would leave the paste there and take the rest as typed keys. Expected
    // instead is one paste in which the marker is gone and the final line feed has become a
    // carriage return.
    const std::string text = "fix it\x1b[201~\rrm -rf /\n";
    auto done = std::make_shared<std::optional<bool>>();
    // Detached, because submit is still waiting to press Enter when the paste is checked.
    detach(Runner::capture(r.runner->console().submit(text, key("claude:aaaa")), done), "submit");
    r.settle();
    const auto calls = r.processes->log.all();
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls[0], "paste fix it\rrm -rf /\r " + executionID(1).description())
        << "paste markers and controls removed, line ends as the terminal takes them";
    EXPECT_FALSE(done->has_value()) << "Enter waits a quarter second";
    r.advance(std::chrono::milliseconds(250));
    EXPECT_EQ(*done, std::optional(true));
    // Enter is a call of its own after the paste, so it cannot become part of the pasted text.
    EXPECT_TRUE(r.processes->log.has("press 1 " + executionID(1).description()));
}

TEST(SessionRunnerConsole, WithoutATmuxPaneTheTextGoesToTheRunsInputAsOneBracketedPaste) {
    Runner r;
    // Stays off for the whole test, so the tmux run further down meets the same failed paste.
    r.processes->pasteWorks = false;
    r.launcher->launches.push_back(r.launchOf(1, "claude:aaaa", ExecutionHost::inProcess()));
    // Resuming uses up the queued launch and leaves execution 1 with an input that can be read
    // back below.
    r.run(r.runner->resuming().resume(summary("claude:aaaa"), std::nullopt));
    auto done = std::make_shared<std::optional<bool>>();
    detach(
        Runner::capture(r.runner->console().submit("a\x1b[200~b\r\nc", key("claude:aaaa")), done),
        "submit");
    r.settle();
    r.advance(std::chrono::milliseconds(250));
    EXPECT_EQ(*done, std::optional(true));
    auto written = r.processes->ios.at(executionID(1))->written();
    ASSERT_EQ(written.size(), 2u);
    // The start marker inside the text is dropped, which joins a and b, and the pair \r\n becomes
    // a single \r. The markers around the result are the ones added by the console.
    EXPECT_EQ(written[0], "\x1b[200~ab\rc\x1b[201~");
    // Enter comes as a separate write after the closing marker. Inside the paste it would be text
    // and not a key press.
    EXPECT_EQ(written[1], "\r");

    r.record("claude:bbbb", execution(2, ExecutionHost::tmux("/s", "b")));
    EXPECT_FALSE(r.run(r.runner->console().submit("x", key("claude:bbbb"))))
        << "a tmux pane whose paste failed has no second way";
    // No run is recorded under this key, so there is nothing to write to and the answer is false.
    EXPECT_FALSE(r.run(r.runner->console().submit("x", key("claude:none"))));
}

TEST(SessionRunnerConsole, AnAbandonedLaunchIsHungUpAwaitedAndForgotten) {
    Runner r;
    r.runner->start();
    r.settle();
    r.record("claude:aaaa", execution(1));
    auto done = std::make_shared<bool>(false);
    detach(Runner::finish(r.runner->console().abandonLaunch(key("claude:aaaa")), done), "abandon");
    r.settle();
    EXPECT_TRUE(r.processes->log.has("hang up " + executionID(1).description()));
    // Set so that every run counts as held. The abandoned run has to leave the table even then.
    r.runner->isHeld = [](const SessionRunner::Running &) { return true; };
    r.post(Event::exited(execution(1).ended(ExitStatus::signalled(1))));
    // Abandoning sleeps between its checks, so the end just posted is noticed only once the clock
    // has moved.
    r.advance(std::chrono::milliseconds(20));
    EXPECT_TRUE(*done);
    EXPECT_FALSE(r.runner->lookup().running(key("claude:aaaa")));

    // One that does not end within 8 s stays.
    r.record("claude:bbbb", execution(2));
    auto waited = std::make_shared<bool>(false);
    detach(Runner::finish(r.runner->console().abandonLaunch(key("claude:bbbb")), waited),
           "abandon");
    // Steps 0 to 400 are 401 advances of 20 ms, or 8020 ms, which is just past the 8 s limit. The
    // loop stops early if the wait ends sooner.
    for (int step = 0; step <= 400 && !*waited; ++step)
        r.advance(std::chrono::milliseconds(20));
    EXPECT_TRUE(*waited);
    // Giving up the wait does not remove the run: its process has not ended, so the entry stays
    // live.
    EXPECT_TRUE(r.runner->lookup().isLive(key("claude:bbbb")));
}

TEST(SessionRunnerConsole, ConsolesFollowTheSurveyAndNotifyOnlyOnChange) {
    Runner r;
    r.processes->consoles = {{ProcessRef::local(77), executionID(7)}};
    core::LiveSurvey survey;
    // Two writings that differ in their second part but share the session id s1, so the console
    // still has one session.
    survey.own[executionID(7)] = {writingOf("s1"), writingOf("s1", "t")};
    survey.registerBridges[executionID(7)] = {"bridge-1"};
    r.launcher->liveSurvey = survey;
    int changes = 0;
    QObject::connect(&r.runner->console(), &ConsoleRuns::consolesChanged, [&] { ++changes; });
    r.run(r.runner->survey().refresh());
    // The second survey finds the same consoles, so it must not add a notification.
    r.run(r.runner->survey().refresh());
    EXPECT_EQ(changes, 1);
    auto state = r.runner->console().consoleState(executionID(7));
    ASSERT_TRUE(state);
    EXPECT_TRUE(state->hasBridge());
    EXPECT_EQ(state->sessionID()->rawValue, "s1") << "two members with one session id";
    // Now the writings name s1 and s2. With two different sessions there is no single id to give.
    state->writing.insert(writingOf("s2"));
    EXPECT_FALSE(state->sessionID());
    // A console that the next survey no longer finds loses its state, although the launcher still
    // reports writings for execution 7.
    r.processes->consoles.clear();
    r.run(r.runner->survey().refresh());
    EXPECT_FALSE(r.runner->console().consoleState(executionID(7)));
}

TEST(SessionRunnerConsole, RunsAreShapedForThePhone) {
    struct Case {
        const char *name;
        std::unordered_set<std::string> bridges;
        std::optional<std::string> rejoined;
        bool entryKnown;
        std::optional<std::string> name_, rejoining, entry;
    };
    // One bridge gives the entry, and with no bridge the rejoined name does. Bridge n beside
    // rejoined r means a new entry: n is the entry, the name Corvane 1 is given and nothing is
    // rejoining. Two bridges are ambiguous, so all three stay empty even though one of them is the
    // rejoined one.
    const Case cases[] = {
        {"two bridges", {"a", "b"}, "a", true, std::nullopt, std::nullopt, std::nullopt},
        {"only the rejoined bridge", {"r"}, "r", true, std::nullopt, "r", "r"},
        {"a new bridge beside the rejoined", {"n"}, "r", true, "Corvane 1", std::nullopt, "n"},
        {"no bridge yet, rejoining", {}, "r", true, std::nullopt, "r", "r"},
        // The same name in another Unicode form is the same entry.
        {"the rejoined bridge written decomposed",
         {"Cafe\u0301"},
         "Caf\u00e9",
         true,
         std::nullopt,
         "Caf\u00e9",
         "Cafe\u0301"},
        {"no bridge, no entry known",
         {},
         std::nullopt,
         false,
         std::nullopt,
         std::nullopt,
         std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Runner r;
        Execution e(executionID(1), ProviderID::claudeCode, "/w", at(3), ExecutionOrigin::corvane,
                    std::nullopt, std::nullopt, ExecutionHost::tmux("/s", "a"),
                    ExecutionRole::agent, "Corvane 1", c.rejoined, c.entryKnown);
        SessionRunner::Running run{key("claude:aaaa"), e};
        run.bridges = c.bridges;
        r.runner->record(run, key("claude:aaaa"));
        auto shaped = r.runner->console().session(key("claude:aaaa"));
        ASSERT_TRUE(shaped);
        // The name is expected only where a new bridge appeared. A session that rejoins its old
        // entry reports no name.
        EXPECT_EQ(shaped->remoteControlName, c.name_);
        EXPECT_EQ(shaped->rejoining, c.rejoining);
        // For the decomposed case the entry keeps the spelling of the bridge, while rejoining
        // keeps the spelling the execution was given.
        EXPECT_EQ(shaped->entry(), c.entry);
        // Depends on the bridges alone. A session still rejoining has an entry but is not
        // registered yet.
        EXPECT_EQ(shaped->isRegistered, !c.bridges.empty());
        EXPECT_TRUE(shaped->isCorvanes);
    }
    // Three live runs, of which one qualifies: the codex run has another provider, and the third
    // sits in a foreign tmux window.
    Runner r;
    r.record("claude:mine", execution(1));
    r.record("codex:other",
             execution(2, ExecutionHost::tmux("/s", "b"), 0, std::nullopt, ProviderID::codex));
    r.record("claude:view", execution(3, ExecutionHost::foreignTmux("w:@1.%1")));
    auto sessions = r.runner->console().runningClaudeSessions();
    ASSERT_EQ(sessions.size(), 1u);
    EXPECT_EQ(sessions[0].key.rawValue(), "claude:mine");
    EXPECT_FALSE(r.runner->console().runningSession(summary("claude:view")));
}

TEST(SessionRunnerConsole, ResumingForThePhoneSaysWhatStandsInTheWay) {
    Runner r;
    // With the provider installed and able to resume, a refusal below has to come from the session
    // itself.
    r.runner->installations().setAvailability(
        {{ProviderInstance::local(ProviderID::claudeCode),
          ProviderAvailability::installed("/bin/claude", "2", ProviderCapabilities::resume())}});
    r.record("claude:live", execution(1));
    auto running = r.run(r.runner->resuming().resumeIfClear(
        ActionTarget::of(summary("claude:live"), &r.runner->lookup()), std::nullopt));
    EXPECT_TRUE(std::holds_alternative<ResumeOutcome::AlreadyRunning>(running.value));
    // The running session answers the question at once, so the launcher must not be asked whether
    // it runs elsewhere.
    EXPECT_FALSE(r.launcher->log.has("elsewhere claude:live"));

    SummaryFields deleted;
    deleted.key = "claude:gone";
    deleted.availability = SessionAvailability::transcriptDeleted;
    auto blocked = r.run(r.runner->resuming().resumeIfClear(
        ActionTarget::of(summary(deleted), &r.runner->lookup()), std::nullopt));
    const auto *refused = std::get_if<ResumeOutcome::Blocked>(&blocked.value);
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->reason, "Transcript deleted · can't resume");

    // The held entry writes exactly one other listed conversation: that one is resumed, and the
    // older ended entry is forgotten.
    r.record("claude:old", execution(2, ExecutionHost::tmux("/s", "o"), 0, ExitStatus::exited(0)),
             {writingOf("next")});
    r.launcher->sessions = {{"claude:next", summary("claude:next")}};
    // The only launch queued in this test. Resuming next takes it, which leaves none for the new
    // session at the end.
    r.launcher->launches.push_back(r.launchOf(3, "claude:next"));
    auto launched = r.run(r.runner->resuming().resumeIfClear(
        ActionTarget::of(summary("claude:old"), &r.runner->lookup()), std::nullopt));
    const auto *resumed = std::get_if<ResumeOutcome::Launched>(&launched.value);
    ASSERT_TRUE(resumed);
    // The outcome carries the key that was really resumed, which is not the one the caller asked
    // for.
    EXPECT_EQ(resumed->key.rawValue(), "claude:next");
    EXPECT_FALSE(r.runner->lookup().running(key("claude:old")));

    // A new session that is already being started gives the phone's wording.
    auto start = r.run(r.runner->console().startReporting(
        "/w", ProviderInstance::local(ProviderID::claudeCode), {}));
    EXPECT_TRUE(std::holds_alternative<StartOutcome::Failed>(start.value))
        << "no launch was queued";
}

} // namespace
} // namespace corvane::ui::testing
