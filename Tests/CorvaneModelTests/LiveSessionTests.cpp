/*
 * Checks how one session's record becomes an activity, a link and an urgency, and how a survey of
 * such sessions picks the copy that matters and says whether its answer is conclusive. Tests build
 * a record with record(), wrap it with copy() and, for surveys, put the copies in a list. Time is
 * passed in or taken from the fixed now, so ages such as 900 s are exact and no test waits.
 */
#include "ModelTestValues.h"
#include "model/ExternalSession.h"
#include "model/LiveSession.h"
#include "model/PublishedArtifact.h"

#include <gtest/gtest.h>

#include <chrono>

using namespace corvane;
using namespace std::chrono_literals;
using Status = LiveSessionRecord::Status;
using Coverage = LiveSessionSurvey::Coverage;
using Urgency = ExternalSession::Urgency;
using Match = ExternalSession::Match;

namespace {

using corvane::modeltest::now;
using corvane::modeltest::box;

// The defaults describe one fixed session, so two calls with the same arguments compare equal and
// a test varies just what it passes. Tests that need to tell copies apart give them different
// pids.
LiveSessionRecord record(std::optional<Status> status, std::optional<Date> updatedAt = now,
                         std::optional<std::string> waitingFor = std::nullopt,
                         std::optional<ReportedActivity> transcriptActivity = std::nullopt,
                         std::int32_t pid = 4242) {
    return LiveSessionRecord(pid, std::nullopt, now - 1h, ProviderSessionID("7f3e"),
                             std::filesystem::path("/home/me/app"), "fix the parser", false, false,
                             "cse_01", status, std::nullopt, std::move(waitingFor), updatedAt,
                             "work:1.0", "2.1.0", std::move(transcriptActivity), 88123,
                             std::nullopt);
}

using corvane::modeltest::activity;

ExternalSession copy(Match match, LiveSessionRecord session,
                     ProviderInstance instance = ProviderInstance::local(ProviderID::claudeCode)) {
    return ExternalSession(std::move(instance), match, std::move(session),
                           ExternalSession::Holder::agent);
}

} // namespace

TEST(LiveSessionRecordTest, StatusParsesOnlyExactRawValues) {
    EXPECT_EQ(fromRawValue<Status>("waiting"), Status::waiting);
    EXPECT_EQ(fromRawValue<Status>("shell"), Status::shell);
    for (const char *text : {"Busy", " busy", "busy ", ""}) {
        EXPECT_FALSE(fromRawValue<Status>(text)) << text;
    }
}

// The status decides first; the transcript's activity is a fallback for a record without one.
// Shell gives no activity, even when the transcript says running. For waiting, the word permission
// anywhere in waitingFor, in upper or lower case, turns a request for input into one for
// permission; "perm check" lacks the whole word and stays input.
TEST(LiveSessionRecordTest, ReportedActivityFollowsTheStatus) {
    auto running = activity(SessionState::running());
    struct Case {
        const char *what;
        LiveSessionRecord record;
        std::optional<ReportedActivity> expected;
    };
    for (const auto &[what, subject, expected] : {
             Case{"busy", record(Status::busy), running},
             Case{"idle, however old", record(Status::idle, now - 48h),
                  activity(SessionState::waitingForInput())},
             Case{"waiting for Permission", record(Status::waiting, now, "Permission to run Bash"),
                  activity(SessionState::waitingForPermission(),
                           AttentionReason::permissionRequested())},
             Case{"waiting for PERMISSION", record(Status::waiting, now, "tool PERMISSION"),
                  activity(SessionState::waitingForPermission(),
                           AttentionReason::permissionRequested())},
             Case{"waiting for something else", record(Status::waiting, now, "perm check"),
                  activity(SessionState::waitingForInput(), AttentionReason::waitingForInput())},
             Case{"waiting for nothing said", record(Status::waiting, now, std::nullopt),
                  activity(SessionState::waitingForInput(), AttentionReason::waitingForInput())},
             Case{"shell ignores the transcript", record(Status::shell, now, std::nullopt, running),
                  std::nullopt},
             Case{"no status: the transcript's", record(std::nullopt, now, "permission", running),
                  running},
             Case{"no status, no transcript", record(std::nullopt), std::nullopt},
         }) {
        EXPECT_EQ(subject.reportedActivity(), expected) << what;
    }
}

