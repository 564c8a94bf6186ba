/*
 * Drives a FormatWatch over a defaults file in a temporary folder and checks which notices it
 * raises, keeps, hides and drops. Watch owns the folder, the store and the watch; its start()
 * rebuilds the store and the watch on the same path, which plays a restart of the application.
 * Survey supplies a register reading that shows the same problem each time it is observed. Every
 * time is a fixed point from at(), with the watch started at 1000, so the outcome never depends on
 * the clock.
 */
#include "CorvaneUI/Usage/FormatWatch.h"
#include "WindowModel/WindowTestValues.h"

#include "CorvaneUI/Platform/DefaultsStore.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace corvane::ui {
namespace {

using Coverage = LiveSessionSurvey::Coverage;

using testing::at;

// Register and transcript readings are keyed by instance, which lets a test report on Claude Code
// and Codex in one call and expect different results.
const ProviderInstance claude = ProviderInstance::local(ProviderID::claudeCode);
const ProviderInstance codex = ProviderInstance::local(ProviderID::codex);

// The order of the members matters. The path is taken from the folder and the store is built from
// the path; on destruction the watch goes before the store whose raw pointer it was given, and the
// folder goes last.
struct Watch {
    QTemporaryDir folder;
    std::string path = folder.filePath("defaults.json").toStdString();
    std::unique_ptr<DefaultsStore> defaults = std::make_unique<DefaultsStore>(path);
    std::unique_ptr<FormatWatch> watch;
    std::vector<UsageWeek::Event> counted;

    // The default build is the one the restart tests pass again, so that a second start counts as
    // the same build.
    explicit Watch(std::optional<std::string> build = "1.0 7") { start(std::move(build)); }
    // Starts anew on the same file, so only what was stored there carries over. `counted` is not
    // cleared and adds up over restarts.
    void start(std::optional<std::string> build) {
        // The watch goes first because it points to the store. The sync has to come before the
        // assignment below, which constructs the new store while the old one still exists.
        watch.reset();
        defaults->sync();
        defaults = std::make_unique<DefaultsStore>(path);
        // Tests write records before and after this start, at 900 and 1500 for example, to tell
        // old ones from new.
        watch = std::make_unique<FormatWatch>(defaults.get(), at(1000), std::move(build));
        // Connected only after the constructor has run, so notices from an earlier run are there
        // before the callback is. The last test expects them to be counted even so.
        watch->setCountUsage([this](const UsageWeek::Event &event) { counted.push_back(event); });
    }
    // The shortest way to a notice: one call raises it, where the register needs three surveys.
    // The time is fixed at 2000, so a test that needs a later report calls the watch itself.
    void raiseUsageProblem(std::string problem = "no usage table",
                           std::optional<std::string> version = "2.0") {
        watch->observeUsageCheckProblem(problem, ProviderID::claudeCode, version, at(2000));
    }
};

// A survey in which Claude Code's register has no entry for the application's one session.
struct Survey {
    ExecutionID started{Uuid::random()};
    core::LiveSurvey survey;
    std::vector<FormatWatch::Execution> executions{{started, claude, true}};

