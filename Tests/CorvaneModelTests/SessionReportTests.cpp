/*
 * Checks when two session reports say the same thing, how session states and attention reasons
 * compare, and how a reported activity is classed and ranked. One full sample report serves as the
 * baseline, and cases alter copies of it one part at a time. The activity cases rest on the
 * pairing of a state with an optional attention reason, where the reason weighs more than the
 * state.
 */
#include "ModelTestValues.h"
#include "model/ReportedActivity.h"
#include "model/SessionReport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>

using namespace corvane;
using namespace std::chrono_literals;

namespace {

using corvane::modeltest::now;

// Tokens are left absent while cost, context, limits and duration are filled in, so the cases
// below can both add a part and take one away.
SessionReport claudeReport() {
    return SessionReport(
        ProviderID::claudeCode, 1.25, std::nullopt, 37,
        {PlanUsage::Limit(PlanUsage::Window::session(), 12, now + 1h, std::nullopt)}, 64.5, now);
}

using corvane::modeltest::activity;

} // namespace

TEST(TokenTotalsTest, TotalDoesNotCountItsPartsTwice) {
    // Cached input is already part of the input, and reasoning part of the output, so the total is
    // 100 + 20 = 120 and not 215.
    TokenTotals totals{.input = 100, .cachedInput = 80, .output = 20, .reasoning = 15};
    EXPECT_EQ(totals.total(), 120);
}

TEST(SessionReportTest, SaysTheSameIgnoresOnlyTheTime) {
    SessionReport report = claudeReport();
    // With no other report to compare against, the answer is no.
    EXPECT_FALSE(report.saysTheSame(std::nullopt));

    SessionReport later = report;
    later.observedAt = now + 1min;
    EXPECT_TRUE(report.saysTheSame(later));
    // Equality and the hash do include the time, so neither can be used to spot a report that
    // merely repeats the last one.
    EXPECT_NE(report, later);
    EXPECT_NE(std::hash<SessionReport>{}(report), std::hash<SessionReport>{}(later));

    struct Case {
        const char *what;
        // A plain function pointer is enough because the lambdas below capture nothing; one with a
        // capture would not convert.
        void (*change)(SessionReport &);
    };
    // Token totals of zero differ from absent ones, and limits are compared by content, so 13
    // percent in place of 12 is enough to count as a change.
    for (const auto &[what, change] : {
             Case{"provider", [](SessionReport &r) { r.provider = ProviderID::codex; }},
             Case{"cost", [](SessionReport &r) { r.costUSD = 1.5; }},
             Case{"cost gone", [](SessionReport &r) { r.costUSD.reset(); }},
             Case{"tokens", [](SessionReport &r) { r.tokens = TokenTotals{}; }},
             Case{"context", [](SessionReport &r) { r.contextUsedPercent = 38; }},
             Case{"limits", [](SessionReport &r) { r.limits.clear(); }},
             Case{"limit figure", [](SessionReport &r) { r.limits[0].usedPercent = 13; }},
             Case{"api duration", [](SessionReport &r) { r.apiDuration = 65; }},
             Case{"evidence", [](SessionReport &r) { r.planEvidence = PlanEvidence::noPlan(now); }},
         }) {
        // A fresh copy for each case keeps the changes from adding up.
        SessionReport changed = report;
        change(changed);
        EXPECT_FALSE(report.saysTheSame(changed)) << what;
        // Asked from both sides because a part may be present in only one report, such as the cost
        // that was reset.
        EXPECT_FALSE(changed.saysTheSame(report)) << what;
    }
}

TEST(SessionReportTest, PlanEvidenceComparesCaseAndDate) {
    SessionReport a = claudeReport();
    SessionReport b = claudeReport();
    // The date within the evidence counts, unlike the report's own time, so one second makes a
    // difference. Next the dates agree but the kinds differ, and only when both agree do the
    // reports say the same.
    a.planEvidence = PlanEvidence::noPlan(now);
    b.planEvidence = PlanEvidence::noPlan(now + 1s);
    EXPECT_FALSE(a.saysTheSame(b));
    b.planEvidence = PlanEvidence::limits(now);
    EXPECT_FALSE(a.saysTheSame(b));
    b.planEvidence = PlanEvidence::noPlan(now);
    EXPECT_TRUE(a.saysTheSame(b));
    EXPECT_EQ(PlanEvidence::limits(now + 1s).date(), now + 1s);
}

