/*
 * Checks how reads of sessions, their prompts and their projects are merged into the SQLite store,
 * and what is left when a write fails. A batch goes in through ingest together with the provider
 * instance it belongs to and, where given, the cursor to continue from; prompts and projects can
 * also arrive on their own through apply and applyProjects. Much depends on order, since a second
 * read of a session is merged with the stored row, and prompts may come before their session
 * exists. The outcome is mostly read straight from the tables, because parked prompts, chunk
 * sources and name search rows are kept there.
 */
#include "StoreTestSupport.h"

#include "CorvaneCore/Store/SessionRow.h"
#include "model/Json.h"

using namespace corvane;
using namespace corvane::core;
using namespace corvane::core::testing;

namespace {

class SessionStoreIngestionTests : public StoreTest {
protected:
    // The short id becomes a full key first, with key's default provider and machine, so sessions
    // of other instances aren't found this way. An empty result means the session isn't stored,
    // which the tests of refused and failed batches rely on.
    std::optional<Row> sessionRow(const std::string &id) {
        return database.writer.read([&](SQLiteConnection &db) {
            return db.fetchOne("SELECT * FROM sessions WHERE session_key = ?", key(id).rawValue());
        });
    }
    // The session must be stored, because the row is dereferenced without a check. A result of
    // nullopt therefore speaks of the column and not of a missing session.
    std::optional<std::string> column(const std::string &id, const char *name) {
        return SessionRow::text(*sessionRow(id), name);
    }
};

TEST_F(SessionStoreIngestionTests, AnAppendModeReadKeepsWhatAFullReadEstablished) {
    auto full = discovered("s1", at(2026, 3, 1));
    // Given with a trailing slash but stored without it, as the check of project_dir below shows.
    full.projectDirectory = "/work/app/";
    full.providerTitle = "Fix the build";
    full.gitBranch = "main";
    full.conversationID = "conv-1";
    full.availability = SessionAvailability::folderMissing;
    full.origin = SessionOrigin::interactive;
    ingest({full}, {}, {{"/work/app", project("/work/app")}});

    // What a read that starts past the header knows: no folder, no thread, no origin.
    auto append = discovered("s1", at(2026, 3, 2));
    append.workingDirectory.reset();
    append.transcriptPath = "/logs/moved.jsonl";
    append.origin = SessionOrigin::unknown;
    append.createdAt.reset();
    // This batch brings no projects either, so the link in project_id has to survive from the
    // first one.
    ingest({append});

    // What the second read doesn't know is kept from the first, and what it does know replaces it:
    // the transcript path and the later activity. An unknown origin counts as not known, and so
    // does the availability of a read without a folder.
    EXPECT_EQ(column("s1", "cwd"), "/work/app");
    EXPECT_EQ(column("s1", "project_dir"), "/work/app");
    EXPECT_EQ(column("s1", "conversation_id"), "conv-1");
    EXPECT_EQ(column("s1", "origin"), "interactive");
    EXPECT_EQ(column("s1", "availability"), "folder_missing");
    EXPECT_EQ(column("s1", "provider_title"), "Fix the build");
    EXPECT_EQ(column("s1", "git_branch"), "main");
    EXPECT_EQ(column("s1", "transcript_path"), "/logs/moved.jsonl");
    // The append had no creation time, so the one from the first read stays, an hour before that
    // read's activity at 12:00.
    EXPECT_EQ(column("s1", "created_at"), "2026-03-01 11:00:00.000");
    EXPECT_EQ(column("s1", "last_activity_at"), "2026-03-02 12:00:00.000");
    EXPECT_TRUE(SessionRow::integer(*sessionRow("s1"), "project_id").has_value());
}

TEST_F(SessionStoreIngestionTests, MergeRulesOfOriginAvailabilityAndTimes) {
    // Each case stores one read and merges a second one over it. newHasFolder tells whether the
    // second read knew its working folder, which decides whether its ok says anything about that
    // folder.
    struct Case {
        const char *name;
        SessionOrigin storedOrigin, newOrigin;
        const char *expectedOrigin;
        SessionAvailability storedAvailability, newAvailability;
        bool newHasFolder;
        const char *expectedAvailability;
    };
    using O = SessionOrigin;
    using A = SessionAvailability;
    // Automated wins from either side: once stored it resists interactive, and when it arrives
    // later it replaces it. A deleted transcript replaces folder_missing even when the read has no
    // folder, while an ok from such a read leaves folder_missing as it was.
    const Case cases[] = {
        {"automated stays", O::automated, O::interactive, "automated", A::ok, A::ok, true, "ok"},
        {"interactive turns automated", O::interactive, O::automated, "automated", A::ok, A::ok,
         true, "ok"},
        {"unknown never overwrites", O::automated, O::unknown, "automated", A::ok, A::ok, true,
         "ok"},
        {"deleted outranks everything", O::interactive, O::interactive, "interactive",
         A::folderMissing, A::transcriptDeleted, false, "transcript_deleted"},
        {"a read with a folder clears folder_missing", O::interactive, O::interactive,
         "interactive", A::folderMissing, A::ok, true, "ok"},
        {"a read without a folder keeps folder_missing", O::interactive, O::interactive,
         "interactive", A::folderMissing, A::ok, false, "folder_missing"},
    };
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets an id of its own, so its two reads merge only with each other and not
        // with the rows of earlier cases.
        std::string id = "case" + std::to_string(n++);
        auto first = discovered(id, at(2026, 3, 1));
        first.origin = c.storedOrigin;
        first.availability = c.storedAvailability;
        ingest({first});
        // Dated a month before the first read, so the merge can't simply take the times of
        // whichever read comes last.
        auto second = discovered(id, at(2026, 2, 1));
        second.origin = c.newOrigin;
        second.availability = c.newAvailability;
        if (!c.newHasFolder)
            second.workingDirectory.reset();
        second.createdAt = at(2026, 1, 1);
        second.transcriptPath.reset();
        ingest({second});
        EXPECT_EQ(column(id, "origin"), c.expectedOrigin);
        EXPECT_EQ(column(id, "availability"), c.expectedAvailability);
        // The older activity does not move the session back; the older creation does.
        EXPECT_EQ(column(id, "last_activity_at"), "2026-03-01 12:00:00.000");
        EXPECT_EQ(column(id, "created_at"), "2026-01-01 12:00:00.000");
        EXPECT_EQ(column(id, "transcript_path"), std::nullopt);
    }
}

