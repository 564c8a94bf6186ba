/*
 * Checks what the store remembers between ingests: read cursors, the transcripts that make up a
 * thread, deletion marks and user-entered data. Tests feed sessions through ingest or apply and
 * read them back by key. Where a state cannot be reached that way, such as a damaged cursor, they
 * change the tables with SQL.
 */
#include "StoreTestSupport.h"

using namespace corvane;
using namespace corvane::core;
using namespace corvane::core::testing;

namespace {

class SessionStoreCursorTests : public StoreTest {
protected:
    const ProviderInstance local = ProviderInstance::local(ProviderID::claudeCode);

    // Ingests one session at a time. Segments given the same conversation form one thread.
    void segment(const std::string &id, Date lastActivity, const std::string &conversation) {
        auto session = discovered(id, lastActivity);
        session.conversationID = conversation;
        ingest({session});
    }

    // Keeps the order the store returns, since that order is part of what is tested.
    std::vector<std::string> transcripts(const std::string &id) {
        std::vector<std::string> result;
        for (const auto &transcript : store.threadTranscripts(key(id)))
            result.push_back(transcript.key.identifier() + "=" + transcript.url.native());
        return result;
    }
};

TEST_F(SessionStoreCursorTests, CursorsRoundTripAndUnreadableOnesReadAsNone) {
    EXPECT_FALSE(store.providerCursor(local));
    IndexCursor discovery{at(2026, 3, 1), bytes::fromText("{\"state\":1}")};
    // An ingest without sessions still saves the discovery cursor, and only for the given
    // instance: codex has none afterwards.
    ingest({}, {}, {}, local, discovery);
    EXPECT_EQ(store.providerCursor(local), discovery);
    EXPECT_FALSE(store.providerCursor(ProviderInstance::local(ProviderID::codex)));

    auto history =
        chunk("claude:history", QuerySource::Kind::sharedHistory, QueryChunk::Mode::append, 42, {});
    // The comparison below covers the whole cursor, so an unfinished line and an empty state must
    // both come back unchanged.
    history.cursor.partialLine = bytes::fromText("half a li");
    history.cursor.providerState = Bytes{};
    store.apply(history, local);
    store.apply(chunk("claude:transcript:x", QuerySource::Kind::transcript,
                      QueryChunk::Mode::append, 7, {}),
                local);
    EXPECT_EQ(store.cursor(history.source), history.cursor);

    execute(
        "UPDATE ingest_sources SET cursor = x'7b6e6f' WHERE source_key = 'claude:transcript:x'");
    // A damaged cursor must read as absent instead of failing the lookup. The damaged source row
    // is likewise skipped, leaving claude:history as the single entry.
    execute("UPDATE provider_state SET cursor = 'not json'");
    EXPECT_FALSE(store.providerCursor(local));
    auto cursors = store.sourceCursors(local);
    ASSERT_EQ(cursors.size(), 1u);
    EXPECT_EQ(cursors.begin()->first, "claude:history");
    EXPECT_TRUE(store.sourceCursors(ProviderInstance::local(ProviderID::codex)).empty());
    // Asked for some sources: only those the instance stored and that can be read.
    std::vector<std::string> some{"claude:history", "claude:transcript:x", "claude:never"};
    // Three are asked for and one comes back: the transcript's cursor is unreadable and
    // claude:never was not stored.
    auto among = store.sourceCursorsAmong(local, some);
    ASSERT_EQ(among.size(), 1u);
    EXPECT_EQ(among.at("claude:history"), history.cursor);
    EXPECT_TRUE(store.sourceCursorsAmong(ProviderInstance::local(ProviderID::codex), some).empty());
}

TEST_F(SessionStoreCursorTests, ThreadTranscriptsRunOldestFirstAndEndAtTheKey) {
    segment("s1", at(2026, 3, 1), "conv");
    // Ingested out of date order, so the expected order cannot come from insertion.
    segment("s3", at(2026, 3, 3), "conv");
    segment("s2b", at(2026, 3, 2), "conv");
    segment("s2a", at(2026, 3, 2), "conv");
    segment("other", at(2026, 3, 4), "elsewhere");
    ingest({discovered("solo", at(2026, 3, 1))});

    // s2a and s2b share a date, so the key decides and s2a comes first. The list stops at s2b,
    // leaving out s3.
    EXPECT_EQ(transcripts("s2b"),
              (std::vector<std::string>{"s1=/logs/s1.jsonl", "s2a=/logs/s2a.jsonl",
                                        "s2b=/logs/s2b.jsonl"}));
    EXPECT_EQ(transcripts("s3").size(), 4u);
    EXPECT_EQ(transcripts("solo"), (std::vector<std::string>{"solo=/logs/solo.jsonl"}));
    EXPECT_TRUE(transcripts("unknown").empty());
    EXPECT_EQ(store.newestSegment(key("s1"))->key().identifier(), "s3");
    EXPECT_EQ(store.newestSegment(key("solo"))->key().identifier(), "solo");
    EXPECT_FALSE(store.newestSegment(key("unknown")));

    // Equal activity: the greater key is the newer one.
    execute("UPDATE sessions SET last_activity_at = '2026-03-02 12:00:00.000' "
            "WHERE session_key = ?",
            key("s3").rawValue());
    // s3 now ties with s2a and s2b on activity and stays newest because its key sorts after
    // theirs.
    EXPECT_EQ(store.newestSegment(key("s1"))->key().identifier(), "s3");
}

TEST_F(SessionStoreCursorTests, ADeletedTranscriptDisappearsFromEveryLookupButTheRowStays) {
    segment("old", at(2026, 3, 1), "conv");
    segment("new", at(2026, 3, 2), "conv");
    auto codex = discovered("cx", at(2026, 3, 1), "/w", ProviderID::codex);
    // Stored under its own instance, which is why three transcripts are resumable overall but two
    // for the local Claude instance.
    ingest({codex}, {}, {}, ProviderInstance::local(ProviderID::codex));
    EXPECT_EQ(store.resumableTranscripts().size(), 3u);
    EXPECT_EQ(store.resumableTranscripts(local).size(), 2u);

    // An empty list must mark nothing; the path of "old" checked below would be gone if it meant
    // all sessions.
    store.markTranscriptsDeleted({});
    store.markTranscriptsDeleted({key("new")});
    EXPECT_FALSE(store.transcriptPath(key("new")));
    EXPECT_EQ(store.transcriptPath(key("old")), std::filesystem::path("/logs/old.jsonl"));
    // A thread is empty when asked for by a deleted key, even though "old" in the same
    // conversation still has its transcript.
    EXPECT_TRUE(transcripts("new").empty());
    EXPECT_EQ(transcripts("old").size(), 1u);
    // The newest segment falls back to "old", as a deleted transcript no longer counts.
    EXPECT_EQ(store.newestSegment(key("old"))->key().identifier(), "old");
    auto resumable = store.resumableTranscripts(local);
    EXPECT_EQ(resumable.size(), 1u);
    EXPECT_TRUE(resumable.contains(key("old")));
    auto row = store.session(key("new"));
    ASSERT_TRUE(row);
    EXPECT_EQ(row->availability(), SessionAvailability::transcriptDeleted);
}

TEST_F(SessionStoreCursorTests, RebuildingDerivedDataKeepsWhatTheUserEntered) {
    listed("s1", at(2026, 3, 1));
    // The name is tied to the session key, not to a row id, so it can outlive the session row.
    execute("INSERT INTO session_user (session_key, user_name, pinned) VALUES (?, 'Mine', 1)",
            key("s1").rawValue());
    ingest({}, {}, {}, local, IndexCursor{at(2026, 3, 1), {}});
    store.rebuildDerivedData();
    EXPECT_EQ(value<int>("SELECT COUNT(*) FROM sessions"), 0);
    EXPECT_EQ(value<int>("SELECT COUNT(*) FROM session_queries"), 0);
    // The cursor has to go along with the rows. Left in place, it would mark sessions as read that
    // the store no longer holds.
    EXPECT_FALSE(store.providerCursor(local));
    EXPECT_EQ(value<std::string>("SELECT user_name FROM session_user"), "Mine");

    // Read again, the session finds its name.
    listed("s1", at(2026, 3, 1));
    // The new row has the same key, which is enough to pick up the kept name.
    EXPECT_EQ(store.session(key("s1"))->displayName(), "Mine");
}

} // namespace
