// The runner's parts made alone, over a fake context in place of the session runner.
#include "Runner/FakeRunnerContext.h"

#include <gtest/gtest.h>

using namespace corvane;
using namespace corvane::ui;
using namespace corvane::ui::testing;

namespace {

// The other fields of the survey keep their defaults, so adoption is the only thing these cases
// exercise.
core::HostedSurvey adopting(std::vector<core::HostedSurvey::Adoption> adopted) {
    core::HostedSurvey survey;
    survey.adopted = std::move(adopted);
    return survey;
}

} // namespace

// The hosting part does not record runs itself but asks its context to, and asks for one survey
// after the last record, or for none if nothing was recorded.
TEST(RunnerPartsAlone, HostingRecordsWhatTheServerKeptThroughItsOwnerAndAsksOneSurvey) {
    struct Case {
        const char *name;
        std::vector<core::HostedSurvey::Adoption> adopted;
        // What the context was asked, in order; the whole list is compared, so an extra or
        // misplaced request fails too.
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
        // A live run, execution 5, present in each case; the last case offers execution 6 for the
        // same key.
        parts.table.insert({key("claude:live"), execution(5)}, key("claude:live"));
        parts.processes->hosted = {adopting(c.adopted)};
        parts.run(parts.hosting.adoptHostedSessions());
        EXPECT_EQ(parts.context.log.all(), c.asked);
        // Execution 5 must still be there: replacing it with the adopted one would lose sight of a
        // running process.
        EXPECT_EQ(parts.table.find(key("claude:live"))->id(), executionID(5));
    }
}

// A conversation another process on this computer holds.
ExternalSessionSurvey heldElsewhere() {
    ExternalSessionSurvey survey;
    // No machine in the instance means this computer, and a match on the same conversation held by
    // an agent is what stops a resume.
    survey.matches = {ExternalSession{{std::nullopt, ProviderID::claudeCode},
                                      ExternalSession::Match::sameConversation,
                                      liveRecord(42, 7),
                                      ExternalSession::Holder::agent}};
    survey.takenAt = at(2);
    return survey;
}

// Whether a resume ended in this one of its outcomes.
template <class Alternative> bool endedIn(const ResumeOutcome &outcome) {
    // Each instance of this template has the same plain signature, so the table below can hold it
    // as a function pointer naming the expected outcome.
    return std::holds_alternative<Alternative>(outcome.value);
}

// The run a resume ended with, launched or found running.
std::optional<SessionKey> runOf(const ResumeOutcome &outcome) {
    // Only these two outcomes carry the key of a run; the others give nothing.
    if (const auto *launched = std::get_if<ResumeOutcome::Launched>(&outcome.value))
        return launched->key;
    if (const auto *running = std::get_if<ResumeOutcome::AlreadyRunning>(&outcome.value))
        return running->key;
    return std::nullopt;
}