TEST_F(SessionStoreIngestionTests, ProjectsKeepTheirGitNameAndFollowTheMissingFlag) {
    // A linked worktree: its own git directory lies inside the common one, which belongs to the
    // repository in /src/repo.
    ProjectRef worktree = project("/src/feature");
    worktree.repositoryRoot = "/src/feature";
    worktree.gitDirectory = "/src/repo/.git/worktrees/feature";
    worktree.commonGitDirectory = "/src/repo/.git";
    ingest({discovered("s1", at(2026, 3, 1), "/src/feature")}, {}, {{"/src/feature", worktree}});
    auto name = [&] {
        return value<std::string>("SELECT name FROM projects WHERE path = '/src/feature'");
    };
    // The first half is the folder that holds the common git directory, /src/repo/.git. The second
    // is the last component of the worktree's folder, which is also that of its own git directory.
    EXPECT_EQ(name(), "repo \u00b7 feature");

    // This reference carries no git fields, as for a folder that is gone and can't be examined. If
    // they were merged as given, the project would lose its repository and be called just feature.
    ProjectRef plain = project("/src/feature");
    plain.isMissing = true;
    ingest({discovered("s1", at(2026, 3, 1), "/src/feature")}, {}, {{"/src/feature", plain}});
    EXPECT_EQ(name(), "repo \u00b7 feature");
    EXPECT_EQ(value<std::string>("SELECT git_dir FROM projects"),
              "/src/repo/.git/worktrees/feature");
    // Only the missing flag follows the newer reference. The row is found again by its path, so no
    // second project appears.
    EXPECT_EQ(value<int>("SELECT missing FROM projects"), 1);
    EXPECT_EQ(value<int>("SELECT COUNT(*) FROM projects"), 1);
}