TEST(LiveSessionRecordTest, RemoteControlURL) {
    auto withConversation = [](std::optional<std::string> id) {
        return LiveSessionRecord(1, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                                 std::nullopt, false, false, std::move(id), std::nullopt,
                                 std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                                 std::nullopt, std::nullopt, std::nullopt, std::nullopt);
    };
    EXPECT_FALSE(withConversation(std::nullopt).remoteControlURL());
    EXPECT_FALSE(withConversation("").remoteControlURL());
    auto url = withConversation("abc").remoteControlURL();
    ASSERT_TRUE(url);
    EXPECT_EQ(url->absoluteString(),
              "https://" + std::string(ArtifactLink::claudeHost) + "/code/session_abc");
    EXPECT_EQ(url->host(), std::string(ArtifactLink::claudeHost));
    // The record and RemoteControlLink must give the same link for the same id.
    EXPECT_EQ(RemoteControlLink::url("abc"), url);
    EXPECT_FALSE(RemoteControlLink::url(""));
    // The id goes in unescaped, so one that would break the link or leave its segment gives none.
    for (const char *id :
         {"a b", "a/../../x", "../x", "a?next=/x", "a#top", "a%2F..", "a\\b", "caf\xC3\xA9"})
        EXPECT_FALSE(RemoteControlLink::url(id)) << id;
    // Letters, digits and the marks - _ . ~ need no escaping in a URL, so an id made of them goes
    // in as it is.
    EXPECT_EQ(RemoteControlLink::url("01J-x_y.z~")->absoluteString(),
              "https://" + std::string(ArtifactLink::claudeHost) + "/code/session_01J-x_y.z~");
}

// Starts from one idle record and changes one value at a time, so an inequality can come from that
// value alone.
TEST(LiveSessionRecordTest, EqualityCoversEveryField) {
    LiveSessionRecord base = record(Status::idle);
    EXPECT_EQ(base, record(Status::idle));
    // Equal records must hash alike, or a hashed container would miss a record it already holds.
    EXPECT_EQ(std::hash<LiveSessionRecord>{}(base),
              std::hash<LiveSessionRecord>{}(record(Status::idle)));

    LiveSessionRecord started = base;
    started.processStartedAt = now - 2h;
    EXPECT_NE(base, started);
    EXPECT_NE(base, record(Status::busy));
    EXPECT_NE(base, record(Status::idle, now + 1s));
    EXPECT_NE(base, record(Status::idle, now, std::nullopt, activity(SessionState::running())));
    EXPECT_NE(base, record(Status::idle, now, std::nullopt, std::nullopt, 4243));
    LiveSessionRecord ticks = base;
    ticks.processStartTicks.reset();
    EXPECT_NE(base, ticks);
}

// Complete is the one conclusive kind and has no shortfall. A partial survey stays inconclusive
// even with a count of 0, as in partial(0, 3), so the kind decides and not the number unread. An
// unavailable one hands its reason back word for word.
TEST(LiveSessionSurveyTest, Coverage) {
    struct Case {
        Coverage coverage;
        bool conclusive;
        std::optional<std::string> shortfall;
    };
    for (const auto &[coverage, conclusive, shortfall] : {
             Case{Coverage::complete(), true, std::nullopt},
             Case{Coverage::partial(0, 3), false, "0 of 3 entries could not be read"},
             Case{Coverage::partial(2, 7), false, "2 of 7 entries could not be read"},
             Case{Coverage::partial(1, 1), false, "1 of 1 entries could not be read"},
             Case{Coverage::unavailable(""), false, ""},
             Case{Coverage::unavailable("no sessions folder"), false, "no sessions folder"},
         }) {
        EXPECT_EQ(coverage.isConclusive(), conclusive);
        EXPECT_EQ(coverage.shortfall(), shortfall);
    }
    EXPECT_NE(Coverage::partial(1, 3), Coverage::partial(1, 4));
    EXPECT_NE(Coverage::unavailable("x"), Coverage::unavailable("y"));
    EXPECT_NE(Coverage::unavailable(""), Coverage::complete());
}