    // The key has to equal the instance of the execution above. A survey without that key says
    // nothing about the session and breaks the row of surveys.
    Survey() { survey.registers.emplace(claude, core::RegisterReading{}); }
};

// Two surveys with the problem, one without a reading, then three more. If the gap did not reset
// the count, the survey at 2003 would be the third and raise the notice too early.
TEST(FormatWatch, ARegisterProblemNeedsThreeSurveysInARow) {
    Watch w;
    Survey s;
    w.watch->observe(s.survey, s.executions, at(2000));
    w.watch->observe(s.survey, s.executions, at(2001));
    EXPECT_TRUE(w.watch->notices().empty());
    // A survey without the instance's reading starts the count again.
    w.watch->observe(core::LiveSurvey{}, s.executions, at(2002));
    w.watch->observe(s.survey, s.executions, at(2003));
    w.watch->observe(s.survey, s.executions, at(2004));
    EXPECT_TRUE(w.watch->notices().empty());
    w.watch->observe(s.survey, s.executions, at(2005));
    ASSERT_EQ(w.watch->notices().size(), 1u);
    const auto &notice = w.watch->notices()[0];
    EXPECT_EQ(notice.source, FormatNotice::Source::register_);
    EXPECT_EQ(notice.problem, "its register of running sessions has no entry for a session "
                              "Corvane started");
    // The date is that of the survey that completed the row, not 2003, when the row began.
    EXPECT_EQ(notice.seenAt, at(2005));
    EXPECT_EQ(notice.corvaneBuild, "1.0 7");
}

// Calls the check as a static function, so no watch, store or count of surveys is involved. An
// expected nullopt means there is nothing to report.
TEST(FormatWatch, TheRegisterCheckNamesTheFirstProblemFound) {
    const ExecutionID used{Uuid::random()};
    const ExecutionID other{Uuid::random()};
    const std::vector<FormatWatch::Execution> started{{used, claude, true}};
    // `owned` gives the started execution one conversation, while `none` leaves it without an
    // entry. Each case picks one of the two through allOwned.
    const std::unordered_map<ExecutionID, std::unordered_set<core::LiveConversation>> owned{
        {used, {core::LiveConversation{claude, std::nullopt, "t"}}}};
    const std::unordered_map<ExecutionID, std::unordered_set<core::LiveConversation>> none;

    auto reading = [](Coverage coverage) {
        core::RegisterReading made;
        made.coverage = std::move(coverage);
        return made;
    };
    // Two states are unknown, but only that of `used` may be reported: `other` is not among the
    // executions passed in. So the text names “napping” and not “zeta”, and the version is the 2.2
    // recorded for `used`.
    auto unknownStates = reading(Coverage::complete());
    unknownStates.unrecognizedStatuses = {{other, "zeta"}, {used, "napping"}};
    unknownStates.versions = {{used, "2.2"}};
    auto unidentified = reading(Coverage::complete());
    unidentified.unidentified = {used};
    // This reading goes to both providers: it is a problem for Claude Code and none for Codex.
    auto unstated = reading(Coverage::complete());
    unstated.unstated = {used};

    struct Case {
        const char *name;
        ProviderID provider;
        core::RegisterReading reading;
        std::vector<FormatWatch::Execution> used;
        bool allOwned;
        std::optional<FormatWatch::RegisterProblem> expected;
    };
    // The first number of a partial coverage is what could not be read: partial(2, 5) becomes “2
    // of 5”. For Claude Code such a gap is reported only while a session has no entry; with every
    // session owned the same reading gives nullopt.
    const std::vector<Case> cases{
        {"unavailable with sessions", ProviderID::claudeCode,
         reading(Coverage::unavailable("the folder is gone")), started, true,
         FormatWatch::RegisterProblem{"the folder is gone", std::nullopt}},
        {"unavailable without sessions",
         ProviderID::claudeCode,
         [&] {
             // A copy that also carries the unknown states, so the case shows that neither problem
             // is reported when no execution is in use.
             auto made = unknownStates;
             made.coverage = Coverage::unavailable("x");
             return made;
         }(),
         {},
         true,
         std::nullopt},
        {"partial, Codex", ProviderID::codex, reading(Coverage::partial(2, 5)), started, false,
         FormatWatch::RegisterProblem{"the open files of 2 of 5 Codex processes could not be read",
                                      std::nullopt}},
        {"partial, Claude Code", ProviderID::claudeCode, reading(Coverage::partial(1, 3)), started,
         false,
         FormatWatch::RegisterProblem{
             "1 of the 3 entries in its register of running sessions could not be read",
             std::nullopt}},
        {"partial but every session owned", ProviderID::claudeCode,
         reading(Coverage::partial(1, 3)), started, true, std::nullopt},
        {"unknown state", ProviderID::claudeCode, unknownStates, started, true,
         FormatWatch::RegisterProblem{"its register of running sessions reports a state Corvane "
                                      "does not know, \u201cnapping\u201d",
                                      "2.2"}},
        {"unidentified", ProviderID::codex, unidentified, started, true,
         FormatWatch::RegisterProblem{
             "its thread locks no longer says which conversation a session is in", std::nullopt}},
        {"unstated, Claude Code", ProviderID::claudeCode, unstated, started, true,
         FormatWatch::RegisterProblem{"its register of running sessions no longer says whether a "
                                      "session is working or waiting",
                                      std::nullopt}},
        {"unstated, Codex", ProviderID::codex, unstated, started, true, std::nullopt},
        {"not owned, Codex", ProviderID::codex, reading(Coverage::complete()), started, false,
         FormatWatch::RegisterProblem{"a Codex session Corvane started holds no thread lock",
                                      std::nullopt}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(
            FormatWatch::registerProblem(c.provider, c.reading, c.used, c.allOwned ? owned : none),
            c.expected)
            << c.name;
}

// The record from 900 predates the start at 1000 and raises nothing. In the second reading three
// of the four are newer; the notice takes its text and version from the latest, at 1800, and
// counts the other two. That record stands between those of 1500 and 1200, so it is chosen by time
// and not by position.
TEST(FormatWatch, OnlyTranscriptsWrittenSinceTheStartRaiseANotice) {
    Watch w;
    ParseHealth health;
    health.notUnderstood = {{"/a", at(900), "1.9", "an old record"}};
    w.watch->observe({{claude, health}}, at(2000));
    EXPECT_TRUE(w.watch->notices().empty());

    health.notUnderstood = {{"/a", at(900), "1.9", "an old record"},
                            {"/b", at(1500), "2.0", "a record without a type"},
                            {"/c", at(1800), "2.1", "a message without content"},
                            {"/d", at(1200), "2.0", "an unknown block"}};
    w.watch->observe({{claude, health}}, at(2000));
    ASSERT_EQ(w.watch->notices().size(), 1u);
    EXPECT_EQ(w.watch->notices()[0].problem,
              "a message without content (and 2 more written since)");
    EXPECT_EQ(w.watch->notices()[0].version, "2.1");
}

TEST(FormatWatch, NoticesOutliveARestartOfTheSameBuildOnly) {
    Watch w;
    w.raiseUsageProblem();
    ASSERT_EQ(w.watch->notices().size(), 1u);
    w.watch->dismiss(w.watch->notices()[0]);
    EXPECT_TRUE(w.watch->notices().empty());
    EXPECT_TRUE(w.watch->hasStoppedUsageCheck(ProviderID::claudeCode))
        << "a dismissed usage-check notice still stops the checks";

    // Notice and dismissal both come back from the file, so the check stays stopped while the list
    // stays empty.
    w.start("1.0 7");
    EXPECT_TRUE(w.watch->hasStoppedUsageCheck(ProviderID::claudeCode));
    EXPECT_TRUE(w.watch->notices().empty()) << "the dismissal is kept too";

    // Without a build there is nothing to compare the stored one with, so the notice is kept.
    w.start(std::nullopt);
    EXPECT_TRUE(w.watch->hasStoppedUsageCheck(ProviderID::claudeCode)) << "nothing purged";

    // The notice was raised under “1.0 7”, so this build drops it, and the usage checks may run
    // again.
    w.start("1.1 8");
    EXPECT_FALSE(w.watch->hasStoppedUsageCheck(ProviderID::claudeCode));
    // A missing key and an empty list both count as no dismissal left.
    EXPECT_TRUE(
        w.defaults->strings("formatNoticesDismissed").value_or(std::vector<std::string>{}).empty())
        << "its dismissal goes with it";
}

TEST(FormatWatch, RaisingTheSameProblemAgainKeepsTheNoticeAndANewTextKeepsItsFirstDate) {
    Watch w;
    w.raiseUsageProblem("no usage table");
    // A copy, so the comparisons below hold against the notice as it was first raised.
    const auto first = w.watch->notices()[0];
    // The same text at 5000 changes nothing, not even the date, which stays at 2000.
    w.watch->observeUsageCheckProblem("no usage table", ProviderID::claudeCode, "2.0", at(5000));
    EXPECT_EQ(w.watch->notices()[0], first);
    w.watch->observeUsageCheckProblem("a table without rows", ProviderID::claudeCode, "2.0",
                                      at(6000));
    EXPECT_EQ(w.watch->notices()[0].problem, "a table without rows");
    EXPECT_EQ(w.watch->notices()[0].seenAt, first.seenAt);
}

TEST(FormatWatch, AChangedInstalledVersionClearsOrCompletesTheNotices) {
    Watch w;
    // Recorded with installed version 2.0: gone once 2.1 is installed.
    w.raiseUsageProblem("no usage table", "2.0");
    // Without an installed version: gets the new one, and its dismissal carries over.
    ParseHealth health;
    health.notUnderstood = {{"/b", at(1500), std::nullopt, "a record without a type"}};
    w.watch->observe({{claude, health}}, at(2000));
    ASSERT_EQ(w.watch->notices().size(), 2u);
    // The transcripts notice comes first although it was raised second, so the list does not
    // follow the order of raising. It is copied because its id is still needed after the
    // dismissal.
    const auto transcripts = w.watch->notices()[0];
    ASSERT_EQ(transcripts.source, FormatNotice::Source::transcripts);
    EXPECT_EQ(transcripts.installedVersion, std::nullopt);
    w.watch->dismiss(transcripts);

    // The usage notice, recorded with 2.0, goes and lets the checks resume. The transcripts notice
    // takes on 2.1 and stays hidden, because its dismissal is stored anew under that version.
    w.watch->installedVersions({{claude, "2.1"}}, at(3000));
    EXPECT_TRUE(w.watch->notices().empty());
    EXPECT_FALSE(w.watch->hasStoppedUsageCheck(ProviderID::claudeCode));
    EXPECT_EQ(w.defaults->strings("formatNoticesDismissed"),
              std::vector<std::string>{transcripts.id() + "@2.1"});

    // A change while running restarts the transcript window of that instance only.
    w.watch->installedVersions({{claude, "2.2"}}, at(3000));
    // The record from 2500 is newer than the start at 1000 but older than Claude Code's change to
    // 2.2 at 3000. Claude Code therefore ignores it, while Codex, whose window still begins at
    // 1000, raises a notice.
    health.notUnderstood = {{"/e", at(2500), "2.1", "another record"}};
    w.watch->observe({{claude, health}, {codex, health}}, at(3500));
    ASSERT_EQ(w.watch->notices().size(), 1u);
    EXPECT_EQ(w.watch->notices()[0].provider, ProviderID::codex);
}

TEST(FormatWatch, EachPublicationWithNewNoticesCountsOneUse) {
    Watch w;
    EXPECT_TRUE(w.counted.empty()) << "nothing shown, nothing counted";
    w.raiseUsageProblem();
    EXPECT_EQ(w.counted.size(), 1u);
    w.watch->dismiss(w.watch->notices()[0]);
    EXPECT_EQ(w.counted.size(), 1u) << "a publication that only removes counts nothing";

    ParseHealth health;
    health.notUnderstood = {{"/b", at(1500), "2.0", "a record without a type"}};
    // One call, but two instances with a new notice each, so the count goes from 1 to 3.
    w.watch->observe({{claude, health}, {codex, health}}, at(2000));
    EXPECT_EQ(w.counted.size(), 3u) << "each raised notice saves and publishes by itself";
    EXPECT_EQ(w.counted.back(), UsageWeek::Event(UsageWeek::Used{UsageWeek::Feature::notice}));

    // Notices shown from an earlier run count once the callback is connected.
    w.start("1.0 7");
    // Two notices are still visible after the restart, yet they are shown together and add one
    // use, from 3 to 4.
    EXPECT_EQ(w.counted.size(), 4u);
}

} // namespace
} // namespace corvane::ui