TEST_F(SessionStoreIngestionTests, AProjectIsStoredUnderTheInstancesMachine) {
    auto remote = machine("a1b2c3d4e5f6");
    ProviderInstance instance{remote, ProviderID::claudeCode};
    // The project reference is made from a path alone. The machine in its row comes from the
    // instance of the batch, which keeps it apart from a project with the same path on this
    // computer.
    ingest({discovered("s1", at(2026, 3, 1), "/srv/app", ProviderID::claudeCode, remote)}, {},
           {{"/srv/app", project("/srv/app")}}, instance);
    EXPECT_EQ(value<std::string>("SELECT machine FROM projects"), "a1b2c3d4e5f6");
    EXPECT_EQ(value<std::string>("SELECT machine FROM sessions"), "a1b2c3d4e5f6");
    // Reading the session back through the store shows that the link leads to the project on the
    // same machine.
    auto summary = store.session(key("s1", ProviderID::claudeCode, remote));
    ASSERT_TRUE(summary && summary->project());
    EXPECT_EQ(summary->project()->machine, remote);
}

TEST_F(SessionStoreIngestionTests, SessionsOfAnotherInstanceAreRefusedAndTheRestIsWritten) {
    auto remote = machine("a1b2c3d4e5f6");
    // The batch belongs to Claude Code on this computer. The second session differs by provider
    // and the third by machine, so only the first is written. The refusals raise no error and
    // don't hold back the cursor.
    ingest({discovered("mine", at(2026, 3, 1)),
            discovered("codex", at(2026, 3, 1), "/work/app", ProviderID::codex),
            discovered("remote", at(2026, 3, 1), "/work/app", ProviderID::claudeCode, remote)},
           {}, {}, ProviderInstance::local(ProviderID::claudeCode),
           IndexCursor{at(2026, 3, 1), {}});
    EXPECT_EQ(value<int>("SELECT COUNT(*) FROM sessions"), 1);
    EXPECT_TRUE(sessionRow("mine"));
    EXPECT_EQ(store.providerCursor(ProviderInstance::local(ProviderID::claudeCode)),
              (IndexCursor{at(2026, 3, 1), {}}));
}

TEST_F(SessionStoreIngestionTests, ABatchIsWrittenWholeOrNotAtAll) {
    auto instance = ProviderInstance::local(ProviderID::claudeCode);
    // With a cursor already stored, the next batch has to update that row, which is what the
    // trigger below waits for. A first cursor would be inserted and pass it by.
    ingest({discovered("s1", at(2026, 3, 1))}, {}, {}, instance, IndexCursor{at(2026, 3, 1), {}});
    // A trigger that fails on the batch's cursor write makes its last statement fail.
    execute("CREATE TRIGGER refuse BEFORE UPDATE ON provider_state "
            "BEGIN SELECT RAISE(ABORT, 'refused'); END");
    EXPECT_THROW(ingest({discovered("s2", at(2026, 3, 2))},
                        {chunk("claude:transcript:s2", QuerySource::Kind::transcript,
                               QueryChunk::Mode::replaceAll, 5, {{key("s2"), prompts({"hi"})}})},
                        {{"/work/app", project("/work/app")}}, instance,
                        IndexCursor{at(2026, 3, 2), {}}),
                 std::exception);
    // This batch is small enough for a single transaction, so a failure in its last statement has
    // to take back the session, the project, the prompts and the chunk source written before it.
    // The cursor stays at March 1, and the next read covers the same ground again.
    EXPECT_FALSE(sessionRow("s2"));
    EXPECT_EQ(value<int>("SELECT COUNT(*) FROM projects"), 0);
    EXPECT_EQ(value<int>("SELECT COUNT(*) FROM deferred_queries"), 0);
    EXPECT_EQ(value<int>("SELECT COUNT(*) FROM ingest_sources"), 0);
    EXPECT_EQ(store.providerCursor(instance), (IndexCursor{at(2026, 3, 1), {}}));
}