TEST(LiveSessionSurveyTest, UnavailableHasNoRecords) {
    auto survey = LiveSessionSurvey::unavailable("ssh: connection refused");
    EXPECT_TRUE(survey.records.empty());
    EXPECT_EQ(survey.coverage.shortfall(), "ssh: connection refused");
    // The extra parentheses keep the comma between the braces from splitting the macro's
    // arguments. Coverage is the same on both sides, so the difference lies in the records.
    EXPECT_NE(survey, (LiveSessionSurvey{{record(Status::busy)}, survey.coverage}));
}

// Age moves an idle session between two grades: quiet for 900 s it is dormant, for 899.5 s still
// idle. An update time later than now counts as recent, a missing one as dormant. Waiting and busy
// keep their grade after a day, and a record with no status is unknown even if its transcript
// reports running.
TEST(ExternalSessionTest, UrgencyGrades) {
    struct Case {
        const char *what;
        LiveSessionRecord record;
        Urgency urgency;
    };
    for (const auto &[what, subject, urgency] : {
             Case{"idle exactly 900 s", record(Status::idle, now - 900s), Urgency::dormant},
             Case{"idle 899.5 s", record(Status::idle, now - 899500ms), Urgency::idle},
             Case{"idle, updated later", record(Status::idle, now + 1min), Urgency::idle},
             Case{"idle, never updated", record(Status::idle, std::nullopt), Urgency::dormant},
             Case{"waiting a day", record(Status::waiting, now - 24h), Urgency::waiting},
             Case{"busy a day", record(Status::busy, now - 24h), Urgency::active},
             Case{"shell, never updated", record(Status::shell, std::nullopt), Urgency::active},
             Case{"no status",
                  record(std::nullopt, now, std::nullopt, activity(SessionState::running())),
                  Urgency::unknown},
         }) {
        EXPECT_EQ(copy(Match::sameConversation, subject).urgency(now), urgency) << what;
    }
    // principal() ranks by this order. That dormant lies below idle is checked in its test, where
    // the idle copy wins.
    EXPECT_LT(Urgency::unknown, Urgency::dormant);
    EXPECT_LT(Urgency::idle, Urgency::waiting);
    EXPECT_LT(Urgency::waiting, Urgency::active);
}

// The quiet time is the given time minus the last update, in seconds. It is not clamped, so an
// update one minute ahead gives -60, and without an update time there is no value rather than
// zero.
TEST(ExternalSessionTest, QuietForAndProcess) {
    EXPECT_EQ(copy(Match::sameThread, record(Status::idle, now - 90s)).quietFor(now), 90.0);
    EXPECT_EQ(copy(Match::sameThread, record(Status::idle, now + 1min)).quietFor(now), -60.0);
    EXPECT_FALSE(copy(Match::sameThread, record(Status::idle, std::nullopt)).quietFor(now));

    auto local = copy(Match::sameThread, record(Status::busy));
    // process() joins the record's pid with the instance's machine: the same 4242 is a local
    // process here and a process on box below.
    EXPECT_EQ(local.process(), ProcessRef::local(4242));
    EXPECT_EQ(local.provider(), ProviderID::claudeCode);
    EXPECT_FALSE(local.wouldShareOneTranscript());
    auto remote = copy(Match::sameConversation, record(Status::busy),
                       ProviderInstance{box, ProviderID::codex});
    EXPECT_EQ(remote.process(), ProcessRef::remote(box, 4242));
    EXPECT_EQ(remote.provider(), ProviderID::codex);
    EXPECT_TRUE(remote.wouldShareOneTranscript());
}

