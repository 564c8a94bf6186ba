/*
 * Tests how store.apply() and ingest() turn chunks of prompts into stored rows. A chunk appends to
 * or replaces a session's prompts and moves its source's cursor, and prompts whose session has no
 * row yet are parked in deferred_queries until an ingest creates it. The tests follow the
 * numbering of prompts, the search rows kept beside them, which source owns a session, and which
 * keys and sources an instance may write. Order matters throughout, since each call works on the
 * cursor, owner and parked rows left by the one before.
 */
#include "StoreTestSupport.h"

#include "CorvaneCore/Database/PromptSizeTable.h"

using namespace corvane;
using namespace corvane::core;
using namespace corvane::core::testing;

namespace {

using Kind = QuerySource::Kind;
using Mode = QueryChunk::Mode;

class SessionStoreQueryChunkTests : public StoreTest {
protected:
    const ProviderInstance local = ProviderInstance::local(ProviderID::claudeCode);

    // Without an instance the chunk counts as read by this computer.
    void apply(const QueryChunk &chunk, std::optional<ProviderInstance> instance = std::nullopt) {
        store.apply(chunk, instance.value_or(local));
    }

    // Gives each prompt as its number and text, such as "0:only", so one comparison covers order,
    // numbering and content. It reads at most 100 prompts; tests with longer lists query the store
    // directly.
    std::vector<std::string> stored(const std::string &id) {
        std::vector<std::string> texts;
        for (const auto &query : store.queries(key(id), 100))
            texts.push_back(std::to_string(query.sequence) + ":" + query.previewText);
        return texts;
    }