TEST(SessionReportTest, NotANumberNeverSaysTheSame) {
    SessionReport report = claudeReport();
    // NaN is unequal even to itself, so a report holding one does not match itself. A shortcut
    // that returned true for the same object would break this.
    report.costUSD = std::nan("");
    EXPECT_FALSE(report.saysTheSame(report));
}

TEST(SessionStateTest, EqualityCoversTheExitStatus) {
    EXPECT_EQ(SessionState::exited(std::nullopt), SessionState::exited(std::nullopt));
    // A missing exit status is not the same as an exit with code 0.
    EXPECT_NE(SessionState::exited(std::nullopt), SessionState::exited(ExitStatus::exited(0)));
    EXPECT_NE(SessionState::exited(ExitStatus::exited(0)),
              SessionState::exited(ExitStatus::exited(1)));
    // Exit code 9 and signal 9 share their number, so the way the process ended must be compared
    // as well.
    EXPECT_NE(SessionState::exited(ExitStatus::exited(9)),
              SessionState::exited(ExitStatus::signalled(9)));
    EXPECT_EQ(std::hash<SessionState>{}(SessionState::exited(ExitStatus::signalled(9))),
              std::hash<SessionState>{}(SessionState::exited(ExitStatus::signalled(9))));
    EXPECT_NE(AttentionReason::exitedUnexpectedly(ExitStatus::exited(1)),
              AttentionReason::exitedUnexpectedly(ExitStatus::unknown()));
}

TEST(AttentionReasonTest, Summaries) {
    EXPECT_EQ(AttentionReason::permissionRequested().summary(), "Needs permission");
    EXPECT_EQ(AttentionReason::waitingForInput().summary(), "Needs an answer");
    // The summary leaves out the signal number.
    EXPECT_EQ(AttentionReason::exitedUnexpectedly(ExitStatus::signalled(11)).summary(),
              "Exited unexpectedly");
}

TEST(ReportedActivityTest, BlockedWaitingAndFinishedTurn) {
    struct Case {
        ReportedActivity activity;
        bool blocked, waitingForPerson, finishedTurn;
    };
    // In these cases an attention reason is what makes an activity blocked. The state
    // waitingForInput without a reason is a finished turn, which waits for the person but blocks
    // nothing; with a reason it is blocked and no longer counts as finished. The state
    // waitingForPermission without a reason counts as none of the three.
    for (const auto &[subject, blocked, waitingForPerson, finishedTurn] : {
             Case{activity(SessionState::waitingForInput()), false, true, true},
             Case{activity(SessionState::running(), AttentionReason::permissionRequested()), true,
                  true, false},
             Case{activity(SessionState::waitingForInput(), AttentionReason::waitingForInput()),
                  true, true, false},
             Case{activity(SessionState::waitingForPermission()), false, false, false},
             Case{activity(SessionState::idle()), false, false, false},
         }) {
        EXPECT_EQ(subject.isBlocked(), blocked);
        EXPECT_EQ(subject.isWaitingForPerson(), waitingForPerson);
        EXPECT_EQ(subject.isFinishedTurn(), finishedTurn);
    }
}

TEST(ReportedActivityTest, LouderPrefersAttentionThenRunning) {
    auto idle = activity(SessionState::idle());
    auto running = activity(SessionState::running());
    auto finished = activity(SessionState::waitingForInput());
    auto idleAsking = activity(SessionState::idle(), AttentionReason::permissionRequested());
    auto runningAsking = activity(SessionState::running(), AttentionReason::waitingForInput());
    auto otherRunning = activity(SessionState::running(), std::nullopt);

    // Running beats idle whichever comes first, so the rank decides here and not the position.
    EXPECT_EQ(ReportedActivity::louder(idle, running), running);
    EXPECT_EQ(ReportedActivity::louder(running, idle), running);
    // An attention reason outranks the state: the idle activity that asks wins over the finished
    // one.
    EXPECT_EQ(ReportedActivity::louder(finished, idleAsking), idleAsking);
    // Both ask, so they tie, and the first argument is returned whichever state it has. The next
    // line swaps them to show it.
    EXPECT_EQ(ReportedActivity::louder(runningAsking, idleAsking), runningAsking);
    EXPECT_EQ(ReportedActivity::louder(idleAsking, runningAsking), idleAsking);
    // Idle and finished rank alike when neither asks for attention, so the first argument stays.
    EXPECT_EQ(ReportedActivity::louder(idle, finished), idle);
    EXPECT_EQ(ReportedActivity::louder(running, otherRunning), running);
}