// The one resume, for the window and the phone, over the resuming part alone: each step it
// takes, where it stops, and what its owner is asked to do.
TEST(RunnerPartsAlone, AResumeRunsItsStepsOnceAndStopsWhereTheWayIsNotClear) {
    // What changes while the resume is under way. Both events happen after its first checks have
    // passed, so they show that it looks again before launching.
    enum class Meanwhile { nothing, aRunCame, theAskerWent };
    struct Case {
        const char *name;
        SummaryFields session;
        bool runsAlready;
        bool heldElsewhere;
        Meanwhile meanwhile;
        bool (*outcome)(const ResumeOutcome &);
        std::string resumed; // the key launched, if any
        std::vector<std::string> asked;
    };
    SummaryFields plain;
    SummaryFields deleted;
    deleted.availability = SessionAvailability::transcriptDeleted;
    SummaryFields segmented;
    segmented.conversation = "thread";
    // The cases follow the order of the steps: a live run ends it first, then a session that
    // cannot be resumed, then a holder elsewhere, and only a clear way leads to the survey and the
    // launch.
    const std::vector<Case> cases{
        {"its run lives: nothing is asked", plain, true, false, Meanwhile::nothing,
         endedIn<ResumeOutcome::AlreadyRunning>, "", {}},
        {"it cannot be resumed: nothing is asked", deleted, false, false, Meanwhile::nothing,
         endedIn<ResumeOutcome::Blocked>, "", {}},
        {"held elsewhere: the question, no launch", plain, false, true, Meanwhile::nothing,
         endedIn<ResumeOutcome::RunningElsewhere>, "", {}},
        {"clear: its newest segment is resumed and the ended run it held let go", segmented,
         false, false, Meanwhile::nothing, endedIn<ResumeOutcome::Launched>, "claude:bbbb",
         {"survey", "forget execution of claude:bbbb", "record claude:bbbb as Fix the build",
          "forget claude:aaaa"}},
        {"a run came for it during the check: nothing is launched beside it", plain, false,
         false, Meanwhile::aRunCame, endedIn<ResumeOutcome::AlreadyRunning>, "", {}},
        {"the window that asked went during the check: nothing is launched", plain, false, false,
         Meanwhile::theAskerWent, endedIn<ResumeOutcome::Failed>, "", {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        RunnerParts parts;
        // The agent must be installed and able to resume, or the clear case would not reach its
        // launch.
        parts.installations.setAvailability(
            {{ProviderInstance::local(ProviderID::claudeCode),
              ProviderAvailability::installed("/bin/claude", "2", ProviderCapabilities::resume())}});
        const SessionSummary session = summary(c.session);
        // An ended run the session held, or its live one.
        parts.table.insert({key("claude:aaaa"), execution(1, ExecutionHost::tmux("/s", "a"), 0,
                                                          c.runsAlready ? std::nullopt
                                                                        : std::optional(
                                                                              ExitStatus::exited(1)))},
                           key("claude:aaaa"));
        // Copies the case's session under a new key, so asked and newest segment differ only there
        // and the log shows which one was resumed.
        SummaryFields newer = c.session;
        newer.key = "claude:bbbb";
        parts.launcher->newest.emplace("claude:aaaa", summary(newer));
        // Queued in each case, also where no launch may happen, so that a missing launch is the
        // resume's decision and not an empty queue.
        parts.launcher->launches.push_back({execution(3), key("claude:bbbb")});
        if (c.heldElsewhere)
            parts.launcher->elsewhere.push_back(heldElsewhere());
        // Built after the run is put into the table, because the target is made from what the
        // lookup holds at that moment.
        const ActionTarget target = ActionTarget::of(session, &parts.lookup);
        bool wanted = true;
        RunResuming::Asker asker;
        // Reads the flag through a reference each time it is asked, so a change made during the
        // resume is seen.
        asker.wants = [&wanted] { return wanted; };
        // Called in the middle of the resume, which makes it the place to let a run appear or the
        // asker leave.
        asker.targeted = [&](const SessionSummary &) {
            if (c.meanwhile == Meanwhile::aRunCame)
                parts.table.insert({key("claude:aaaa"), execution(9)}, key("claude:aaaa"));
            if (c.meanwhile == Meanwhile::theAskerWent)
                wanted = false;
        };

        const auto outcome = parts.run(parts.resuming.resumeIfClear(target, std::nullopt, asker));

        EXPECT_TRUE(c.outcome(outcome)) << "ended in alternative " << outcome.value.index();
        const bool launched = !c.resumed.empty();
        EXPECT_EQ(parts.launcher->log.has("resume " + c.resumed + " claim"), launched);
        // No case resumes the old key: either nothing is launched or the newest segment,
        // claude:bbbb, is.
        EXPECT_EQ(parts.launcher->log.has("resume claude:aaaa claim"), false);
        if (launched) {
            EXPECT_EQ(runOf(outcome), key(c.resumed));
        }
        if (const auto *blocked = std::get_if<ResumeOutcome::Blocked>(&outcome.value)) {
            EXPECT_EQ(blocked->reason, "Transcript deleted · can't resume");
        }
        // Holds for the run that was live from the start and for execution 9, which came during
        // the check; both are under the key asked for.
        if (endedIn<ResumeOutcome::AlreadyRunning>(outcome)) {
            EXPECT_EQ(runOf(outcome), key("claude:aaaa"));
        }
        // A live run and a deleted transcript stop the resume before this check. Either key will
        // do, since the check may name the session asked for or its newest segment.
        EXPECT_EQ(parts.launcher->log.has("elsewhere claude:aaaa") ||
                      parts.launcher->log.has("elsewhere claude:bbbb"),
                  c.heldElsewhere || launched || c.meanwhile != Meanwhile::nothing)
            << "the check is asked";
        // Where the list is empty, nothing was surveyed, recorded or forgotten, so a resume that
        // stops leaves its owner untouched.
        EXPECT_EQ(parts.context.log.all(), c.asked);
    }
}