// A batch larger than a slice goes in several transactions. One that fails part way keeps the
// chunks of the slices before, each whole with its cursor and its search rows, and never its own
// cursor: applied again, it stores every prompt once, whether a chunk replaces its session's
// prompts or appends to them.
TEST_F(SessionStoreIngestionTests, ABatchThatFailsPartWayIsAppliedAgainWithoutLossOrDuplicates) {
    auto instance = ProviderInstance::local(ProviderID::claudeCode);
    // Replacing a session's prompts can be repeated without harm by its nature, while appending
    // could store them twice, so both modes go through the same failure and retry.
    for (auto mode : {QueryChunk::Mode::replaceAll, QueryChunk::Mode::append}) {
        SCOPED_TRACE(std::string(rawValue(mode)));
        // The prompts go before the sessions they refer to. The cursor has to go as well, since
        // the check after the failure expects none.
        for (const char *table :
             {"session_queries", "sessions", "meta_fts", "ingest_sources", "provider_state"})
            execute(std::string("DELETE FROM ") + table);
        // The first chunk fills a slice by itself; the second fails on its last prompt.
        std::vector<std::string> long_;
        std::string sentence;
        // The piece is 29 bytes long, so the loop stops after 35 of them with a sentence of 1015
        // bytes.
        while (sentence.size() < 1000)
            sentence += "please fix the failing build ";
        // Sentences are added until their sum reaches the limit of a slice, passing it by less
        // than one sentence. Taking the limit from the store keeps the test valid if the constant
        // changes.
        for (std::size_t bytes = 0; bytes < SQLiteSessionStore::promptBytesPerSlice;
             bytes += sentence.size())
            long_.push_back(sentence);
        // Built anew on each call, so the retry is given the same chunks as the attempt that
        // failed.
        const auto batch = [&] {
            return std::vector<QueryChunk>{
                chunk("claude:transcript:s1", QuerySource::Kind::transcript, mode, 10,
                      {{key("s1"), prompts(long_)}}),
                chunk("claude:transcript:s2", QuerySource::Kind::transcript, mode, 10,
                      {{key("s2"), prompts({"first words", "last words"})}})};
        };
        const std::vector<DiscoveredSession> sessions = {discovered("s1", at(2026, 3, 1)),
                                                         discovered("s2", at(2026, 3, 2))};
        // The trigger lets the first prompt of s2 through and refuses the second. The failure thus
        // comes in the middle of a chunk, with one of its prompts already inserted.
        execute("CREATE TRIGGER refuse BEFORE INSERT ON session_queries "
                "WHEN new.text = 'last words' BEGIN SELECT RAISE(ABORT, 'refused'); END");
        EXPECT_THROW(ingest(sessions, batch(), {}, instance, IndexCursor{at(2026, 3, 2), {}}),
                     std::exception);
        // Dropped before the retry, which has to store the refused prompt, and before the next
        // mode creates a trigger of the same name.
        execute("DROP TRIGGER refuse");

        const auto promptsOf = [&](const char *id) {
            return value<int>("SELECT COUNT(*) FROM session_queries q JOIN sessions s ON "
                              "s.id = q.session_id WHERE s.session_key = ?",
                              key(id).rawValue());
        };
        // The slice with s1 was committed and stays complete. Of s2 nothing is left, not even the
        // prompt that had been accepted, since a chunk is stored whole or not at all.
        EXPECT_EQ(promptsOf("s1"), static_cast<int>(long_.size()));
        EXPECT_EQ(promptsOf("s2"), 0);
        // The one source is that of s1; the source of s2 was rolled back together with its
        // prompts. Without a cursor the provider is read again from where it was before the batch.
        EXPECT_EQ(value<int>("SELECT COUNT(*) FROM ingest_sources"), 1);
        EXPECT_FALSE(store.providerCursor(instance));
        // Every session the slices before stored is listed, so search by name finds it too, by
        // the name its stored prompts gave it.
        EXPECT_EQ(value<int>("SELECT COUNT(*) FROM sessions"), 2);
        // The name search table uses the session's id as its rowid, so a session without a row of
        // that number couldn't be found by name.
        EXPECT_EQ(value<int>("SELECT COUNT(*) FROM sessions s WHERE NOT EXISTS "
                             "(SELECT 1 FROM meta_fts m WHERE m.rowid = s.id)"),
                  0);
        // Only s1 has prompts to be named by, and they begin with please. The session s2 is listed
        // too, but under a name that doesn't come from a prompt.
        EXPECT_EQ(value<int>("SELECT COUNT(*) FROM meta_fts WHERE meta_fts MATCH "
                             "'display_name:please'"),
                  1);

        ingest(sessions, batch(), {}, instance, IndexCursor{at(2026, 3, 2), {}});
        // In append mode the repeated chunk has to add nothing here, or this count would double.
        EXPECT_EQ(promptsOf("s1"), static_cast<int>(long_.size()));
        EXPECT_EQ(promptsOf("s2"), 2);
        EXPECT_EQ(store.providerCursor(instance), (IndexCursor{at(2026, 3, 2), {}}));
        // Every prompt has its search rows, once: a prompt stored without them could not be
        // taken out of the index again, which the check would find.
        for (const char *table : {"queries_fts", "queries_suffix_fts"})
            execute(std::string("INSERT INTO ") + table + " (" + table +
                    ", rank) VALUES ('integrity-check', 1)");
        // The word occurs only in the prompt that was refused at first, so a single hit shows that
        // the failed attempt left nothing in the index.
        EXPECT_EQ(value<int>("SELECT COUNT(*) FROM queries_fts WHERE queries_fts MATCH 'last'"), 1);
        EXPECT_EQ(value<int>("SELECT COUNT(*) FROM meta_fts"), 2);
    }
}