    int parked() { return *value<int>("SELECT COUNT(*) FROM deferred_queries"); }
};

TEST_F(SessionStoreQueryChunkTests, PromptsAreStoredInSequenceOrderWithTheirFoldedText) {
    ingest({discovered("s1", at(2026, 3, 1))});
    // The list is given out of order, and the stored order must follow the sequence numbers 0, 1,
    // 2.
    std::vector<UserQuery> list{UserQuery(2, "third"), UserQuery(0, "Ça Marche"),
                                UserQuery(1, "second")};
    apply(chunk("claude:transcript:s1", Kind::transcript, Mode::append, 10, {{key("s1"), list}}));
    EXPECT_EQ(stored("s1"), (std::vector<std::string>{"0:Ça Marche", "1:second", "2:third"}));
    // Only the search text loses case and accents. The session's first and last prompt keep the
    // text as typed.
    EXPECT_EQ(store.queries(key("s1"), 1)[0].searchText(), "ca marche");
    EXPECT_EQ(value<std::string>("SELECT first_query FROM sessions"), "Ça Marche");
    EXPECT_EQ(value<std::string>("SELECT last_query FROM sessions"), "third");

    // An append continues after the stored prompts; a replacement starts again from 0.
    apply(chunk("claude:transcript:s1", Kind::transcript, Mode::append, 20,
                {{key("s1"), prompts({"fourth"})}}));
    EXPECT_EQ(stored("s1").back(), "3:fourth");
    // The offset goes back from 20 to 5, which a replacement may do: it is not measured against
    // the stored cursor.
    apply(chunk("claude:transcript:s1", Kind::transcript, Mode::replaceAll, 5,
                {{key("s1"), prompts({"only"})}}));
    EXPECT_EQ(stored("s1"), (std::vector<std::string>{"0:only"}));
    EXPECT_EQ(value<std::string>("SELECT last_query FROM sessions"), "only");
}

TEST_F(SessionStoreQueryChunkTests, LongPromptListsAreStoredWholeAndFoundBySearch) {
    // Lists of many prompts, appended to and replaced, keep every prompt, its number and its
    // search row.
    for (int count : {1, 199, 200, 201, 450}) {
        SCOPED_TRACE(count);
        // The closing "end" keeps the ids apart in the trigram index, which matches inside words:
        // "list1" would also be found in "list199", but "list1end" is not.
        std::string id = "list" + std::to_string(count) + "end";
        ingest({discovered(id, at(2026, 3, 1))});
        std::vector<UserQuery> list;
        // Built from the highest number down, so the store has to bring even long lists into
        // order.
        for (int n = count - 1; n >= 0; --n)
            list.emplace_back(n, "prompt " + std::to_string(n) + " of " + id);
        apply(chunk("claude:transcript:" + id, Kind::transcript, Mode::replaceAll, 10,
                    {{key(id), list}}));
        // An append after a full list continues the numbering.
        apply(chunk("claude:transcript:" + id, Kind::transcript, Mode::append, 20,
                    {{key(id), prompts({"appended to " + id})}}));

        auto queries = store.queries(key(id), 1000);
        ASSERT_EQ(queries.size(), static_cast<std::size_t>(count + 1));
        for (int n = 0; n < count; ++n) {
            EXPECT_EQ(queries[n].sequence, n);
            EXPECT_EQ(queries[n].previewText, "prompt " + std::to_string(n) + " of " + id);
        }
        // Numbers start at 0, so the appended prompt gets the number equal to count: after 450
        // prompts numbered 0 to 449 it is 450.
        EXPECT_EQ(queries.back().sequence, count);
        // Each text of this session contains its id, the appended one included, so the number of
        // hits equals the number of stored prompts.
        EXPECT_EQ(value<std::int64_t>("SELECT COUNT(*) FROM queries_fts WHERE queries_fts MATCH ?",
                                      "\"" + id + "\""),
                  count + 1);
        EXPECT_EQ(value<std::string>("SELECT last_query FROM sessions WHERE session_key = ?",
                                     key(id).rawValue()),
                  "appended to " + id);
    }
}

TEST_F(SessionStoreQueryChunkTests, EveryChangeOfThePromptsChangesTheirSearchRows) {
    // The search finds for a word exactly the stored prompts whose folded text holds it: a prompt
    // without its search row, or a search row left behind by a prompt, shows as a difference.
    // Every stored prompt's size is known, as the trigram index holds it.
    auto expectSearchInStep = [&](const char *step) {
        SCOPED_TRACE(step);
        database.writer.read([&](SQLiteConnection &db) {
            promptSizeTable::Reader sizes(db.handle());
            // The left join keeps a prompt that has no size record in the index and gives NULL for
            // it, which the assertion below reports. An inner join would silently drop it.
            auto records = db.prepare("SELECT q.id, d.sz FROM session_queries q\n"
                                      "LEFT JOIN queries_fts_docsize d ON d.id = q.id ORDER BY q.id");
            while (records.step()) {
                const auto id = records.column<std::int64_t>(0);
                const auto record = records.column<std::optional<Bytes>>(1);
                // A failed ASSERT leaves only this lambda, so the word comparisons after the read
                // still run.
                ASSERT_TRUE(record) << id;
                // The size table must agree with the size decoded from the index's own record for
                // the same prompt.
                EXPECT_EQ(sizes.of(id), static_cast<std::uint32_t>(promptSizeTable::sizeOfDocsizeRecord(
                                            record->data(), static_cast<int>(record->size()))))
                    << id;
            }
        });
        // The word "prompt" is in every text used here, so its round compares all stored prompts
        // with the whole of both indexes.
        for (std::string word : {"alpha", "beta", "gamma", "delta", "epsilon", "zeta", "prompt"}) {
            auto ids = [&](const std::string &sql, const std::string &argument) {
                return database.writer.read([&](SQLiteConnection &db) {
                    return db.fetchValues<std::int64_t>(sql, argument);
                });
            };
            // LIKE reads the prompt rows themselves and so serves as the reference for both
            // indexes. All three queries sort by id, which makes the lists comparable element by
            // element.
            auto stored = ids("SELECT id FROM session_queries WHERE text_folded LIKE ? ORDER BY id",
                              "%" + word + "%");
            EXPECT_EQ(ids("SELECT rowid FROM queries_fts WHERE queries_fts MATCH ? ORDER BY rowid",
                          "\"" + word + "\""),
                      stored)
                << word;
            // The star makes this a prefix search, unlike the plain phrase sent to the other
            // index.
            EXPECT_EQ(ids("SELECT rowid FROM queries_suffix_fts WHERE queries_suffix_fts MATCH ? "
                          "ORDER BY rowid",
                          "\"" + word + "\"*"),
                      stored)
                << word;
        }
    };
    auto remote = machine("a1b2c3d4e5f6");
    ProviderInstance remoteInstance{remote, ProviderID::claudeCode};
    ingest({discovered("s1", at(2026, 3, 1)), discovered("s2", at(2026, 3, 1))});
    ingest({discovered("r1", at(2026, 3, 1), "/srv", ProviderID::claudeCode, remote)}, {}, {},
           remoteInstance);

    // One chunk may carry prompts of several sessions, here s1 and s2 from the transcript of s1.
    apply(chunk("claude:transcript:s1", Kind::transcript, Mode::append, 10,
                {{key("s1"), prompts({"Alpha prompt", "beta prompt"})},
                 {key("s2"), prompts({"gamma prompt"})}}));
    expectSearchInStep("first prompts");
    apply(chunk("claude:transcript:s1", Kind::transcript, Mode::append, 20,
                {{key("s1"), prompts({"gamma prompt"})}}));
    expectSearchInStep("an append");
    apply(chunk("claude:transcript:s1", Kind::transcript, Mode::replaceAll, 30,
                {{key("s1"), prompts({"delta prompt"})}}));
    expectSearchInStep("a replacement");
    // The comparison alone would also pass if the old prompts and their search rows had both
    // stayed, so their absence is checked directly.
    EXPECT_EQ(value<int>("SELECT COUNT(*) FROM session_queries WHERE text_folded LIKE '%alpha%'"),
              0);

    // One write stores a session's prompts, then replaces them while their search rows are
    // still owed to the end of the write.
    ingest({discovered("s2", at(2026, 3, 1))},
           {chunk("claude:transcript:s2", Kind::transcript, Mode::append, 40,
                  {{key("s2"), prompts({"beta prompt", "alpha prompt"})}}),
            chunk("claude:transcript:s2", Kind::transcript, Mode::replaceAll, 50,
                  {{key("s2"), prompts({"gamma prompt"})}})});
    expectSearchInStep("a replacement within one write");
    // This command makes SQLite check the index as a whole and fail the statement if it is
    // inconsistent. It also reaches damage that none of the listed words would show.
    database.writer.write([](SQLiteConnection &db) {
        db.execute("INSERT INTO queries_fts (queries_fts) VALUES ('integrity-check')");
        db.execute(
            "INSERT INTO queries_suffix_fts (queries_suffix_fts) VALUES ('integrity-check')");
    });

    // The session s3 has no row yet, so its prompt is parked and gets its search rows only when
    // the ingest below replays it.
    apply(chunk("claude:transcript:s3", Kind::transcript, Mode::append, 10,
                {{key("s3"), prompts({"epsilon prompt"})}}));
    ingest({discovered("s3", at(2026, 3, 1))});
    expectSearchInStep("parked prompts replayed");
    apply(chunk("a1b2c3d4e5f6/claude:transcript:r1", Kind::transcript, Mode::append, 10,
                {{key("r1", ProviderID::claudeCode, remote), prompts({"zeta prompt"})}}),
          remoteInstance);
    expectSearchInStep("a machine's prompts");
    // Left are "delta prompt" in s1, "gamma prompt" in s2, "epsilon prompt" in s3 and "zeta
    // prompt" on the remote machine.
    EXPECT_EQ(value<int>("SELECT COUNT(*) FROM session_queries"), 4);

    // Deleting sessions takes their prompts' search rows with them.
    store.forgetDerivedRows(remote);
    expectSearchInStep("a machine's sessions deleted");
    // Only the remote machine's "zeta prompt" went.
    EXPECT_EQ(value<int>("SELECT COUNT(*) FROM session_queries"), 3);
}

TEST_F(SessionStoreQueryChunkTests, AnAppendAlreadyAppliedIsSkipped) {
    ingest({discovered("s1", at(2026, 3, 1))});
    auto first = chunk("claude:transcript:s1", Kind::transcript, Mode::append, 100,
                       {{key("s1"), prompts({"one"})}});
    apply(first);
    struct Case {
        const char *name;
        std::uint64_t inode;
        std::uint64_t offset;
        Mode mode;
        bool applied;
    };
    // The stored cursor stands at offset 100. An append from the same file at 100 or below brings
    // nothing new and is skipped. Another inode means another file, so its offset of 50 says
    // nothing about what was read before, and a replacement is applied at any offset.
    const Case cases[] = {
        {"same file, same offset", 7, 100, Mode::append, false},
        {"same file, earlier offset", 7, 50, Mode::append, false},
        {"another file", 8, 50, Mode::append, true},
        {"a replacement", 7, 50, Mode::replaceAll, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        auto again = chunk("claude:transcript:s1", Kind::transcript, c.mode, c.offset,
                           {{key("s1"), prompts({c.name})}});
        // The inode is set on the finished chunk, because the helper takes only the offset.
        again.cursor.inode = c.inode;
        std::size_t before = stored("s1").size();
        apply(again);
        auto cursor = store.cursor(again.source);
        ASSERT_TRUE(cursor);
        if (c.applied) {
            EXPECT_EQ(cursor->inode, c.inode);
            // The new prompt must be the last one, whether it was appended after "one" or replaced
            // it.
            EXPECT_NE(stored("s1").back().find(c.name), std::string::npos);
        } else {
            EXPECT_EQ(stored("s1").size(), before);
        }
        // Back to the first state for the next case.
        apply(chunk("claude:transcript:s1", Kind::transcript, Mode::replaceAll, 100,
                    {{key("s1"), prompts({"one"})}}));
    }
}

TEST_F(SessionStoreQueryChunkTests, PromptsWithoutARowAreParkedAndReplayedOnceItExists) {
    // No session row exists yet, so both prompts are parked. They arrive out of order and with
    // gaps in their numbers.
    apply(chunk("claude:transcript:s1", Kind::transcript, Mode::append, 10,
                {{key("s1"), {UserQuery(5, "five"), UserQuery(3, "three")}}}));
    EXPECT_EQ(parked(), 2);
    EXPECT_EQ(value<std::int64_t>("SELECT MIN(seq) FROM deferred_queries"), 3);
    // The cursor moved even though nothing could be placed.
    EXPECT_EQ(store
                  .cursor(QuerySource{
                      "claude:transcript:s1", ProviderID::claudeCode, Kind::transcript, {}})
                  ->byteOffset,
              10u);

    ingest({discovered("s1", at(2026, 3, 1))});
    EXPECT_EQ(parked(), 0);
    // The parked numbers 3 and 5 decide only the order. On replay the prompts are numbered afresh
    // as 0 and 1.
    EXPECT_EQ(stored("s1"), (std::vector<std::string>{"0:three", "1:five"}));
    // Replaying also makes the transcript the owner of the session's prompts, as a direct append
    // would.
    EXPECT_EQ(value<std::string>("SELECT query_source FROM sessions"), "claude:transcript:s1");
}

TEST_F(SessionStoreQueryChunkTests, PromptsParkedByTwoPassesKeepTheirParkingOrder) {
    // Every pass of a shared history numbers its prompts from 0.
    apply(chunk("claude:history", Kind::sharedHistory, Mode::append, 10,
                {{key("s1"), {UserQuery(1, "second"), UserQuery(0, "first")}}}));
    // A clock set back between the passes must not reorder them either.
    clock->set(at(2026, 3, 4));
    apply(chunk("claude:history", Kind::sharedHistory, Mode::append, 20,
                {{key("s1"), prompts({"third", "fourth"})}}));
    ASSERT_EQ(parked(), 4);

    ingest({discovered("s1", at(2026, 3, 1))});
    // Ordering by number alone would mix the passes, since both contain a 0 and a 1. Ordering by
    // parking time would put the second pass first, as its clock is earlier. The order in which
    // the passes were parked has to decide.
    EXPECT_EQ(stored("s1"),
              (std::vector<std::string>{"0:first", "1:second", "2:third", "3:fourth"}));
    EXPECT_EQ(value<std::string>("SELECT last_query FROM sessions"), "fourth");
}

TEST_F(SessionStoreQueryChunkTests, AParkedReplacementAbsorbsLaterAppends) {
    ingest({discovered("s1", at(2026, 3, 1))});
    apply(chunk("claude:transcript:s2", Kind::transcript, Mode::append, 10,
                {{key("s2"), prompts({"old"})}}));
    // The replacement discards the parked "old", just as it would discard stored prompts.
    apply(chunk("claude:transcript:s2", Kind::transcript, Mode::replaceAll, 10,
                {{key("s2"), prompts({"a", "b"})}}));
    apply(chunk("claude:transcript:s2", Kind::transcript, Mode::append, 20,
                {{key("s2"), {UserQuery(2, "c")}}}));
    // The appended "c" is parked under the mode of the replacement before it, so "a", "b" and "c"
    // are replayed as one replacement.
    EXPECT_EQ(*value<int>("SELECT COUNT(*) FROM deferred_queries WHERE mode = 'replaceAll'"), 3);
    EXPECT_EQ(parked(), 3);

    ingest({discovered("s2", at(2026, 3, 1))});
    EXPECT_EQ(stored("s2"), (std::vector<std::string>{"0:a", "1:b", "2:c"}));
}

TEST_F(SessionStoreQueryChunkTests, ATranscriptOwnsItsSessionsPromptsAgainstTheSharedHistory) {
    ingest({discovered("s1", at(2026, 3, 1))});
    // As long as no transcript has claimed the session, the shared history may fill it.
    apply(chunk("claude:history", Kind::sharedHistory, Mode::append, 10,
                {{key("s1"), prompts({"from history"})}}));
    EXPECT_EQ(stored("s1"), (std::vector<std::string>{"0:from history"}));

    apply(chunk("claude:transcript:s1", Kind::transcript, Mode::replaceAll, 10,
                {{key("s1"), prompts({"from transcript"})}}));
    // The offset rises from 10 to 20, so the cursor does not hold this append back. It is dropped
    // because the session now belongs to its transcript.
    apply(chunk("claude:history", Kind::sharedHistory, Mode::append, 20,
                {{key("s1"), prompts({"history again"})}}));
    EXPECT_EQ(stored("s1"), (std::vector<std::string>{"0:from transcript"}));
    EXPECT_EQ(value<std::string>("SELECT query_source FROM sessions"), "claude:transcript:s1");

    // An empty append still claims the session for its source.
    ingest({discovered("s2", at(2026, 3, 1))});
    apply(chunk("claude:transcript:s2", Kind::transcript, Mode::append, 10, {{key("s2"), {}}}));
    EXPECT_EQ(value<std::string>("SELECT query_source FROM sessions WHERE session_key = ?",
                                 key("s2").rawValue()),
              "claude:transcript:s2");
}

TEST_F(SessionStoreQueryChunkTests, TheParkingTableHoldsAtMostTwentyThousandPrompts) {
    // Fill the table to its limit in one statement, oldest first.
    execute("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 19999)\n"
            "INSERT INTO deferred_queries (source_key, source_kind, session_key, mode, seq, text,\n"
            "  text_folded, ts, deferred_at)\n"
            "SELECT 'claude:history', 'sharedHistory', 'claude:filler', 'append', i, 'x', 'x',\n"
            "  NULL, '2026-01-01 00:00:00.000' FROM n");
    // There are 19999 rows before this call, so this prompt brings the table exactly to its limit
    // and nothing is pushed out.
    apply(chunk("claude:transcript:a", Kind::transcript, Mode::append, 10,
                {{key("a"), prompts({"fills the table"})}}));
    EXPECT_EQ(parked(), 20000);
    // The next prompt would make 20001 rows. The total stays at 20000 because one old row gives
    // way to the new one. All filler rows share one parking time, so time alone does not single
    // out the first of them.
    apply(chunk("claude:transcript:b", Kind::transcript, Mode::append, 10,
                {{key("b"), prompts({"one too many"})}}));
    EXPECT_EQ(parked(), 20000);
    // The oldest row went, the newest stayed.
    EXPECT_EQ(*value<int>("SELECT COUNT(*) FROM deferred_queries WHERE seq = 1"), 0);
    EXPECT_EQ(*value<int>("SELECT COUNT(*) FROM deferred_queries WHERE text = 'one too many'"), 1);
}

TEST_F(SessionStoreQueryChunkTests, KeysAndSourcesOfAnotherInstanceAreRefused) {
    auto remote = machine("a1b2c3d4e5f6");
    ProviderInstance remoteInstance{remote, ProviderID::claudeCode};
    ingest({discovered("s1", at(2026, 3, 1))});
    ingest({discovered("r1", at(2026, 3, 1), "/srv", ProviderID::claudeCode, remote)}, {}, {},
           remoteInstance);

    // Two conditions have to hold: the machine named by the source must be the instance's machine,
    // and the session key must belong to the same provider and machine. A case is written only
    // when both do.
    struct Case {
        const char *source;
        ProviderInstance instance;
        SessionKey key;
        bool written;
    };
    const Case cases[] = {
        {"claude:transcript:s1", local, key("s1"), true},
        {"a1b2c3d4e5f6/claude:transcript:r1", remoteInstance,
         key("r1", ProviderID::claudeCode, remote), true},
        // A remote machine's source read by this computer's instance, and the reverse.
        {"a1b2c3d4e5f6/claude:transcript:r1", local, key("s1"), false},
        {"claude:transcript:s1", remoteInstance, key("r1", ProviderID::claudeCode, remote), false},
        // Text before "/" that is no machine id names this computer.
        {"notamachine/claude:x", local, key("s1"), true},
        // Keys of another provider, another machine or a launch never belong.
        {"claude:transcript:s1", local, key("s1", ProviderID::codex), false},
        {"claude:transcript:s1", local, key("r1", ProviderID::claudeCode, remote), false},
        {"claude:transcript:s1", local, SessionKey::launch(ExecutionID()), false},
    };
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.source) + " " + c.key.rawValue());
        std::string text = "case " + std::to_string(n++);
        auto queries =
            chunk(c.source, Kind::transcript, Mode::append, 10 * n, {{c.key, prompts({text})}});
        // The counter was raised when the text was built, so the offsets run 10, 20, 30 and on.
        // Several cases share a source, and with a fixed offset a later append would be skipped as
        // already applied, which would look like a refusal.
        store.apply(queries, c.instance);
        // Stored and parked prompts are added up, because a refused prompt must not end up in the
        // parking table either.
        EXPECT_EQ(*value<int>("SELECT COUNT(*) FROM session_queries WHERE text = ?", text) +
                      *value<int>("SELECT COUNT(*) FROM deferred_queries WHERE text = ?", text),
                  c.written ? 1 : 0);
    }
    // A refused source stores no cursor; a refused key still lets the cursor move.
    EXPECT_EQ(*value<int>("SELECT COUNT(*) FROM ingest_sources WHERE instance = 'claude' AND "
                          "source_key LIKE 'a1b2c3d4e5f6/%'"),
              0);
}

} // namespace
