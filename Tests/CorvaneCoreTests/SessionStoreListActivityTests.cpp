/*
 * Seeds sessions with timed prompts and checks what store.listActivity() derives from them: per
 * thread, the time of the last prompt and whether a long pause lies before a later prompt, and
 * over the listed sessions, the quarter hours in which prompts were typed. The typed() helper
 * sends a session and its prompts through one ingest() call. Some tests then edit the rows with
 * SQL, to archive a session or damage a time, before they read the activity.
 */
#include "CorvaneCore/Database/DatabaseError.h"
#include "StoreTestSupport.h"

using namespace corvane;
using namespace corvane::core;
using namespace corvane::core::testing;
using namespace std::chrono_literals;

namespace {

class SessionStoreListActivityTests : public StoreTest {
protected:
    // A session whose prompts were typed at the given times.
    void typed(const std::string &id, std::vector<std::optional<Date>> times,
               std::optional<std::string> conversation = std::nullopt,
               const std::optional<MachineID> &on = std::nullopt) {
        auto session = discovered(id, at(2026, 3, 5), "/work/app", ProviderID::claudeCode, on);
        session.conversationID = std::move(conversation);
        std::vector<UserQuery> list;
        // The index becomes the sequence number, so a test can address one prompt by seq. A time
        // of std::nullopt gives a prompt without a time.
        for (std::size_t i = 0; i < times.size(); ++i)
            list.emplace_back(static_cast<std::int64_t>(i), "prompt", std::nullopt, times[i]);
        ProviderInstance instance{on, ProviderID::claudeCode};
        // A remote session's source carries the machine id in front, as in
        // "a1b2c3d4e5f6/claude:transcript:far", and must agree with the instance given to
        // ingest().
        std::string source =
            (on ? on->rawValue() + "/" : std::string()) + "claude:transcript:" + id;
        ingest({session},
               {chunk(source, QuerySource::Kind::transcript, QueryChunk::Mode::replaceAll, 10,
                      {{session.key, list}})},
               {}, instance);
    }