TEST_F(SessionStoreIngestionTests, AnEmptyBatchStillReplaysParkedPromptsAndStoresItsCursor) {
    auto instance = ProviderInstance::local(ProviderID::claudeCode);
    // No session s1 is stored at this point, so its prompt can't be attached to one and is parked
    // in deferred_queries.
    store.apply(chunk("claude:history", QuerySource::Kind::sharedHistory, QueryChunk::Mode::append,
                      10, {{key("s1"), prompts({"parked"})}}),
                instance);
    EXPECT_EQ(value<int>("SELECT COUNT(*) FROM deferred_queries"), 1);
    // The row appears without a batch that names it.
    execute("INSERT INTO sessions (session_key, machine, provider, last_activity_at, origin, "
            "availability) VALUES (?, '', 'claude', '2026-03-01 00:00:00.000', 'interactive', "
            "'ok')",
            key("s1").rawValue());
    // The batch names no session, so the replay can't be tied to the sessions of a batch: it has
    // to notice by itself that the parked prompt's session now exists.
    ingest({}, {}, {}, instance, IndexCursor{at(2026, 3, 3), {}});
    EXPECT_EQ(value<int>("SELECT COUNT(*) FROM deferred_queries"), 0);
    // The prompt moves rather than being copied, as the parked table is empty by now. The replay
    // also fills first_query, which the inserted row had left null.
    EXPECT_EQ(value<std::string>("SELECT text FROM session_queries"), "parked");
    EXPECT_EQ(value<std::string>("SELECT first_query FROM sessions"), "parked");
    EXPECT_EQ(store.providerCursor(instance), (IndexCursor{at(2026, 3, 3), {}}));
}

TEST_F(SessionStoreIngestionTests, TheNameSearchRowFollowsTheSession) {
    auto session = discovered("s1", at(2026, 3, 1), "/work/app");
    session.gitBranch = "feature/login";
    ProjectRef repo = project("/work/app");
    repo.repositoryRoot = "/work/app";
    // With equal git directories this is the main checkout and not a linked worktree, so the
    // project and repository names are both plain app.
    repo.gitDirectory = repo.commonGitDirectory = "/work/app/.git";
    ingest({session}, {}, {{"/work/app", repo}});
    auto row = [&] {
        return database.writer.read([](SQLiteConnection &db) {
            return db.fetchAll("SELECT rowid, display_name, project_name, project_path, "
                               "repo_name, branch, cwd FROM meta_fts");
        });
    };
    // There is no prompt yet, so the display name is put together from the folder's name and the
    // day, March 1.
    auto rows = row();
    ASSERT_EQ(rows.size(), 1u);
    // Kept folded, as the query terms are.
    EXPECT_EQ(rows[0].get<std::string>("display_name"), "app \u2014 mar 1");
    EXPECT_EQ(rows[0].get<std::string>("project_name"), "app");
    EXPECT_EQ(rows[0].get<std::string>("project_path"), "/work/app");
    EXPECT_EQ(rows[0].get<std::string>("repo_name"), "app");
    EXPECT_EQ(rows[0].get<std::string>("branch"), "feature/login");

    // The first prompt gives the session a new name. Its search row has to be replaced and not
    // joined by a second one, or the old name would still be found.
    store.apply(chunk("claude:transcript:s1", QuerySource::Kind::transcript,
                      QueryChunk::Mode::append, 10, {{key("s1"), prompts({"Add a login page"})}}),
                ProviderInstance::local(ProviderID::claudeCode));
    rows = row();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].get<std::string>("display_name"), "add a login page");
}

