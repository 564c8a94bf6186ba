/*
 * Drives the session runner through its live survey and checks what the runner then remembers
 * about its runs. Most tests record runs, load the fixture's launcher with canned answers, run
 * survey().refresh() to its end, and read the outcome back through lookup(), reports() or
 * blockedCount(). State builds up from one refresh to the next inside a test, so the order of the
 * surveys is part of what is tested. A few tests skip the launcher and hand activities or session
 * summaries straight to the survey object, or overlap two refreshes on purpose.
 */
#include "Runner/RunnerFixture.h"

#include "CorvaneUI/Kit/Tracking.h"
#include "CorvaneUI/Runner/AgentInstallations.h"
#include "CorvaneUI/Runner/RunLookup.h"
#include "CorvaneUI/Runner/RunReports.h"
#include "CorvaneUI/Runner/RunStopping.h"
#include "CorvaneUI/Runner/RunSurvey.h"

#include <QSignalSpy>
#include <QThread>

#include <atomic>
#include <gtest/gtest.h>

namespace corvane::ui::testing {
namespace {

// Left out, the attention reason is empty; that is the only difference between the plain waiting
// report and the permission one in the first test.
ReportedActivity activity(SessionState state, std::optional<AttentionReason> attention = {}) {
    return {state, attention};
}

// Just the cost and the observation time vary. Two reports with equal cost therefore differ in
// nothing but their time, which the test on first observations relies on.
SessionReport report(double cost, double observedAt) {
    return SessionReport(ProviderID::claudeCode, cost, std::nullopt, std::nullopt, {}, std::nullopt,
                         at(observedAt));
}

struct Surveyed : Runner {
    // Replaces the launcher's whole survey, so nothing from an earlier call carries over. With
    // nullopt the refresh still runs, but its activity map has no entry for the run: silence, as
    // opposed to a report of some state.
    void surveyWith(const ExecutionID &id, std::optional<ReportedActivity> reported) {
        core::LiveSurvey survey;
        if (reported)
            survey.activity.insert_or_assign(id, *reported);
        launcher->liveSurvey = survey;
        run(runner->survey().refresh());
    }
};

// The mark comes from a change between surveys, not from one state. Running followed by waiting
// sets it, while a run first seen waiting has no turn known to have finished, so {waiting} alone
// leaves it unset. Each case gets a fresh runner because activity and marks outlive a single
// survey.
TEST(SessionRunnerSurvey, AFinishedTurnIsUnreadUnlessTheSessionIsInFront) {
    struct Case {
        const char *name;
        std::vector<std::optional<ReportedActivity>> reports;
        bool inFront;
        bool unread;
    };
    const auto running = activity(SessionState::running());
    const auto waiting = activity(SessionState::waitingForInput());
    const auto permission =
        activity(SessionState::waitingForInput(), AttentionReason::permissionRequested());
    const Case cases[] = {
        {"running then waiting", {running, waiting}, false, true},
        {"waiting again changes nothing", {running, waiting, waiting}, false, true},
        {"in front", {running, waiting}, true, false},
        {"first seen waiting", {waiting}, false, false},
        {"a permission request clears the mark", {running, waiting, permission}, false, false},
        {"no report keeps the mark", {running, waiting, std::nullopt}, false, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Surveyed r;
        r.record("claude:aaaa", execution(1));
        // Set before the first survey, since whether the session is in front matters when the turn
        // is seen to finish.
        r.runner->reports().isInFront = [&](const SessionRunner::Running &) { return c.inFront; };
        for (const auto &reported : c.reports)
            r.surveyWith(executionID(1), reported);
        EXPECT_EQ(r.runner->reports().hasUnreadTurn(summary("claude:aaaa")), c.unread);
        // Runs for the unmarked cases too, so marking a session read must be harmless when there
        // is nothing to clear.
        r.runner->reports().markRead(summary("claude:aaaa"));
        EXPECT_FALSE(r.runner->reports().hasUnreadTurn(summary("claude:aaaa")));
    }
}

// Each run's activity has a change signal of its own: what shows one session hears of that
// session's reports only, and no activity change tells every reader of the run table.
TEST(SessionRunnerSurvey, AnActivityChangeTellsOnlyWhatShowsThatRun) {
    Surveyed r;
    r.record("claude:aaaa", execution(1));
    r.record("claude:bbbb", execution(2));
    int aTold = 0, bTold = 0, countTold = 0;
    // The first lambda does the read that is being tracked and drops its value; the second counts
    // changes to what was read. The key is copied into the reader, but the counter is held by
    // reference and must outlive the tracking.
    auto watch = [&r](const std::string &key, int &told) {
        Tracking::run([&r, key] { r.runner->lookup().activity(summary(key)); },
                      [&told] { ++told; });
    };
    watch("claude:aaaa", aTold);
    watch("claude:bbbb", bTold);
    Tracking::run([&r] { r.runner->survey().blockedCount(); }, [&countTold] { ++countTold; });
    // Created after both runs are recorded, so table changes made by recording them cannot enter
    // the count of zero expected below.
    QSignalSpy table(&r.runner->lookup().table(), &RunTable::changed);

    // Files the activity directly, without a refresh, so that the notifications counted can come
    // from this one change alone.
    r.runner->survey().fileActivities({{executionID(2), activity(SessionState::waitingForInput())}},
                                      {});
    // Callbacks may be queued rather than called at once; without draining the loop first, the
    // zero counts could pass merely because nothing had been delivered yet.
    EventLoop::drain();
    EXPECT_EQ(aTold, 0) << "another run's report";
    EXPECT_EQ(bTold, 1);
    EXPECT_EQ(countTold, 1) << "counts over every run hear of each run's change";
    EXPECT_EQ(table.count(), 0) << "the run table itself did not change";
    EXPECT_EQ(r.runner->lookup().activity(summary("claude:bbbb")),
              activity(SessionState::waitingForInput()));
    ASSERT_TRUE(r.runner->lookup().running(key("claude:bbbb")));
    EXPECT_EQ(r.runner->lookup().running(key("claude:bbbb"))->activity,
              activity(SessionState::waitingForInput()));

    // The same report again tells nobody.
    watch("claude:bbbb", bTold);
    // A new reader was registered just above, so a count that stays at 1 means the equal report
    // raised no signal, not that nobody was listening.
    r.runner->survey().fileActivities({{executionID(2), activity(SessionState::waitingForInput())}},
                                      {});
    EventLoop::drain();
    EXPECT_EQ(bTold, 1);
}

TEST(SessionRunnerSurvey, BlockedRunsAreCountedOnlyWhereTheirComputerAnswers) {
    Surveyed r;
    const std::string machine = studio().rawValue();
    r.record("claude:here", execution(1));
    r.record("claude:there@" + machine,
             execution(2, ExecutionHost::remoteTmux(studio(), "/s", "t")));
    // Both runs report the same blocked state, which leaves the host as the only reason for them
    // to be counted differently.
    core::LiveSurvey survey;
    survey.activity.insert_or_assign(
        executionID(1),
        activity(SessionState::waitingForPermission(), AttentionReason::permissionRequested()));
    survey.activity.insert_or_assign(
        executionID(2),
        activity(SessionState::waitingForPermission(), AttentionReason::permissionRequested()));
    r.launcher->liveSurvey = survey;
    r.run(r.runner->survey().refresh());
    EXPECT_EQ(r.runner->survey().blockedCount(), 1);
    // No survey runs between the two counts: connecting the machine alone takes the result from 1
    // to 2. The count thus depends on the connections at the time of asking as well as on the
    // filed activities.
    r.machines->connected.insert(machine);
    EXPECT_EQ(r.runner->survey().blockedCount(), 2);
    EXPECT_TRUE(r.runner->survey().hasSessionWaitingForPerson());

    // An unanswered instance keeps its run's earlier activity and is not counted.
    core::LiveSurvey silent;
    // Only the remote instance is listed as unanswered. The local run is missing from the
    // activities without that excuse, so its silence counts as an answer and clears its activity.
    // The remote run keeps its old activity, yet the count drops to 0 although its machine is
    // still connected.
    silent.unanswered = {{studio(), ProviderID::claudeCode}};
    r.launcher->liveSurvey = silent;
    r.run(r.runner->survey().refresh());
    EXPECT_TRUE(r.runner->lookup().running(key("claude:there@" + machine))->activity);
    EXPECT_FALSE(r.runner->lookup().running(key("claude:here"))->activity);
    EXPECT_EQ(r.runner->survey().blockedCount(), 0);
}

// Two refreshes overlap: the older is held inside the launcher until the younger has finished,
// then let go. The younger result must survive, both in the run's writing set and in the number of
// plan usage observations.
TEST(SessionRunnerSurvey, AnOlderSurveyThatFinishesLaterIsDropped) {
    Surveyed r;
    r.record("claude:aaaa", execution(1));
    auto plan = std::make_shared<RecordingPlanUsage>();
    r.runner->reports().setPlanUsage(plan);
    std::mutex gate;
    // Locked and unlocked by the test's own thread, as a std::mutex requires. The hook must
    // therefore run on another thread, because locking it again on this one would be undefined
    // behaviour.
    gate.lock();
    std::atomic<bool> firstCall = true;
    r.launcher->surveyHook = [&] {
        core::LiveSurvey survey;
        // exchange returns the previous value, so exactly one caller sees true even if two threads
        // enter the hook together.
        if (firstCall.exchange(false)) {
            std::lock_guard wait(gate); // the first survey answers only once the second is in
            survey.own[executionID(1)] = {writingOf("old")};
        } else {
            survey.own[executionID(1)] = {writingOf("new")};
        }
        return survey;
    };
    auto waitUntil = [](const std::function<bool()> &done) {
        // The bound turns a refresh that never finishes into a failed assertion instead of a hang.
        // Draining on each turn lets work that needs this thread's event loop go on while the test
        // waits.
        for (int turn = 0; turn < 1000000 && !done(); ++turn) {
            EventLoop::drain();
            QThread::yieldCurrentThread();
        }
        return done();
    };
    auto first = std::make_shared<bool>(false);
    detach(Runner::finish(r.runner->survey().refresh(), first), "first");
    // The older refresh has to reach the launcher before the younger starts, or the two could
    // receive each other's answers. The counter is read under the launcher's lock because surveys
    // run on other threads.
    ASSERT_TRUE(waitUntil([&] {
        std::lock_guard guard(r.launcher->lock);
        return r.launcher->surveys == 1;
    }));
    auto second = std::make_shared<bool>(false);
    detach(Runner::finish(r.runner->survey().refresh(), second), "second");
    ASSERT_TRUE(waitUntil([&] { return *second; }));
    EXPECT_EQ(plan->observed.size(), 1u);
    gate.unlock();
    // Lets the released survey run to its end; without this the checks below could pass while the
    // old result was still on its way.
    r.settle();
    const auto run = *r.runner->lookup().running(key("claude:aaaa"));
    const auto &writing = run.writing;
    ASSERT_EQ(writing.size(), 1u);
    EXPECT_EQ(writing.begin()->sessionID->rawValue, "new");
    EXPECT_EQ(plan->observed.size(), 1u) << "the dropped survey refreshes no reports";
}

TEST(SessionRunnerSurvey, ReportsKeepTheirFirstObservationAndGoWithTheirRun) {
    Surveyed r;
    // The run starts with a session in its writing set. The survey has no own entry for it, so the
    // set is emptied before the report request is built.
    r.record("claude:aaaa", execution(1), {writingOf("bbbb")});
    r.launcher->reportAnswers = {{executionID(1), report(1.5, 10)}};
    r.run(r.runner->survey().refresh());
    ASSERT_EQ(r.launcher->reportRequests.size(), 1u);
    const auto &request = r.launcher->reportRequests[0].at(0);
    ASSERT_EQ(request.sessions.size(), 1u) << "the survey cleared the writing set";
    // The same cost at a later time is not a new observation: 1.5 at 10 followed by 1.5 at 20
    // stays at 10. Once the cost becomes 2.0, the time moves to 30.
    r.launcher->reportAnswers = {{executionID(1), report(1.5, 20)}};
    r.run(r.runner->survey().refresh());
    EXPECT_EQ(r.runner->reports().byExecution().at(executionID(1)).observedAt, at(10));
    r.launcher->reportAnswers = {{executionID(1), report(2.0, 30)}};
    r.run(r.runner->survey().refresh());
    EXPECT_EQ(r.runner->reports().byExecution().at(executionID(1)).observedAt, at(30));

    // An ended run keeps its report; once forgotten it goes, and no request is made.
    r.runner->start();
    r.settle();
    r.post(core::ExecutionEvent::exited(execution(1).ended(ExitStatus::exited(2))));
    r.run(r.runner->survey().refresh());
    EXPECT_TRUE(r.runner->reports().byExecution().contains(executionID(1)));
    r.run(r.runner->stopping().forget(key("claude:aaaa")));
    // Taken after the run is forgotten, so the comparison covers the last refresh alone.
    const auto requests = r.launcher->reportRequests.size();
    r.run(r.runner->survey().refresh());
    EXPECT_TRUE(r.runner->reports().byExecution().empty());
    EXPECT_EQ(r.launcher->reportRequests.size(), requests);
}

TEST(SessionRunnerSurvey, TheFormatWatchSeesTheApplicationsOwnRunsPastStartup) {
    Surveyed r;
    auto watch = std::make_shared<RecordingFormatWatch>();
    r.run(r.runner->survey().refresh());
    EXPECT_FALSE(r.launcher->log.has("last activity claude:aaaa")) << "no watch, no lookups";
    r.runner->installations().setFormatWatch(watch);
    r.record("claude:aaaa", execution(1, ExecutionHost::tmux("/s", "a"), 100));
    r.record("claude:view", execution(2, ExecutionHost::foreignTmux("w:@1.%1"), 100));
    r.record("claude:gone", execution(3, ExecutionHost::tmux("/s", "c"), 100));
    // The first run's activity equals the 100 it was recorded with, so it is not yet past startup;
    // 101 further down is. The third run has a later activity, 200, so only its absence from the
    // running set keeps it off the list.
    r.launcher->activities = {{"claude:aaaa", at(100)}, {"claude:gone", at(200)}};
    // The third run's agent has ended, or had not begun, when the registers were read.
    r.launcher->liveSurvey.running = {executionID(1), executionID(2)};
    r.run(r.runner->survey().refresh());
    ASSERT_EQ(watch->observed.back().size(), 1u)
        << "a view of the person's pane, and a run the survey did not find running, are never "
           "listed";
    EXPECT_EQ(watch->observed.back()[0].id, executionID(1));
    EXPECT_FALSE(watch->observed.back()[0].isPastStartup) << "an equal time is not later";
    r.launcher->activities = {{"claude:aaaa", at(101)}};
    r.run(r.runner->survey().refresh());
    EXPECT_TRUE(watch->observed.back()[0].isPastStartup);
    // Emptied so that the check sees lookups from the next refresh only. Once a run is known to be
    // past startup, its last activity is not asked for again.
    r.launcher->log.clear();
    r.run(r.runner->survey().refresh());
    EXPECT_FALSE(r.launcher->log.has("last activity claude:aaaa")) << "asked once";
}

// Follows one run through three notes, each building on the one before. Empty fields in a summary
// do not all mean the same: an empty name or missing conversation leaves the run's value alone,
// while an empty project list clears the run's list only after an earlier note has confirmed it.
TEST(SessionRunnerSurvey, NotingAListedSessionBringsItsRunUpToDate) {
    Runner r;
    auto own = UserProjectID::make();
    SessionRunner::Running run{key("claude:aaaa"), execution(1)};
    run.displayName = "New Claude Code session";
    run.userProjects = {own};
    r.runner->record(run, key("claude:aaaa"));

    // The fields not set here keep their defaults, which must identify the same session as the
    // recorded run for the note to reach it.
    SummaryFields f;
    f.name = "";
    r.runner->survey().note(summary(f));
    EXPECT_EQ(r.runner->lookup().running(key("claude:aaaa"))->displayName,
              "New Claude Code session");
    EXPECT_EQ(r.runner->lookup().running(key("claude:aaaa"))->userProjects.size(), 1u)
        << "never confirmed: the index's empty list does not clear them";

    f.name = "Fix the build";
    f.conversation = "thread-1";
    // The trailing slash is there on purpose: the run ends up with /work/app, so paths that differ
    // only in that slash compare equal.
    f.project = "/work/app/";
    auto other = UserProjectID::make();
    f.userProjects = {other};
    r.runner->survey().note(summary(f));
    auto updated = *r.runner->lookup().running(key("claude:aaaa"));
    EXPECT_EQ(updated.displayName, "Fix the build");
    EXPECT_EQ(updated.conversationID, "thread-1");
    EXPECT_EQ(updated.project->rawValue(), "/work/app");
    // The list is replaced, not merged: the project the run started with is gone.
    EXPECT_EQ(updated.userProjects, std::vector{other});
    EXPECT_TRUE(updated.userProjectsConfirmed);

    f.userProjects = {};
    f.conversation = std::nullopt;
    r.runner->survey().note(summary(f));
    EXPECT_TRUE(r.runner->lookup().running(key("claude:aaaa"))->userProjects.empty())
        << "once confirmed, an empty list clears them";
    EXPECT_EQ(r.runner->lookup().running(key("claude:aaaa"))->conversationID, "thread-1");
}

// A conversation found by lookup is stored on the run without firing onWritingChanged. That
// callback fires only when a later survey fills the writing set, so the counter goes from 0 to 1
// on the second refresh.
TEST(SessionRunnerSurvey, RunsWithoutAConversationLearnItFromTheIndex) {
    Surveyed r;
    r.record("claude:aaaa", execution(1));
    r.launcher->threads = {{"claude:aaaa", "thread-9"}};
    int writingChanges = 0;
    r.runner->onWritingChanged = [&] { ++writingChanges; };
    r.run(r.runner->survey().refresh());
    EXPECT_EQ(r.runner->lookup().running(key("claude:aaaa"))->conversationID, "thread-9");
    EXPECT_EQ(writingChanges, 0);
    r.launcher->liveSurvey.own[executionID(1)] = {writingOf("aaaa")};
    r.run(r.runner->survey().refresh());
    EXPECT_EQ(writingChanges, 1);
}

} // namespace
} // namespace corvane::ui::testing
