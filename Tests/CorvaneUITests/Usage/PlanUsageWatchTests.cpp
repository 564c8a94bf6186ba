/*
 * Feeds a PlanUsageWatch from its two sides, readings polled from files and reports relayed by
 * sessions, and checks the merged reading, which providers are due for a check and the mood given
 * to a limit. A fresh UsageWatch over a temporary defaults file starts each test, so stored
 * settings do not carry over. The tests of check() and watch() hand in coroutines and step them by
 * hand: advance the sleeper, drain the event loop, then look at what the coroutine recorded. Those
 * coroutines refer to locals of the test, so the loop is stopped and drained before the test
 * returns.
 */
#include "CorvaneUI/Usage/PlanUsageWatch.h"
#include "WindowModel/WindowTestValues.h"

#include "CorvaneUI/Kit/EventLoop.h"
#include "CorvaneUI/Platform/DefaultsStore.h"
#include "CorvaneUI/Usage/FormatWatch.h"
#include "Support/ManualSleeper.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace corvane::ui {
namespace {

using Limit = PlanUsage::Limit;
using Window = PlanUsage::Window;

using testing::at;

// A reading as the file poll would deliver it. Its source is usageCheck, while one made from a
// relay has the source response, and the tests tell the two apart by that.
PlanUsage reading(ProviderID provider, std::vector<Limit> limits, double observed,
                  std::optional<std::string> plan = "Max") {
    return PlanUsage(provider, std::move(plan), std::move(limits), at(observed),
                     PlanUsage::Source::usageCheck);
}

// The at(0) is the same in every report, so two reports can only be ordered by the date inside
// their evidence.
SessionReport report(std::optional<PlanEvidence> evidence, std::vector<Limit> limits = {},
                     ProviderID provider = ProviderID::claudeCode) {
    return SessionReport(provider, 1.0, std::nullopt, std::nullopt, std::move(limits), std::nullopt,
                         at(0), evidence);
}

// The member order matters: the watch holds a plain pointer to the store, and the store's file
// lies in the folder. Destruction runs upwards from the last member, so the watch goes first and
// the folder last.
struct UsageWatch {
    QTemporaryDir folder;
    std::unique_ptr<DefaultsStore> defaults =
        std::make_unique<DefaultsStore>(folder.filePath("defaults.json").toStdString());
    std::unique_ptr<PlanUsageWatch> watch = std::make_unique<PlanUsageWatch>(defaults.get());