// A batch names each of its sessions from what the whole batch stored, and the name table takes
// the rows in one piece: written with every session and again with every prompt chunk, each
// row's delete made a piece of its own, and a first index made thousands.
TEST_F(SessionStoreIngestionTests, ABatchWritesItsSessionsNameRowsOnceAndInOnePiece) {
    std::vector<DiscoveredSession> sessions;
    std::vector<QueryChunk> chunks;
    ProjectsByFolder projects;
    // Each session gets a folder, a project and a prompt of its own, so a name row that ended up
    // with the wrong session would show.
    for (int i = 0; i < 6; ++i) {
        const std::string id = "s" + std::to_string(i);
        const std::string folder = "/work/app" + std::to_string(i);
        sessions.push_back(discovered(id, at(2026, 3, 1 + i), folder));
        projects[folder] = project(folder);
        chunks.push_back(chunk("claude:transcript:" + id, QuerySource::Kind::transcript,
                               QueryChunk::Mode::replaceAll, 10,
                               {{key(id), prompts({"tune parser " + std::to_string(i)})}}));
    }
    ingest(sessions, chunks, projects);
    // This is a shadow table that FTS5 keeps for itself, where segid numbers the segments of the
    // index. One distinct value means that the six rows lie in a single segment.
    EXPECT_EQ(value<int>("SELECT count(DISTINCT segid) FROM meta_fts_idx"), 1);
    // The join goes by rowid, so each name is read together with the session it is filed under,
    // and a session without a name row would be absent from the list.
    auto names = [&] {
        return database.writer.read([](SQLiteConnection &db) {
            return db.fetchValues<std::string>(
                "SELECT s.session_key || ' ' || m.display_name || ' ' || m.project_name\n"
                "FROM meta_fts m JOIN sessions s ON s.id = m.rowid ORDER BY s.session_key");
        });
    };
    std::vector<std::string> expected;
    // For s2 this gives its key followed by tune parser 2 app2. The prompt supplies the display
    // name and the folder supplies the project name.
    for (int i = 0; i < 6; ++i)
        expected.push_back(key("s" + std::to_string(i)).rawValue() + " tune parser " +
                           std::to_string(i) + " app" + std::to_string(i));
    EXPECT_EQ(names(), expected);

    // A later batch renames the sessions it reads again, whose rows are already there. Replacing
    // stored prompts writes the owed rows first (s4's replacement writes s1's), so s1, read again
    // from another transcript after that, is named again from its last prompts.
    auto replaced = [&](const std::string &source, const std::string &id, const char *prompt) {
        return chunk(source, QuerySource::Kind::transcript, QueryChunk::Mode::replaceAll, 20,
                     {{key(id), prompts({prompt})}});
    };
    // Two chunks for s1 stand around one for s4, each from a source of its own. The last chunk
    // decides the name of s1, even though a row with the name from the first has already been
    // written in between.
    ingest({discovered("s4", at(2026, 4, 1), "/work/app4"),
            discovered("s1", at(2026, 4, 1), "/work/app1")},
           {replaced("claude:transcript:s1", "s1", "load the cache"),
            replaced("claude:transcript:s4", "s4", "ship it"),
            replaced("claude:transcript:s1-copy", "s1", "warm the cache")});
    expected[1] = key("s1").rawValue() + " warm the cache app1";
    expected[4] = key("s4").rawValue() + " ship it app4";
    EXPECT_EQ(names(), expected);
    // Of the six names with parser, those of s1 and s4 have been replaced, which leaves four. The
    // name load the cache existed only within the batch, so cache is found once and load not at
    // all.
    EXPECT_EQ(value<int>("SELECT count(*) FROM meta_fts WHERE meta_fts MATCH 'parser'"), 4);
    EXPECT_EQ(value<int>("SELECT count(*) FROM meta_fts WHERE meta_fts MATCH 'cache'"), 1);
    EXPECT_EQ(value<int>("SELECT count(*) FROM meta_fts WHERE meta_fts MATCH 'load'"), 0);
}