// Match comes first: the sameConversation copy of unknown urgency beats the busy sameThread one in
// either order. Within one kind of match the higher urgency wins, and on a tie the copy listed
// first does, as with waitingA and waitingB.
TEST(ExternalSessionSurveyTest, PrincipalRanksByMatchThenUrgency) {
    // The survey's takenAt stays at now while the argument moves, so a changed result comes from
    // the time passed to principal().
    auto pick = [](std::vector<ExternalSession> matches, Date at) {
        return ExternalSessionSurvey{std::move(matches), Coverage::complete(), now, std::nullopt}
            .principal(at);
    };
    EXPECT_FALSE(pick({}, now));

    auto activeThread = copy(Match::sameThread, record(Status::busy, now, {}, {}, 1));
    auto unknownConversation = copy(Match::sameConversation, record(std::nullopt, now, {}, {}, 2));
    EXPECT_EQ(pick({activeThread, unknownConversation}, now), unknownConversation);
    EXPECT_EQ(pick({unknownConversation, activeThread}, now), unknownConversation);

    auto waitingA = copy(Match::sameConversation, record(Status::waiting, now, {}, {}, 3));
    auto waitingB = copy(Match::sameConversation, record(Status::waiting, now, {}, {}, 4));
    EXPECT_EQ(pick({waitingA, waitingB}, now), waitingA);

    auto dormant = copy(Match::sameConversation, record(Status::idle, now - 1h, {}, {}, 5));
    auto idle = copy(Match::sameConversation, record(Status::idle, now - 1min, {}, {}, 6));
    EXPECT_EQ(pick({dormant, idle}, now), idle);

    // The earlier idle copy leads until it turns dormant while its rival has not.
    auto earlier = copy(Match::sameConversation, record(Status::idle, now - 600s, {}, {}, 7));
    // At now both have been quiet for less than 900 s and tie as idle. At now + 400 s the ages are
    // 1000 s and 500 s, so earlier is dormant and later wins.
    auto later = copy(Match::sameConversation, record(Status::idle, now - 100s, {}, {}, 8));
    EXPECT_EQ(pick({earlier, later}, now), earlier);
    EXPECT_EQ(pick({earlier, later}, now + 400s), later);
}

// Clear needs no match, complete coverage and a machine that answered. Inconclusive means no match
// together with coverage that is not complete; a silent machine does not bring it about by itself.
// The two are therefore not opposites: a match, or complete coverage with a silent machine, makes
// both false.
TEST(ExternalSessionSurveyTest, ClearAndInconclusive) {
    auto found = copy(Match::sameThread, record(Status::busy));
    struct Case {
        const char *what;
        ExternalSessionSurvey survey;
        bool clear, inconclusive;
    };
    for (const auto &[what, survey, clear, inconclusive] : {
             Case{"nothing, complete", {{}, Coverage::complete(), now, std::nullopt}, true, false},
             Case{"machine silent", {{}, Coverage::complete(), now, "timed out"}, false, false},
             Case{"partial with none unreadable",
                  {{}, Coverage::partial(0, 2), now, std::nullopt},
                  false,
                  true},
             Case{"unavailable and silent",
                  {{}, Coverage::unavailable("x"), now, "timed out"},
                  false,
                  true},
             Case{"a match, complete",
                  {{found}, Coverage::complete(), now, std::nullopt},
                  false,
                  false},
             Case{"a match, partial",
                  {{found}, Coverage::partial(1, 2), now, std::nullopt},
                  false,
                  false},
         }) {
        EXPECT_EQ(survey.isClear(), clear) << what;
        EXPECT_EQ(survey.isInconclusive(), inconclusive) << what;
    }
}

TEST(ExternalSessionSurveyTest, EqualityCoversEveryField) {
    ExternalSessionSurvey base{
        {copy(Match::sameThread, record(Status::busy))}, Coverage::complete(), now, std::nullopt};
    EXPECT_EQ(base, base);
    EXPECT_EQ(std::hash<ExternalSessionSurvey>{}(base),
              std::hash<ExternalSessionSurvey>{}(ExternalSessionSurvey(base)));
    auto changed = base;
    changed.takenAt = now + 1s;
    EXPECT_NE(base, changed);
    // Going back to base before the next edit keeps the changes from adding up, so one field
    // explains the inequality.
    changed = base;
    changed.machineDidNotAnswer = "";
    EXPECT_NE(base, changed);
    changed = base;
    // Reaches into a match, showing that the list is compared by its contents, down to the holder,
    // and not just by its length.
    changed.matches[0].holder = ExternalSession::Holder::codexService;
    EXPECT_NE(base, changed);
}