    // Each report gets a random execution of its own, so several reports in one call cannot
    // displace each other in the map, and a later call never continues an earlier execution.
    void relay(std::vector<SessionReport> reports) {
        std::unordered_map<ExecutionID, SessionReport> byExecution;
        for (auto &one : reports)
            byExecution.emplace(ExecutionID(Uuid::random()), std::move(one));
        watch->observe(byExecution);
    }
    // Returns a copy, which stays as it was when the watch observes something newer. It is empty
    // when there is no Claude reading, so a test that dereferences it must have fed one before.
    std::optional<PlanUsage> claude() const {
        for (const auto &one : watch->readings())
            if (one.provider == ProviderID::claudeCode)
                return one;
        return std::nullopt;
    }
};

TEST(PlanUsageWatch, RelayedEvidenceNewerThanTheFilesWinsAndKeepsTheirOtherWindows) {
    UsageWatch w;
    // Polled at 100: a session window without a time of its own, and a weekly one with one.
    w.watch->observe(PlanUsageWatch::Readings{
        {ProviderID::claudeCode, reading(ProviderID::claudeCode,
                                         {Limit(Window::session(), 10, std::nullopt, std::nullopt),
                                          Limit(Window::weekly(), 30, std::nullopt, at(90))},
                                         100)}});
    // Relayed at the same date: the files' reading stands.
    w.relay({report(PlanEvidence::limits(at(100)),
                    {Limit(Window::session(), 50, std::nullopt, std::nullopt)})});
    EXPECT_EQ(w.claude()->source, PlanUsage::Source::usageCheck);

    // Relayed later: the relayed session window replaces the polled one, the weekly one stays
    // with its own time, the plan comes from the files.
    w.relay({report(PlanEvidence::limits(at(200)),
                    {Limit(Window::session(), 60, std::nullopt, std::nullopt)})});
    const auto merged = *w.claude();
    EXPECT_EQ(merged.source, PlanUsage::Source::response);
    EXPECT_EQ(merged.observedAt, at(200));
    EXPECT_EQ(merged.plan, "Max");
    // An assertion and not an expectation, because the next lines index into the limits.
    ASSERT_EQ(merged.limits.size(), 2u);
    EXPECT_EQ(merged.limits[0].usedPercent, 60);
    EXPECT_EQ(merged.limits[1].observedAt, at(90));

    // An older relay never replaces a newer one; a Codex report is ignored.
    w.relay({report(PlanEvidence::limits(at(150)),
                    {Limit(Window::session(), 5, std::nullopt, std::nullopt)}),
             report(PlanEvidence::noPlan(at(900)), {}, ProviderID::codex)});
    // Evidence from 150 is older than the 200 relayed in an earlier call, so 60 stays and 5 is
    // dropped: the watch remembers evidence between calls. The Codex report is dated 900, later
    // than anything here, so it is its provider and not its age that keeps it from removing the
    // Claude reading.
    EXPECT_EQ(w.claude()->limits[0].usedPercent, 60);
}

TEST(PlanUsageWatch, RelayedLimitsWithoutFilesMakeAReadingWithoutAPlan) {
    UsageWatch w;
    w.relay({report(PlanEvidence::limits(at(50)),
                    {Limit(Window::weekly(), 20, std::nullopt, std::nullopt)})});
    const auto made = *w.claude();
    EXPECT_EQ(made.plan, std::nullopt);
    EXPECT_EQ(made.observedAt, at(50));
    EXPECT_EQ(made.source, PlanUsage::Source::response);
    // The answer has three values. Relayed limits prove that there is a plan even though its name
    // is unknown, and a provider nothing was heard of gives no value instead of false.
    EXPECT_EQ(w.watch->hasPlan(ProviderID::claudeCode), true);
    EXPECT_EQ(w.watch->hasPlan(ProviderID::codex), std::nullopt);
}

TEST(PlanUsageWatch, NewerEvidenceOfNoPlanRemovesTheReadingAndItsChecks) {
    UsageWatch w;
    w.watch->observe(PlanUsageWatch::Readings{
        {ProviderID::claudeCode,
         reading(ProviderID::claudeCode, {Limit(Window::session(), 10, std::nullopt, std::nullopt)},
                 100)}});
    w.relay({report(PlanEvidence::noPlan(at(200)))});
    EXPECT_FALSE(w.claude());
    EXPECT_EQ(w.watch->hasPlan(ProviderID::claudeCode), false);
    // The time is far beyond any wait between checks, so Claude is left out because of the missing
    // plan and not because it was checked or read lately. Codex has no reading at all and is due.
    const auto due = w.watch->dueChecks(at(100000));
    EXPECT_EQ(due, std::vector<ProviderID>{ProviderID::codex});
}

TEST(PlanUsageWatch, AHiddenAgentKeepsItsReadingButIsNeitherShownNorChecked) {
    UsageWatch w;
    int shownChanges = 0;
    QObject::connect(w.watch.get(), &PlanUsageWatch::shownReadingsChanged, [&] { ++shownChanges; });
    // A reading without limits still counts as a reading. It is dated 0, so it is long stale at
    // the 100000 used below.
    const PlanUsageWatch::Readings polled{{ProviderID::codex, reading(ProviderID::codex, {}, 0)}};
    w.watch->observe(polled);
    EXPECT_EQ(shownChanges, 1);
    w.watch->observe(polled);
    EXPECT_EQ(shownChanges, 1) << "an equal poll changes nothing observed";

    w.watch->setShows(false, ProviderID::codex);
    EXPECT_EQ(w.watch->readings().size(), 1u);
    EXPECT_TRUE(w.watch->shownReadings().empty());
    // Only hiding is stored. Showing the agent again removes the key instead of writing false, as
    // the last line of this test checks.
    EXPECT_EQ(w.defaults->boolean("planUsageHidden.codex"), true);
    // The Codex reading is stale by now and would be due if the agent were shown; Claude is due
    // because nothing was ever read for it.
    EXPECT_EQ(w.watch->dueChecks(at(100000)), std::vector<ProviderID>{ProviderID::claudeCode});

    // Read back at the next start, with the card's expansion.
    w.watch->setExpanded(false);
    // The new watch is built before the assignment destroys the old one. It can therefore only
    // find what the setters wrote to the store at once, not something saved on destruction.
    w.watch = std::make_unique<PlanUsageWatch>(w.defaults.get());
    EXPECT_TRUE(w.watch->hiddenProviders().contains(ProviderID::codex));
    EXPECT_FALSE(w.watch->isExpanded());
    w.watch->setShows(true, ProviderID::codex);
    EXPECT_FALSE(w.defaults->contains("planUsageHidden.codex"));
}

TEST(PlanUsageWatch, ChecksRunOnlyWhileTheFilesHoldNoFreshReading) {
    ManualClock clock(at(0));
    auto sleeper = std::make_shared<ManualSleeper>(clock);
    // A second clock beside the sleeper's: one ages readings and checks, the other wakes the loop.
    // Advancing the sleeper leaves this one where it is, so each has to be moved by its own call.
    auto now = std::make_shared<ManualClock>(at(0));
    UsageWatch w;
    std::vector<ProviderID> asked;
    // An answer without a value means that the provider offers no check, which differs from a
    // check that ran and found something.
    std::map<ProviderID, std::optional<PlanUsageCheckRun>> answers{
        {ProviderID::claudeCode, PlanUsageCheckRun{PlanUsageCheckOutcome::checked(), "2.0"}},
        {ProviderID::codex, std::nullopt}};
    // The coroutine reaches its captures through the lambda, and they are references to locals of
    // this test. A loop still running after the test's end would use them when they are gone.
    PlanUsageWatch::Check check =
        [&](ProviderID provider) -> QCoro::Task<std::optional<PlanUsageCheckRun>> {
        asked.push_back(provider);
        co_return answers.at(provider);
    };
    w.watch->check(check, PlanUsageWatch::checkTick, sleeper, now);
    EventLoop::drain();
    EXPECT_TRUE(asked.empty()) << "nothing is checked before the first poll";

    // An empty poll is still a poll: it tells the loop that the files hold nothing, where before
    // it did not know.
    w.watch->observe(PlanUsageWatch::Readings{});
    // Until a poll has arrived the loop looks again after firstPollWait and does not sleep for a
    // whole checkTick.
    sleeper->advance(PlanUsageWatch::firstPollWait);
    EventLoop::drain();
    // The extra parentheses keep the macro from taking the comma between the braces as one between
    // its arguments.
    EXPECT_EQ(asked, (std::vector<ProviderID>{ProviderID::claudeCode, ProviderID::codex}));

    // Answered, and the files still hold nothing: not asked again; Codex offers no check.
    now->advance(std::chrono::hours(2));
    sleeper->advance(PlanUsageWatch::checkTick);
    EventLoop::drain();
    EXPECT_EQ(asked.size(), 2u);

    // A stale reading makes it due again, 900 s after the last check.
    w.watch->observe(
        PlanUsageWatch::Readings{{ProviderID::claudeCode, reading(ProviderID::claudeCode, {}, 0)}});
    // The clock stands at 7200, so the reading dated 0 is two hours old and the last check, made
    // at 0, is well past its 900 s. Codex stays out after answering that it has no check.
    EXPECT_EQ(w.watch->dueChecks(now->now()), std::vector<ProviderID>{ProviderID::claudeCode});
    // Dated 7190 against a clock at 7200, so the reading is 10 s old.
    w.watch->observe(PlanUsageWatch::Readings{
        {ProviderID::claudeCode,
         reading(ProviderID::claudeCode, {}, date::secondsSinceReferenceDate(now->now()) - 10)}});
    EXPECT_TRUE(w.watch->dueChecks(now->now()).empty()) << "a fresh reading needs no check";
    w.watch->stop();
    // The stopped loop ends on the next turn, before the check and the sleeper it holds go.
    EventLoop::drain();
}

TEST(PlanUsageWatch, AnUnexpectedAnswerBecomesANoticeAndStopsTheChecks) {
    ManualClock clock(at(0));
    auto sleeper = std::make_shared<ManualSleeper>(clock);
    auto now = std::make_shared<ManualClock>(at(500));
    UsageWatch w;
    auto format = std::make_shared<FormatWatch>(w.defaults.get(), at(0), "1.0 1");
    w.watch->setFormatWatch(format);
    int checks = 0;
    PlanUsageWatch::Check check = [&](ProviderID) -> QCoro::Task<std::optional<PlanUsageCheckRun>> {
        ++checks;
        co_return PlanUsageCheckRun{PlanUsageCheckOutcome::unexpected("no usage table"), "2.1"};
    };
    // With Codex hidden only Claude can be due, which makes the expected count exactly one.
    w.watch->setShows(false, ProviderID::codex);
    // The poll comes before check() here, so the loop finds the files known to be empty and asks
    // in its first turn, without the sleeper being advanced.
    w.watch->observe(PlanUsageWatch::Readings{});
    w.watch->check(check, PlanUsageWatch::checkTick, sleeper, now);
    EventLoop::drain();
    ASSERT_EQ(checks, 1);
    ASSERT_EQ(format->notices().size(), 1u);
    EXPECT_EQ(format->notices()[0].source, FormatNotice::Source::usageCheck);
    EXPECT_EQ(format->notices()[0].problem, "no usage table");
    EXPECT_EQ(format->notices()[0].version, "2.1");

    // Dismissed, the notice still stops the checks.
    format->dismiss(format->notices()[0]);
    now->advance(std::chrono::hours(1));
    EXPECT_TRUE(w.watch->dueChecks(now->now()).empty());
    w.watch->stop();
    EventLoop::drain();
}

TEST(PlanUsageWatch, PollsAtOnceAndThenAfterEachPollEnded) {
    ManualClock clock(at(0));
    auto sleeper = std::make_shared<ManualSleeper>(clock);
    UsageWatch w;
    int polls = 0;
    PlanUsageWatch::Read read = [&]() -> QCoro::Task<PlanUsageWatch::Readings> {
        ++polls;
        co_return PlanUsageWatch::Readings{};
    };
    // The first poll needs no sleep, only a turn of the event loop. The next one comes 5 s after
    // it: nothing at 4 s, a second poll once one more second has passed.
    w.watch->watch(read, PlanUsageWatch::interval, sleeper);
    EventLoop::drain();
    EXPECT_EQ(polls, 1);
    sleeper->advance(std::chrono::seconds(4));
    EventLoop::drain();
    EXPECT_EQ(polls, 1);
    sleeper->advance(std::chrono::seconds(1));
    EventLoop::drain();
    EXPECT_EQ(polls, 2);
    w.watch->stop();
    // Twice the interval, so a loop that had survived stop() would have polled again.
    sleeper->advance(std::chrono::seconds(10));
    EventLoop::drain();
    EXPECT_EQ(polls, 2);
}

// A limit with half of its week still to come, `used` percent used, at day 3.5.
Limit halfWay(double used) {
    // The window ends at day 7 and is looked at from day 3.5, so 50 percent used would be exactly
    // on pace.
    return Limit(Window::weekly(), used, at(7 * 86400), std::nullopt);
}

TEST(PlanUsageWatch, MoodsFollowTheQuotaAgainstTheTimeLeftAndHoldNearTheirBorder) {
    const Date middle = at(3.5 * 86400);
    struct Case {
        Limit limit;
        // The mood shown before, or none at a first look. It matters only near a border, where it
        // keeps a small change from flipping the mood.
        std::optional<LimitMood> was;
        LimitMood expected;
    };
    // At 52.5 used, 47.5 percent is left against half of the time: a first look gives allChill,
    // but a mood that was letsGo holds. At 100 used the earlier mood no longer counts. The window
    // that ended at 60 s is over by day 3.5 and so refilled, and the session without an end has no
    // time left to compare with. In the last case 0.7 of 7 days remain, 10 percent, against 9
    // percent of quota.
    const std::vector<Case> cases{
        {halfWay(40), std::nullopt, LimitMood::letsGo},
        {halfWay(55), std::nullopt, LimitMood::allChill},
        {halfWay(52.5), std::nullopt, LimitMood::allChill},
        {halfWay(52.5), LimitMood::letsGo, LimitMood::letsGo},
        {halfWay(72), std::nullopt, LimitMood::worried},
        {halfWay(95), std::nullopt, LimitMood::panic},
        {halfWay(100), LimitMood::letsGo, LimitMood::dead},
        {Limit(Window::weekly(), 10, at(60), std::nullopt), std::nullopt, LimitMood::refilled},
        {Limit(Window::session(), 70, std::nullopt, std::nullopt), std::nullopt,
         LimitMood::keepingAnEye},
        // Near the end of the window 9% left is on pace, but so little left is worrying.
        {Limit(Window::weekly(), 91, at(4.2 * 86400), std::nullopt), std::nullopt,
         LimitMood::worried},
    };
    for (const auto &c : cases)
        EXPECT_EQ(limitMood(c.limit, middle, c.was), c.expected) << c.limit.usedPercent << "% used";

    // Remembered per agent and window.
    UsageWatch w;
    // The order of these calls is the test. The first leaves letsGo behind for Claude, so 52.5
    // holds it in the second; Codex has nothing remembered and gets allChill for the same limit.
    EXPECT_EQ(w.watch->mood(halfWay(40), ProviderID::claudeCode, middle), LimitMood::letsGo);
    EXPECT_EQ(w.watch->mood(halfWay(52.5), ProviderID::claudeCode, middle), LimitMood::letsGo);
    EXPECT_EQ(w.watch->mood(halfWay(52.5), ProviderID::codex, middle), LimitMood::allChill);
}

} // namespace
} // namespace corvane::ui