    // The machine is part of a thread's identity: the same conversation id on two machines names
    // two threads.
    static ActivityThread conversation(const std::string &id,
                                       std::optional<MachineID> on = std::nullopt) {
        return ActivityThread::conversation(std::move(on), id);
    }
};

TEST_F(SessionStoreListActivityTests, AThreadIsReturnedToAfterAPauseOfFourHours) {
    Date start = at(2026, 3, 1, 8);
    // The pauses of 3 h 59 min and 4 h 1 min lie one minute to either side of the limit.
    typed("short", {start, start + 3h + 59min}, "c1");
    typed("long", {start, start + 4h + 1min}, "c2");
    auto activity = store.listActivity();
    EXPECT_FALSE(activity.threads.at(conversation("c1")).wasReturnedTo);
    EXPECT_TRUE(activity.threads.at(conversation("c2")).wasReturnedTo);
    EXPECT_EQ(activity.threads.at(conversation("c2")).lastPromptAt, start + 4h + 1min);
}

TEST_F(SessionStoreListActivityTests, ThreadsSpanSegmentsMachinesAndSoloSessions) {
    Date start = at(2026, 3, 1, 8);
    // The gap that makes the thread returned to lies between two segments.
    typed("seg1", {start}, "conv");
    typed("seg2", {start + 1h}, "conv");
    // The local prompts are at 8:00, 9:00, 14:00 and 15:00. No segment has a long pause inside it,
    // so the five hours from 9:00 to 14:00 appear only when the segments are merged by
    // conversation.
    typed("seg3", {start + 6h, start + 7h}, "conv");
    auto remote = machine("a1b2c3d4e5f6");
    typed("far", {start + 2h}, "conv", remote);
    typed("solo", {start + 3h});
    // A thread whose prompts all lack a time has no last prompt and is left out, which is why
    // three threads are counted below and not four.
    typed("untimed", {std::nullopt, std::nullopt}, "quiet");

    auto activity = store.listActivity();
    EXPECT_EQ(activity.threads.size(), 3u);
    EXPECT_EQ(activity.threads.at(conversation("conv")), (ThreadActivity{start + 7h, true}));
    EXPECT_EQ(activity.threads.at(conversation("conv", remote)),
              (ThreadActivity{start + 2h, false}));
    EXPECT_EQ(activity.threads.at(ActivityThread::session(key("solo"))).lastPromptAt, start + 3h);
}

TEST_F(SessionStoreListActivityTests, OnlyListedSessionsCountArchivedOnesIncluded) {
    Date start = at(2026, 3, 1, 8);
    typed("archived", {start}, "a");
    typed("automated", {start}, "b");
    typed("deleted", {start}, "c");
    // Archiving is recorded in the user's own table and does not hide the activity, while the
    // origin and availability set below take a session out of it.
    execute("INSERT INTO session_user (session_key, archived) VALUES (?, 1)",
            key("archived").rawValue());
    execute("UPDATE sessions SET origin = 'automated' WHERE session_key = ?",
            key("automated").rawValue());
    execute("UPDATE sessions SET availability = 'transcript_deleted' WHERE session_key = ?",
            key("deleted").rawValue());
    auto activity = store.listActivity();
    EXPECT_EQ(activity.threads.size(), 1u);
    EXPECT_TRUE(activity.threads.contains(conversation("a")));
    EXPECT_EQ(activity.promptTimes.size(), 1u);
}

TEST_F(SessionStoreListActivityTests, PromptTimesAreQuarterHourBucketsNewestFirst) {
    EXPECT_EQ(store.listActivity(), ListActivity{});
    // The first two times share the bucket that starts at 10:00, and 10:15:00 already opens the
    // next, so three prompts give two entries.
    typed("s", {at(2026, 3, 1, 10, 0, 0), at(2026, 3, 1, 10, 14, 59), at(2026, 3, 1, 10, 15, 0)});
    EXPECT_EQ(store.listActivity().promptTimes,
              (std::vector<Date>{at(2026, 3, 1, 10, 15), at(2026, 3, 1, 10, 0)}));

    // These 2500 prompts, 15 minutes apart, fall into 2500 buckets that end in January. With the
    // two of March 1 there are 2502, of which the newest 2000 are kept.
    std::vector<std::optional<Date>> many;
    for (int i = 0; i < 2500; ++i)
        many.push_back(at(2026, 1, 1) + std::chrono::minutes(15 * i));
    typed("busy", many);
    auto times = store.listActivity().promptTimes;
    ASSERT_EQ(times.size(), 2000u);
    EXPECT_EQ(times.front(), at(2026, 3, 1, 10, 15));
    EXPECT_GT(times[0], times[1]);
}

TEST_F(SessionStoreListActivityTests, ATimeThatIsNoDateMakesNoGapUnlessItIsTheLatest) {
    Date start = at(2026, 3, 1, 8);
    typed("odd", {start, start + 1h}, "c1");
    typed("bad", {start}, "c2");
    // Sorted before every date, the odd text is not the latest: it only makes no gap.
    execute("UPDATE session_queries SET ts = '1999-xx' WHERE seq = 0 AND session_id = "
            "(SELECT id FROM sessions WHERE session_key = ?)",
            key("odd").rawValue());
    auto activity = store.listActivity();
    // The last valid prompt still gives the thread its time. The damaged one adds no bucket
    // either: the two prompt times are the start from "bad" and one hour later from "odd".
    EXPECT_EQ(activity.threads.at(conversation("c1")), (ThreadActivity{start + 1h, false}));
    EXPECT_EQ(activity.promptTimes.size(), 2u);

    // As the latest, it is a damaged row.
    execute("UPDATE session_queries SET ts = 'not a date' WHERE session_id = "
            "(SELECT id FROM sessions WHERE session_key = ?)",
            key("bad").rawValue());
    // One damaged latest time fails the whole call, although the other thread could still be read.
    EXPECT_THROW(store.listActivity(), DatabaseError);
}

} // namespace