TEST_F(SessionStoreIngestionTests, LaterProjectsFileAMachinesSessions) {
    auto remote = machine("a1b2c3d4e5f6");
    ProviderInstance instance{remote, ProviderID::claudeCode};
    auto live = discovered("live", at(2026, 3, 1), "/srv/app", ProviderID::claudeCode, remote);
    auto moved = discovered("moved", at(2026, 3, 1), "/srv/app", ProviderID::claudeCode, remote);
    moved.availability = SessionAvailability::folderMissing;
    auto gone = discovered("gone", at(2026, 3, 1), "/srv/app", ProviderID::claudeCode, remote);
    gone.availability = SessionAvailability::transcriptDeleted;
    // Stored without projects, as when a machine's folders haven't been looked at yet. The
    // sessions know their folder but have no project_id.
    ingest({live, moved, gone}, {}, {}, instance);
    auto availability = [&](const std::string &id) {
        return value<std::string>("SELECT availability FROM sessions WHERE session_key = ?",
                                  key(id, ProviderID::claudeCode, remote).rawValue());
    };

    // The folder turns out to exist, which puts moved back to ok. It says nothing about a
    // transcript, so gone stays deleted, though it is filed under the project like the other two.
    store.applyProjects({{"/srv/app", project("/srv/app")}}, remote);
    EXPECT_EQ(availability("live"), "ok");
    EXPECT_EQ(availability("moved"), "ok");
    EXPECT_EQ(availability("gone"), "transcript_deleted");
    EXPECT_EQ(value<int>("SELECT COUNT(*) FROM sessions WHERE project_id IS NOT NULL"), 3);

    ProjectRef missing = project("/srv/app");
    missing.isMissing = true;
    // The same folder is now reported missing. This overrides the ok of live but not the deleted
    // transcript, which stands above the state of the folder.
    store.applyProjects({{"/srv/app", missing}}, remote);
    EXPECT_EQ(availability("live"), "folder_missing");
    EXPECT_EQ(availability("gone"), "transcript_deleted");
    // Filing sessions later also has to renew their name search rows, which were first written
    // when no project path was known.
    EXPECT_EQ(value<std::string>("SELECT project_path FROM meta_fts LIMIT 1"), "/srv/app");
}

// A folder of this computer checked again after its batch: its sessions are marked missing and
// back, while a computer's sessions under the same path stay as they were.
TEST_F(SessionStoreIngestionTests, LaterProjectsFileThisComputersSessions) {
    auto remote = machine("a1b2c3d4e5f6");
    // Two sessions share one path on different machines. They need separate batches, since a
    // session whose machine differs from that of the batch's instance is refused.
    ingest({discovered("here", at(2026, 3, 1), "/srv/app")}, {}, {},
           ProviderInstance::local(ProviderID::claudeCode));
    ingest({discovered("there", at(2026, 3, 1), "/srv/app", ProviderID::claudeCode, remote)}, {},
           {}, ProviderInstance{remote, ProviderID::claudeCode});
    auto availability = [&](const SessionKey &session) {
        return value<std::string>("SELECT availability FROM sessions WHERE session_key = ?",
                                  session.rawValue());
    };
    const SessionKey here = key("here", ProviderID::claudeCode);
    const SessionKey there = key("there", ProviderID::claudeCode, remote);

    ProjectRef missing = project("/srv/app");
    missing.isMissing = true;
    // A machine of nullopt stands for this computer, whose rows are stored with an empty machine.
    // If sessions were matched by path alone, there would be marked missing as well.
    store.applyProjects({{"/srv/app", missing}}, std::nullopt);
    EXPECT_EQ(availability(here), "folder_missing");
    EXPECT_EQ(availability(there), "ok");
    EXPECT_EQ(value<int>("SELECT missing FROM projects WHERE machine = '' AND path = '/srv/app'"),
              1);

    // The missing state isn't final: the same folder reported without the flag brings the session
    // back to ok.
    store.applyProjects({{"/srv/app", project("/srv/app")}}, std::nullopt);
    EXPECT_EQ(availability(here), "ok");
}

} // namespace
