/*
 * Tests the SQLite index from opening to search. Many tests seed a file, close it, change it by
 * SQL or by bytes, open it again and compare tables, rows and migration records with the lists at
 * the top. An older file is imitated by restoring its earlier shape and deleting the record of the
 * migration that changed it, so that the migration runs again. Durable tables must keep their rows
 * through this, while derived ones may be emptied. Connections have to be closed before the file's
 * bytes are edited, or changes could still lie in the write-ahead log.
 */
#include "CorvaneCore/Database/CorvaneDatabase.h"
#include "CorvaneCore/Database/DatabaseError.h"
#include "CorvaneCore/Database/PromptSizeTable.h"
#include "DatabaseTestSupport.h"
#include "Support/UnwritableFile.h"
#include "model/CorvaneError.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <functional>
#include <map>

using namespace corvane;
using namespace corvane::core;
using corvane::core::testing::TemporaryFolder;

namespace {

// The order is part of the test: a new file must record its migrations exactly like this, with
// durable and derived steps interleaved. A migration that runs again later is recorded at the end,
// so tests that cause a rerun compare sorted copies.
const std::vector<std::string> allMigrations = {"v1.durable",
                                                "v1.derived",
                                                "v2.derived",
                                                "v3.derived",
                                                "v4.derived",
                                                "v5.derived",
                                                "v2.durable",
                                                "v6.derived",
                                                "v7.derived",
                                                "v3.durable",
                                                "v8.derived",
                                                "v4.durable",
                                                "v5.durable",
                                                "v9.derived",
                                                "v10.derived.branchesOutsideGit",
                                                "v11.derived.promptSearchRowsByStore",
                                                "v12.derived.sessionListTable",
                                                "v13.derived.sessionListEditions",
                                                "v14.derived.promptSuffixIndex",
                                                "v15.derived.promptSizeTable",
                                                "v16.derived.promptIndexMerging",
                                                "v17.derived.metadataPrefixes",
                                                "v18.derived.promptMergingBetweenWrites"};

// Holds what the user made or chose, which the indexer could not restore. Each table must still
// have its seeded row after a reopening or a rebuild.
const std::vector<std::string> durableTables = {"session_user",
                                                "project_user",
                                                "ui_state",
                                                "themes",
                                                "machines",
                                                "user_projects",
                                                "user_project_folders",
                                                "user_project_members",
                                                "remote_control_names"};

// A rebuild may empty these. The table session_list_edition is in neither list, so the row counts
// say nothing about it.
const std::vector<std::string> derivedTables = {
    "projects",          "sessions",         "provider_state",     "ingest_sources",
    "session_queries",   "deferred_queries", "queries_fts",        "meta_fts",
    "session_artifacts", "session_list",     "queries_suffix_fts", "prompt_sizes"};

std::vector<std::string> applied(const CorvaneDatabase &database) {
    return database.writer.read(
        [](SQLiteConnection &db) { return Migrator::appliedIdentifiers(db); });
}

// Every migration recorded once, in whatever order they ran.
void expectEveryMigrationOnce(const CorvaneDatabase &database) {
    auto ran = applied(database);
    auto all = allMigrations;
    std::sort(ran.begin(), ran.end());
    std::sort(all.begin(), all.end());
    // Comparing sorted vectors and not sets makes a migration recorded twice fail, as well as a
    // missing one.
    EXPECT_EQ(ran, all);
}

// One row in every durable table and in every derived one, the prompt's search row written beside
// it as the store writes it.
void seed(const CorvaneDatabase &database) {
    database.writer.write([](SQLiteConnection &db) {
        // Parents come before the rows that refer to them: the project, its session, then the
        // session's prompt. The prompt has id 1 in session_queries and rowid 1 in both search
        // tables, and that number is what ties them together. No statement here fills
        // session_list; its row comes from the triggers that follow the tables it copies.
        db.executeScript(R"sql(
            INSERT INTO session_user (session_key, user_name) VALUES ('claude:s1', 'mine');
            INSERT INTO project_user (path, theme_id) VALUES ('/p', 'dusk');
            INSERT INTO ui_state (key, json) VALUES ('windows', '[]');
            INSERT INTO themes (id, json, created_at) VALUES ('dusk', '{}', '2024-01-01 00:00:00.000');
            INSERT INTO machines (id, identity, name, destination, icon, added_at)
                VALUES ('0123456789ab', 'host', 'Host', 'me@host', 'desktop', 1.5);
            INSERT INTO user_projects (id, name, created_at) VALUES ('u1', 'Work', '2024-01-01 00:00:00.000');
            INSERT INTO user_project_folders (project_id, folder, included_at)
                VALUES ('u1', '/p', '1970-01-01 00:00:00.000');
            INSERT INTO user_project_members (project_id, session_key, member, since)
                VALUES ('u1', 'claude:s1', 1, '2024-01-01 00:00:00.000');
            INSERT INTO remote_control_names (conversation_id, name, named_at) VALUES ('c', 'n', 2.5);

            INSERT INTO projects (id, path, name) VALUES (1, '/p', 'p');
            INSERT INTO sessions (id, session_key, provider, project_id, last_activity_at, origin,
                                  availability, first_query)
                VALUES (1, 'claude:s1', 'claude', 1, '2024-01-02 00:00:00.000', 'interactive', 'ok',
                        'Hi');
            INSERT INTO provider_state (instance, cursor, updated_at)
                VALUES ('claude', X'7B7D', '2024-01-02 00:00:00.000');
            INSERT INTO ingest_sources (source_key, instance, kind, path, updated_at)
                VALUES ('k', 'claude', 'transcript', '/t.jsonl', '2024-01-02 00:00:00.000');
            INSERT INTO session_queries (id, session_id, seq, text, text_folded)
                VALUES (1, 1, 0, 'Hi', 'hi there');
            INSERT INTO queries_fts (rowid, text_folded) VALUES (1, 'hi there');
            INSERT INTO queries_suffix_fts (rowid, text_folded) VALUES (1, 'hi there');
            INSERT INTO deferred_queries (source_key, source_kind, session_key, mode, seq, text,
                                          text_folded, deferred_at)
                VALUES ('k', 'transcript', 'claude:s2', 'append', 0, 'x', 'x', '2024-01-02 00:00:00.000');
            INSERT INTO meta_fts (rowid, display_name) VALUES (1, 'Hello');
            INSERT INTO session_artifacts (session_id, url, title) VALUES (1, 'https://a', 'A');
        )sql");
        // The size is recorded last, once the prompt and its search rows exist. The list names the
        // id of the one prompt above.
        promptSizeTable::record(db, "[1]");
    });
}

// Counts rows table by table, for comparison with everyTableHolding. In the two prompt search
// tables a prompt counts only if its folded text has "ther" in it: the seeded 'hi there' does,
// 'the older prompt' does not, so a test that adds prompts of the second kind has to count them
// another way.
std::map<std::string, int> rowCounts(const CorvaneDatabase &database,
                                     const std::vector<std::string> &tables) {
    return database.writer.read([&](SQLiteConnection &db) {
        std::map<std::string, int> counts;
        for (const auto &table : tables) {
            // An external-content search table counts its content's rows; ask its index.
            // Table names come from the fixed lists above.
            counts[table] = table == "queries_fts" || table == "queries_suffix_fts"
                                ? *db.fetchValue<int>("SELECT count(*) FROM " + table + " WHERE " +
                                                      table + " MATCH '\"ther\"*'")
                                : *db.fetchValue<int>("SELECT count(*) FROM " + table);
        }
        return counts;
    });
}

// The merge settings each prompt search table holds (its stored format version left out).
using MergeSettings = std::map<std::string, std::map<std::string, std::int64_t>>;
MergeSettings mergeSettings(const CorvaneDatabase &database) {
    return database.writer.read([](SQLiteConnection &db) {
        MergeSettings settings;
        for (const std::string table : {"queries_fts", "queries_suffix_fts"}) {
            auto rows = db.fetchAll("SELECT k, v FROM " + table + "_config WHERE k <> 'version'");
            // Taken before the loop so that a table without stored settings still appears, with an
            // empty map, and the comparison can tell that its settings are missing.
            auto &held = settings[table];
            for (const auto &row : rows)
                held[row.get<std::string>("k")] = row.get<std::int64_t>("v");
        }
        return settings;
    });
}

// In FTS5 an automerge of 0 turns off the merging done bit by bit during writes, crisismerge lets
// 64 pieces gather on one level before a write has to merge them, and hashsize lets 16 * 1024 *
// 1024 = 16777216 bytes of new entries wait in memory. Both search tables must hold the same three
// values.
const MergeSettings promptIndexMerging = [] {
    const std::map<std::string, std::int64_t> each = {
        {"automerge", 0}, {"crisismerge", 64}, {"hashsize", 16 * 1024 * 1024}};
    return MergeSettings{{"queries_fts", each}, {"queries_suffix_fts", each}};
}();

std::map<std::string, int> everyTableHolding(int rows, const std::vector<std::string> &tables) {
    std::map<std::string, int> counts;
    for (const auto &table : tables)
        counts[table] = rows;
    return counts;
}

std::string contentsOf(const std::filesystem::path &file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Fills a closed database file with a few hundred pages of rows, then writes random bytes over
// a stretch in its middle, well past the pages of its schema.
void fillAndDamage(const std::filesystem::path &location) {
    {
        // The inner scope closes the pool before the file is opened as plain bytes. The last
        // connection to close moves the log's pages into the main file, so the size taken below
        // includes the new rows.
        auto pool = DatabasePool::open(location);
        pool.write([](SQLiteConnection &db) {
            // A row holds 200 random bytes as 400 hex digits, so 3000 rows add at least 1.2
            // million bytes. That leaves ample room for the 65536 damaged bytes, which start at
            // the middle and must not run past the end.
            db.execute("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n "
                       "WHERE i < 3000) INSERT INTO ui_state (key, json) "
                       "SELECT 'key ' || i, hex(randomblob(200)) FROM n");
        });
    }
    const auto size = std::filesystem::file_size(location);
    std::fstream file(location, std::ios::in | std::ios::out | std::ios::binary);
    file.seekp(static_cast<std::streamoff>(size / 2));
    // A xorshift generator with a fixed start gives the same damaging bytes on every run. The
    // start must not be zero, as zero would produce nothing but zeros.
    std::uint32_t state = 2463534242u;
    for (std::size_t i = 0; i < 64 * 1024; ++i) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        file.put(static_cast<char>(state & 0xff));
    }
}

// Returns the error that opening raises. If the file opens after all, the throw at the end fails
// the calling test; errors of other types are not caught and fail it too.
CorvaneError openFailure(const std::filesystem::path &location) {
    try {
        CorvaneDatabase::open(location);
    } catch (const CorvaneError &error) {
        return error;
    }
    throw std::runtime_error("the database opened");
}

} // namespace

TEST(CorvaneDatabaseTest, ANewFileGetsEveryMigrationInOrderAndTheWholeSchema) {
    TemporaryFolder folder;
    auto database = CorvaneDatabase::open(folder / "corvane.sqlite");
    EXPECT_EQ(applied(database), allMigrations);
    // The comparison above reads what was recorded in the file, this one what the migrator has
    // registered. Together they show that no registered migration was skipped.
    EXPECT_EQ(CorvaneDatabase::migrator().identifiers(), allMigrations);

    // Serves twice: the keys are the full set of tables expected in the schema, and the values are
    // their columns in the order of declaration. A new table or column makes the test fail until
    // it is listed here.
    const std::map<std::string, std::vector<std::string>> columns = {
        {"session_user",
         {"session_key", "user_name", "pinned", "archived", "tags", "last_opened_at",
          "project_override", "theme_id"}},
        {"project_user",
         {"path", "favorite", "display_name_override", "group_override", "theme_id"}},
        {"ui_state", {"key", "json"}},
        {"themes", {"id", "json", "created_at"}},
        {"machines",
         {"id", "identity", "name", "destination", "icon", "auto_connect", "executables",
          "added_at"}},
        {"user_projects",
         {"id", "name", "created_at", "archived_at", "folds_older", "theme_id", "last_folder"}},
        {"user_project_folders",
         {"project_id", "machine", "folder", "common_git_dir", "included_at"}},
        {"user_project_members",
         {"project_id", "session_key", "member", "since", "rule_included_at"}},
        {"remote_control_names", {"machine", "conversation_id", "name", "named_at"}},
        {"projects",
         {"id", "machine", "path", "name", "repo_root", "git_dir", "common_git_dir",
          "last_activity_at", "missing"}},
        {"sessions",
         {"id",
          "session_key",
          "machine",
          "provider",
          "provider_session_id",
          "project_id",
          "cwd",
          "project_dir",
          "transcript_path",
          "provider_title",
          "inferred_title",
          "git_branch",
          "created_at",
          "last_activity_at",
          "first_query",
          "last_query",
          "query_source",
          "origin",
          "availability",
          "conversation_id"}},
        {"provider_state", {"instance", "cursor", "updated_at"}},
        {"ingest_sources", {"source_key", "instance", "kind", "path", "cursor", "updated_at"}},
        {"session_queries", {"id", "session_id", "seq", "text", "text_folded", "ts"}},
        {"deferred_queries",
         {"id", "source_key", "source_kind", "session_key", "mode", "seq", "text", "text_folded",
          "ts", "deferred_at"}},
        {"queries_fts", {"text_folded"}},
        {"queries_suffix_fts", {"text_folded"}},
        {"prompt_sizes", {"block", "sizes"}},
        {"meta_fts",
         {"display_name", "project_name", "project_path", "repo_name", "branch", "cwd"}},
        {"session_artifacts", {"session_id", "url", "title", "published_at"}},
        {"session_list",
         {"id",
          "session_key",
          "machine",
          "provider",
          "project_id",
          "cwd",
          "project_dir",
          "git_branch",
          "created_at",
          "last_activity_at",
          "provider_title",
          "inferred_title",
          "first_query",
          "last_query",
          "origin",
          "availability",
          "conversation_id",
          "archived",
          "last_opened_at",
          "project_override",
          "user_name",
          "pinned",
          "tags",
          "user_projects",
          "segment_count",
          "earlier_titles",
          "edition"}},
        {"session_list_edition", {"value"}},
        {std::string(Migrator::appliedTable), {"identifier"}},
    };
    const std::set<std::string> indexes = {"user_projects_on_name",
                                           "user_project_members_on_session",
                                           "projects_on_common_git_dir",
                                           "sessions_on_last_activity",
                                           "sessions_on_project",
                                           "sessions_on_conversation",
                                           "session_queries_on_session_seq",
                                           "deferred_queries_on_session",
                                           "deferred_queries_on_pair",
                                           "session_list_on_thread",
                                           "session_list_by_activity",
                                           "session_list_by_creation"};
    // The list table follows every table it copies, in the statement that changed it.
    std::set<std::string> triggers = {
        "session_queries_after_delete", "session_queries_after_update",
        "session_queries_sizes_after_delete", "session_queries_sizes_after_update"};
    // Three tables times three events give nine names such as sessions_listed_after_insert. With
    // the four above and the two rekey triggers below that makes 15.
    for (const char *table : {"sessions", "session_user", "user_project_members"}) {
        for (const char *event : {"insert", "delete", "update"})
            triggers.insert(std::string(table) + "_listed_after_" + event);
    }
    triggers.insert({"session_user_listed_after_rekey", "user_project_members_listed_after_rekey"});

    database.writer.read([&](SQLiteConnection &db) {
        // Collects the names of one kind of schema object. The query leaves out what SQLite makes
        // for itself, such as automatic indexes. The prefixes tested end in an underscore, so
        // queries_fts_data is dropped while queries_fts stays.
        auto named = [&](const char *type) {
            std::set<std::string> names;
            for (auto &name : db.fetchValues<std::string>(
                     "SELECT name FROM sqlite_master WHERE type = ? AND name NOT LIKE 'sqlite_%'",
                     type)) {
                // The full-text tables keep their index in shadow tables of their own.
                if (!name.starts_with("queries_fts_") && !name.starts_with("meta_fts_") &&
                    !name.starts_with("queries_suffix_fts_"))
                    names.insert(name);
            }
            return names;
        };
        std::set<std::string> tables;
        for (const auto &[table, _] : columns)
            tables.insert(table);
        EXPECT_EQ(named("table"), tables);
        EXPECT_EQ(named("index"), indexes);
        EXPECT_EQ(named("trigger"), triggers);
        EXPECT_EQ(named("view"), std::set<std::string>{"session_list_source"});
        for (const auto &[table, expected] : columns)
            EXPECT_EQ(db.fetchValues<std::string>(
                          "SELECT name FROM pragma_table_info(?) ORDER BY cid", table),
                      expected)
                << table;
        // The conversation index covers only rows that have a conversation.
        EXPECT_NE(db.fetchValue<std::string>("SELECT sql FROM sqlite_master WHERE name = ?",
                                             "sessions_on_conversation")
                      ->find("WHERE conversation_id IS NOT NULL"),
                  std::string::npos);
    });
}

TEST(CorvaneDatabaseTest, ReopeningRunsNothingAndKeepsEveryRow) {
    TemporaryFolder folder;
    auto location = folder / "corvane.sqlite";
    // The database returned by open is a temporary. It is closed at the end of this statement, so
    // the next open starts from the file alone.
    seed(CorvaneDatabase::open(location));
    auto database = CorvaneDatabase::open(location);
    // Compared without sorting: a migration that had run again would stand at the end of the list.
    EXPECT_EQ(applied(database), allMigrations);
    EXPECT_EQ(rowCounts(database, durableTables), everyTableHolding(1, durableTables));
    EXPECT_EQ(rowCounts(database, derivedTables), everyTableHolding(1, derivedTables));
}

TEST(CorvaneDatabaseTest, ANewDerivedMigrationOrARebuildEmptiesOnlyTheDerivedTables) {
    const std::pair<const char *, std::function<CorvaneDatabase(const std::filesystem::path &)>>
        ways[] = {
            {"the file lacks the newest derived migration",
             [](const std::filesystem::path &location) {
                 // Removing the record of this one derived migration is enough: on the next open
                 // the tables in derivedTables come back empty, also those that later migrations
                 // added. Other derived migrations, tested further down, keep the rows when they
                 // run again.
                 CorvaneDatabase::open(location).writer.write([](SQLiteConnection &db) {
                     db.execute("DELETE FROM " + std::string(Migrator::appliedTable) +
                                    " WHERE identifier = ?",
                                "v9.derived");
                 });
                 return CorvaneDatabase::open(location);
             }},
            {"the store asks for a rebuild",
             [](const std::filesystem::path &location) {
                 auto database = CorvaneDatabase::open(location);
                 database.rebuildDerivedTables();
                 return database;
             }},
        };
    for (const auto &[way, reopen] : ways) {
        TemporaryFolder folder;
        auto location = folder / "corvane.sqlite";
        seed(CorvaneDatabase::open(location));
        auto database = reopen(location);
        // Every migration once; one that ran again is recorded after the newer ones.
        auto ran = applied(database);
        auto all = allMigrations;
        std::sort(ran.begin(), ran.end());
        std::sort(all.begin(), all.end());
        EXPECT_EQ(ran, all) << way;
        EXPECT_EQ(rowCounts(database, durableTables), everyTableHolding(1, durableTables)) << way;
        EXPECT_EQ(rowCounts(database, derivedTables), everyTableHolding(0, derivedTables)) << way;
        // The tables are back at their shape, triggers and merge settings included.
        EXPECT_EQ(mergeSettings(database), promptIndexMerging) << way;
        // New rows with the seed's ids show that the tables can be used again. The prompt goes
        // into session_queries and by hand into both search tables, because no trigger follows an
        // insert. Its text contains "there", so rowCounts can see it.
        database.writer.write([](SQLiteConnection &db) {
            db.execute("INSERT INTO sessions (id, session_key, provider, last_activity_at, origin, "
                       "availability) VALUES (1, 'k', 'codex', '2024', 'unknown', 'ok')");
            db.execute("INSERT INTO session_queries (id, session_id, seq, text, text_folded) "
                       "VALUES (1, 1, 0, 'x', 'there, the end')");
            db.execute("INSERT INTO queries_fts (rowid, text_folded) VALUES (1, 'there, the end')");
            db.execute(
                "INSERT INTO queries_suffix_fts (rowid, text_folded) VALUES (1, 'there, the end')");
        });
        EXPECT_EQ(rowCounts(database, derivedTables).at("queries_fts"), 1) << way;
        EXPECT_EQ(rowCounts(database, derivedTables).at("queries_suffix_fts"), 1) << way;
        // The statement touches the content table alone, so both search tables going from 1 to 0
        // proves that the delete triggers came back with the rebuild.
        database.writer.write(
            [](SQLiteConnection &db) { db.execute("DELETE FROM session_queries"); });
        EXPECT_EQ(rowCounts(database, derivedTables).at("queries_fts"), 0) << way;
        EXPECT_EQ(rowCounts(database, derivedTables).at("queries_suffix_fts"), 0) << way;
    }
}

TEST(CorvaneDatabaseTest, BranchesIndexedForFoldersOutsideGitAreDropped) {
    TemporaryFolder folder;
    auto location = folder / "corvane.sqlite";
    CorvaneDatabase::open(location).writer.write([](SQLiteConnection &db) {
        // Three sessions have the branch 'head' in their search rows: the first belongs to a
        // project without a git folder, the second to one with /repo/.git, the third to no
        // project. The search rows use the session ids as their rowids, which is what links the
        // two.
        db.executeScript(R"sql(
            INSERT INTO projects (id, path, name) VALUES (1, '/plain', 'plain');
            INSERT INTO projects (id, path, name, git_dir) VALUES (2, '/repo', 'repo', '/repo/.git');
            INSERT INTO sessions (id, session_key, provider, project_id, last_activity_at, origin,
                                  availability)
                VALUES (1, 'claude:a', 'claude', 1, '2024', 'interactive', 'ok'),
                       (2, 'claude:b', 'claude', 2, '2024', 'interactive', 'ok'),
                       (3, 'claude:c', 'claude', NULL, '2024', 'interactive', 'ok');
            INSERT INTO meta_fts (rowid, display_name, branch) VALUES
                (1, 'a', 'head'), (2, 'b', 'head'), (3, 'c', 'head');
        )sql");
        // As a file written before the search rows followed the git rule.
        db.execute("DELETE FROM " + std::string(Migrator::appliedTable) + " WHERE identifier = ?",
                   "v10.derived.branchesOutsideGit");
    });
    auto database = CorvaneDatabase::open(location);
    // Every migration once; the one that ran again is recorded after the newer ones.
    expectEveryMigrationOnce(database);
    auto branches = database.writer.read([](SQLiteConnection &db) {
        return db.fetchValues<std::string>("SELECT branch FROM meta_fts ORDER BY rowid");
    });
    // The session in the git project keeps its branch. The other two search rows are not deleted:
    // they stay with an empty branch, so their names can still be found.
    EXPECT_EQ(branches, (std::vector<std::string>{"", "head", ""}));
}

TEST(CorvaneDatabaseTest, AFileWhoseTriggerWroteTheSearchRowsKeepsEveryRowAndLosesTheTrigger) {
    TemporaryFolder folder;
    auto location = folder / "corvane.sqlite";
    seed(CorvaneDatabase::open(location));
    // The shape before: the insert trigger wrote each new prompt's search row.
    CorvaneDatabase::open(location).writer.write([](SQLiteConnection &db) {
        // The trigger is restored before prompt 2 is inserted, so the trigger, and not this
        // script, writes that prompt's row in queries_fts, as it did in an older file.
        db.executeScript(R"sql(
            CREATE TRIGGER session_queries_after_insert AFTER INSERT ON session_queries BEGIN
                INSERT INTO queries_fts (rowid, text_folded) VALUES (new.id, new.text_folded);
            END;
            INSERT INTO session_queries (id, session_id, seq, text, text_folded)
                VALUES (2, 1, 1, 'Older', 'the older prompt');
        )sql");
        // The migrator goes by these records. As long as this one was there, the next open would
        // skip the migration and the restored trigger would stay.
        db.execute("DELETE FROM " + std::string(Migrator::appliedTable) + " WHERE identifier = ?",
                   "v11.derived.promptSearchRowsByStore");
    });

    auto database = CorvaneDatabase::open(location);
    // Every migration once; the one that ran again is recorded after the newer ones.
    expectEveryMigrationOnce(database);
    EXPECT_EQ(rowCounts(database, durableTables), everyTableHolding(1, durableTables));
    // Looks a bare word up in the trigram table, so the term needs at least three characters.
    // "the" is found in 'hi there' as well as in 'the older prompt', since a trigram match does
    // not care where a word begins.
    auto search = [](SQLiteConnection &db, const char *term) {
        return db.fetchValues<std::int64_t>(
            "SELECT rowid FROM queries_fts WHERE queries_fts MATCH ? ORDER BY rowid", term);
    };
    using Ids = std::vector<std::int64_t>;
    database.writer.write([&](SQLiteConnection &db) {
        EXPECT_EQ(db.fetchValue<int>("SELECT count(*) FROM session_queries"), 2);
        EXPECT_EQ(search(db, "the"), (Ids{1, 2}));
        EXPECT_EQ(db.fetchValue<int>("SELECT count(*) FROM sqlite_master WHERE name = ?",
                                     "session_queries_after_insert"),
                  0);
        // A prompt written as the store writes it now has one search row, not two.
        db.execute("INSERT INTO session_queries (id, session_id, seq, text, text_folded) "
                   "VALUES (3, 1, 2, 'Newer', 'the newer prompt')");
        db.execute("INSERT INTO queries_fts (rowid, text_folded) VALUES (3, 'the newer prompt')");
        db.execute(
            "INSERT INTO queries_suffix_fts (rowid, text_folded) VALUES (3, 'the newer prompt')");
        EXPECT_EQ(search(db, "the"), (Ids{1, 2, 3}));
        EXPECT_EQ(search(db, "newer"), Ids{3});
    });
}

TEST(CorvaneDatabaseTest, AFileWithoutTheSuffixIndexGetsItFromItsPromptsAndKeepsItInStep) {
    TemporaryFolder folder;
    auto location = folder / "corvane.sqlite";
    seed(CorvaneDatabase::open(location));
    // The shape before: the trigram table alone, its triggers knowing no other.
    CorvaneDatabase::open(location).writer.write([](SQLiteConnection &db) {
        // The current triggers also write to the suffix table, so they have to go with it: a
        // trigger that names a dropped table makes the next change to session_queries fail. The
        // 'delete' rows are how FTS5 removes an entry from an external-content table. The old text
        // has to be passed in, because the content row has already changed when the trigger runs.
        db.executeScript(R"sql(
            DROP TRIGGER session_queries_after_delete;
            DROP TRIGGER session_queries_after_update;
            DROP TABLE queries_suffix_fts;
            CREATE TRIGGER session_queries_after_delete AFTER DELETE ON session_queries BEGIN
                INSERT INTO queries_fts (queries_fts, rowid, text_folded)
                    VALUES ('delete', old.id, old.text_folded);
            END;
            CREATE TRIGGER session_queries_after_update AFTER UPDATE ON session_queries BEGIN
                INSERT INTO queries_fts (queries_fts, rowid, text_folded)
                    VALUES ('delete', old.id, old.text_folded);
                INSERT INTO queries_fts (rowid, text_folded) VALUES (new.id, new.text_folded);
            END;
            INSERT INTO session_queries (id, session_id, seq, text, text_folded)
                VALUES (2, 1, 1, 'Older', 'the older prompt'), (3, 1, 2, 'Mid', 'a middle one');
            INSERT INTO queries_fts (rowid, text_folded)
                SELECT id, text_folded FROM session_queries WHERE id > 1;
        )sql");
        // Prompts 2 and 3 now have rows in the trigram table and there is no suffix table at all,
        // so whatever the suffix index finds below was put there by the migration.
        db.execute("DELETE FROM " + std::string(Migrator::appliedTable) + " WHERE identifier = ?",
                   "v14.derived.promptSuffixIndex");
    });

    auto database = CorvaneDatabase::open(location);
    expectEveryMigrationOnce(database);
    EXPECT_EQ(rowCounts(database, durableTables), everyTableHolding(1, durableTables));
    using Ids = std::vector<std::int64_t>;
    // The quotes keep the word from being read as query syntax, and the star makes it a prefix
    // search. As the table indexes the suffixes of words, a prefix search also finds a piece from
    // the middle: "lder" begins a suffix of "older".
    auto bySuffixes = [](SQLiteConnection &db, const std::string &word) {
        return db.fetchValues<std::int64_t>("SELECT rowid FROM queries_suffix_fts WHERE "
                                            "queries_suffix_fts MATCH ? ORDER BY rowid",
                                            "\"" + word + "\"*");
    };
    database.writer.write([&](SQLiteConnection &db) {
        // Every prompt the file held, found by whole words and by pieces inside them.
        EXPECT_EQ(bySuffixes(db, "there"), Ids{1});
        EXPECT_EQ(bySuffixes(db, "prom"), Ids{2});
        EXPECT_EQ(bySuffixes(db, "lder"), Ids{2});
        EXPECT_EQ(bySuffixes(db, "iddl"), Ids{3});
        // Changes and deletions reach both tables now.
        db.execute("UPDATE session_queries SET text_folded = 'there it ends' WHERE id = 3");
        db.execute("DELETE FROM session_queries WHERE id = 2");
        // Prompt 3 went from 'a middle one' to 'there it ends', so it must be found by its new
        // text here and no longer by "iddl". Prompt 2 is deleted, which takes "lder" out of the
        // index.
        EXPECT_EQ(bySuffixes(db, "there"), (Ids{1, 3}));
        EXPECT_EQ(bySuffixes(db, "lder"), Ids{});
        EXPECT_EQ(bySuffixes(db, "iddl"), Ids{});
        // FTS5 runs its integrity check as an insert and raises an error if the index is
        // inconsistent, so getting past these two statements is the check itself.
        db.execute("INSERT INTO queries_fts (queries_fts) VALUES ('integrity-check')");
        db.execute(
            "INSERT INTO queries_suffix_fts (queries_suffix_fts) VALUES ('integrity-check')");
    });
}

TEST(CorvaneDatabaseTest, AFileWithoutThePromptSizeTableGetsItFromItsTrigramIndexAndKeepsItTrue) {
    TemporaryFolder folder;
    auto location = folder / "corvane.sqlite";
    seed(CorvaneDatabase::open(location));
    // The shape before: no size table and no triggers of it, prompts in more than one of its
    // rows (ids past 1024, and one below zero).
    CorvaneDatabase::open(location).writer.write([](SQLiteConnection &db) {
        // The new prompts get rows in both search tables but no recorded size, which leaves the
        // sizes to the migration. Prompt 4100, 'ab', is shorter than one trigram, so its true size
        // is 0.
        db.executeScript(R"sql(
            DROP TRIGGER session_queries_sizes_after_delete;
            DROP TRIGGER session_queries_sizes_after_update;
            DROP TABLE prompt_sizes;
            INSERT INTO session_queries (id, session_id, seq, text, text_folded)
                VALUES (2, 1, 1, 'Older', 'the older prompt'), (1500, 1, 2, 'Mid', 'a middle one'),
                       (-3, 1, 3, 'Neg', 'below zero, café'), (4100, 1, 4, 'Ab', 'ab');
            INSERT INTO queries_fts (rowid, text_folded)
                SELECT id, text_folded FROM session_queries WHERE id <> 1;
            INSERT INTO queries_suffix_fts (rowid, text_folded)
                SELECT id, text_folded FROM session_queries WHERE id <> 1;
        )sql");
        db.execute("DELETE FROM " + std::string(Migrator::appliedTable) + " WHERE identifier = ?",
                   "v15.derived.promptSizeTable");
    });

    auto database = CorvaneDatabase::open(location);
    expectEveryMigrationOnce(database);
    EXPECT_EQ(rowCounts(database, durableTables), everyTableHolding(1, durableTables));
    using Sizes = std::map<std::int64_t, std::uint32_t>;
    // Asks the size table about the prompts that are in session_queries at that moment. A deleted
    // prompt therefore does not appear in the result and is checked by itself at the end of the
    // test.
    auto sizes = [](SQLiteConnection &db) {
        promptSizeTable::Reader reader(db.handle());
        Sizes known;
        for (auto id : db.fetchValues<std::int64_t>("SELECT id FROM session_queries ORDER BY id"))
            known[id] = reader.of(id);
        return known;
    };
    // What the trigram index holds, record by record.
    auto trigramSizes = [](SQLiteConnection &db) {
        Sizes held;
        // FTS5 keeps a docsize record for an indexed row, with the token count in a packed form
        // that sizeOfDocsizeRecord reads. In the trigram table a token is a trigram, so this
        // yields the expected sizes without asking the size table.
        auto records = db.prepare("SELECT id, sz FROM queries_fts_docsize");
        while (records.step()) {
            const Bytes record = records.column<Bytes>(1);
            held[records.column<std::int64_t>(0)] =
                static_cast<std::uint32_t>(promptSizeTable::sizeOfDocsizeRecord(
                    record.data(), static_cast<int>(record.size())));
        }
        return held;
    };
    database.writer.write([&](SQLiteConnection &db) {
        // Taken before the changes below, since the triggers then alter the trigram table's own
        // records too.
        const Sizes held = trigramSizes(db);
        // A text of n characters, with n at least 3, has n - 2 trigrams: 'the older prompt' has 16
        // characters and so 14. 'below zero, café' also has 16, although its é takes two bytes;
        // counting bytes would give 15.
        EXPECT_EQ(held.at(2), 14u);
        EXPECT_EQ(held.at(-3), 14u) << "a character beyond ASCII is one trigram's worth";
        EXPECT_EQ(sizes(db), held);
        // A changed prompt's size and a deleted one's are forgotten, the others kept.
        db.execute("UPDATE session_queries SET text_folded = 'there it ends' WHERE id = 1500");
        db.execute("DELETE FROM session_queries WHERE id = 2");
        Sizes expected = held;
        expected.erase(2);
        // After an update the reader gives 0, as it does for an id without a recorded size, and
        // not the size of the new text. Prompt 4100 has a true size of 0 and reads the same, so 0
        // alone does not tell the two apart.
        expected[1500] = 0;
        EXPECT_EQ(sizes(db), expected);
        EXPECT_EQ(promptSizeTable::Reader(db.handle()).of(2), 0u);
    });
}

// Files from before: both search tables at SQLite's defaults, or merging 32 pieces at a time
// inside the writes; each with rows in them.
TEST(CorvaneDatabaseTest, AFileWithEarlierMergeSettingsGetsTheStoresAndSearchesAsBefore) {
    // The settings are the SQL that puts the earlier merge settings back; forgotten names the
    // migrations whose records are removed with them, so that they run again at the next open.
    struct Case {
        std::string name;
        std::string settings;
        std::vector<std::string> forgotten;
    };
    // In the first case the rows are deleted straight from FTS5's config tables, because absent
    // settings mean its defaults. The version row has to remain, as FTS5 refuses a table without
    // it. The second case sets automerge through FTS5's own command. It stands for a file on which
    // v16 has already run, so only the record of v18 is removed.
    const std::vector<Case> cases = {
        {"SQLite's defaults",
         R"sql(
            DELETE FROM queries_fts_config WHERE k <> 'version';
            DELETE FROM queries_suffix_fts_config WHERE k <> 'version';
         )sql",
         {"v16.derived.promptIndexMerging", "v18.derived.promptMergingBetweenWrites"}},
        {"merged inside the writes",
         R"sql(
            INSERT INTO queries_fts (queries_fts, rank) VALUES ('automerge', 32);
            INSERT INTO queries_suffix_fts (queries_suffix_fts, rank) VALUES ('automerge', 32);
         )sql",
         {"v18.derived.promptMergingBetweenWrites"}},
    };
    for (const auto &[name, settings, forgotten] : cases) {
        SCOPED_TRACE(name);
        TemporaryFolder folder;
        auto location = folder / "corvane.sqlite";
        seed(CorvaneDatabase::open(location));
        CorvaneDatabase::open(location).writer.write([&](SQLiteConnection &db) {
            db.executeScript(settings);
            for (const auto &identifier : forgotten)
                db.execute("DELETE FROM " + std::string(Migrator::appliedTable) +
                               " WHERE identifier = ?",
                           identifier);
        });

        auto database = CorvaneDatabase::open(location);
        expectEveryMigrationOnce(database);
        EXPECT_EQ(mergeSettings(database), promptIndexMerging);
        EXPECT_EQ(rowCounts(database, durableTables), everyTableHolding(1, durableTables));
        EXPECT_EQ(rowCounts(database, derivedTables), everyTableHolding(1, derivedTables));
        // Rows written under the new settings join the old ones in both indexes.
        database.writer.write([](SQLiteConnection &db) {
            db.execute("INSERT INTO session_queries (id, session_id, seq, text, text_folded) "
                       "VALUES (2, 1, 1, 'More', 'there again')");
            db.execute("INSERT INTO queries_fts (rowid, text_folded) VALUES (2, 'there again')");
            db.execute(
                "INSERT INTO queries_suffix_fts (rowid, text_folded) VALUES (2, 'there again')");
            db.execute("INSERT INTO queries_fts (queries_fts) VALUES ('integrity-check')");
            db.execute(
                "INSERT INTO queries_suffix_fts (queries_suffix_fts) VALUES ('integrity-check')");
        });
        // The seeded prompt and the new one both contain "ther". A lost old row or a new one
        // missing from the index would give 1 here.
        EXPECT_EQ(rowCounts(database, derivedTables).at("queries_fts"), 2);
        EXPECT_EQ(rowCounts(database, derivedTables).at("queries_suffix_fts"), 2);
    }
}

TEST(CorvaneDatabaseTest, AFileWhoseNameSearchIndexedShortPrefixesKeepsItsRowsWithLongerOnes) {
    TemporaryFolder folder;
    auto location = folder / "corvane.sqlite";
    seed(CorvaneDatabase::open(location));
    // The shape before: prefixes of two to four characters, with rows in it.
    CorvaneDatabase::open(location).writer.write([](SQLiteConnection &db) {
        // FTS5 fixes the prefix lengths of a table when it is created, so changing them takes a
        // new table and a copy of the rows. The rowids are 1 and 7, with a gap between them: a
        // copy that numbered the rows afresh would turn 7 into 2 and break the link to the
        // session.
        db.executeScript(R"sql(
            DROP TABLE meta_fts;
            CREATE VIRTUAL TABLE meta_fts USING fts5(
                display_name, project_name, project_path, repo_name, branch, cwd,
                tokenize = 'unicode61 remove_diacritics 2', prefix = '2 3 4');
            INSERT INTO meta_fts (rowid, display_name, project_name, project_path, repo_name,
                                  branch, cwd)
                VALUES (1, 'rename item12 and item13', 'p', '/p', 'p', 'main', '/p');
            INSERT INTO meta_fts (rowid, display_name, project_name, project_path, repo_name,
                                  branch, cwd)
                VALUES (7, 'item4', 'other', '/other', '', '', '/other');
        )sql");
        db.execute("DELETE FROM " + std::string(Migrator::appliedTable) + " WHERE identifier = ?",
                   "v17.derived.metadataPrefixes");
    });

    auto database = CorvaneDatabase::open(location);
    expectEveryMigrationOnce(database);
    database.writer.write([](SQLiteConnection &db) {
        auto definition = db.fetchValue<std::string>(
            "SELECT sql FROM sqlite_master WHERE type = 'table' AND name = 'meta_fts'");
        ASSERT_TRUE(definition);
        // The query results further down cannot prove this, since FTS5 also answers a prefix query
        // without a prefix index of that length, just more slowly. The stored definition is what
        // shows the new lengths.
        EXPECT_NE(definition->find("prefix = '2 3 4 5 6'"), std::string::npos) << *definition;
        // No table of this name may stay behind once the rows are in the new meta_fts.
        EXPECT_FALSE(db.fetchValue<std::int64_t>(
            "SELECT 1 FROM sqlite_master WHERE name = 'meta_fts_before'"));
        db.execute("INSERT INTO meta_fts (meta_fts) VALUES ('integrity-check')");
        // Every row and column is kept, and prefix queries of every length find them.
        const std::vector<std::pair<std::string, std::vector<std::int64_t>>> cases = {
            {"\"it\"*", {1, 7}}, {"\"item\"*", {1, 7}}, {"\"item1\"*", {1}}, {"\"item13\"*", {1}},
            {"\"item4\"*", {7}}, {"\"other\"*", {7}},   {"\"main\"*", {1}},
        };
        // "item1" finds row 1 through item12 and item13 but not row 7, whose word is item4.
        // "other" and "main" stand in the project and branch columns, so they show that more than
        // the display name was copied.
        for (const auto &[query, rows] : cases)
            EXPECT_EQ(
                db.fetchValues<std::int64_t>(
                    "SELECT rowid FROM meta_fts WHERE meta_fts MATCH ? ORDER BY rowid", query),
                rows)
                << query;
    });
}

TEST(CorvaneDatabaseTest, OpeningFailsAsUnavailableWithoutCreatingAnything) {
    TemporaryFolder folder;

    // The parent folder does not exist, and opening must not create it: a wrong path would
    // otherwise end up with a new, empty index and no error.
    auto missing = openFailure(folder / "missing" / "corvane.sqlite");
    EXPECT_EQ(missing.kind(), CorvaneError::Kind::databaseUnavailable);
    EXPECT_EQ(missing.userMessage(), "Corvane's index could not be opened.");
    EXPECT_FALSE(std::filesystem::exists(folder / "missing"));

    std::ofstream(folder / "corvane.sqlite") << "{\"not\": \"a database\"}\n";
    auto notADatabase = openFailure(folder / "corvane.sqlite");
    // An ASSERT, because the pointer taken next is used without a check of its own and depends on
    // the error being of this kind.
    ASSERT_EQ(notADatabase.kind(), CorvaneError::Kind::databaseUnavailable);
    const auto *unusable = notADatabase.as<CorvaneError::DatabaseUnavailable>();
    EXPECT_NE(unusable->underlying.find("file is not a database"), std::string::npos);
    // Named, with its cause, for the advice to say where it is and what to do.
    EXPECT_EQ(unusable->file, folder / "corvane.sqlite");
    EXPECT_EQ(unusable->fault, CorvaneError::DatabaseUnavailable::Fault::notADatabase);
    // The file must keep its bytes: whatever stands at this path may be something other than an
    // index, and a new database must not be written over it.
    EXPECT_EQ(contentsOf(folder / "corvane.sqlite"), "{\"not\": \"a database\"}\n");
}

// Random bytes inside a file leave its header and first pages sound: it opens, and most reads
// work. Its check finds the damage, and nothing is written into it on the way.
TEST(CorvaneDatabaseTest, AFileDamagedInsideOpensButFailsItsCheckAndStaysAsItWas) {
    TemporaryFolder folder;
    const auto location = folder / "corvane.sqlite";
    // Creates the schema that fillAndDamage writes its rows into. It also shows that a sound file
    // passes the check, so the failure below comes from the damage.
    CorvaneDatabase::open(location).verify();
    fillAndDamage(location);
    // Taken after the damage and before the next open. The comparison at the end then covers both
    // the opening and the check.
    const std::string damaged = contentsOf(location);

    auto database = CorvaneDatabase::open(location);
    try {
        database.verify();
        FAIL() << "the check passed";
    } catch (const CorvaneError &error) {
        const auto *unusable = error.as<CorvaneError::DatabaseUnavailable>();
        ASSERT_NE(unusable, nullptr) << error.what();
        EXPECT_EQ(unusable->file, location);
        EXPECT_EQ(unusable->fault, CorvaneError::DatabaseUnavailable::Fault::damaged);
        EXPECT_EQ(error.userMessage(), "Corvane's index could not be opened.");
    }
    EXPECT_EQ(contentsOf(location), damaged);
}

// A file this process may not write still shows what it holds; the store can tell that nothing
// new reaches it.
TEST(CorvaneDatabaseTest, AFileThatCannotBeWrittenOpensForReadingAlone) {
    TemporaryFolder folder;
    const auto location = folder / "corvane.sqlite";
    {
        // Seeded and closed in a scope of its own, so the rows are in the main file before write
        // access is taken away. While the file can still be written, no read-only cause is
        // reported.
        auto database = CorvaneDatabase::open(location);
        EXPECT_FALSE(database.readOnlyCause());
        seed(database);
    }
    corvane::testing::UnwritableFile unwritable(location);
    // If write access could not be taken away, the file is still an ordinary writable one and the
    // checks below would fail for no fault of the store.
    if (!unwritable.held())
        GTEST_SKIP() << "writing could not be taken away from this process";
    auto database = CorvaneDatabase::open(location);
    // Its mode for a user; the immutable attribute for the superuser.
    const auto cause = database.readOnlyCause();
    ASSERT_TRUE(cause);
    EXPECT_TRUE(cause->cause.value() == EACCES || cause->cause.value() == EPERM)
        << cause->cause.message();
    // The list names the files that stand in the way of writing: here the index itself, in the
    // next test the shared-memory file beside it.
    EXPECT_EQ(cause->files, std::vector<std::filesystem::path>{location});
    // The check needs nothing but reading, so it still passes on this file.
    database.verify();
    database.writer.read([](SQLiteConnection &db) {
        EXPECT_EQ(*db.fetchValue<int>("SELECT count(*) FROM sessions"), 1);
    });
}

// A start over a read-only index leaves its logs with the index's mode. Once the index alone is
// made writable SQLite opens it for writing, and every write fails on the logs: the file still
// counts as read-only, and the logs are named as the files to change.
TEST(CorvaneDatabaseTest, ALogLeftReadOnlyBesideAWritableIndexKeepsItReadOnly) {
    TemporaryFolder folder;
    const auto location = folder / "corvane.sqlite";
    seed(CorvaneDatabase::open(location));
    // SQLite's shared-memory file for the write-ahead log. Connections that write have to update
    // it, so a writable index alone is not enough for a write to succeed.
    const std::filesystem::path shared = location.string() + "-shm";
    {
        // The end of this scope gives the index its write access back, while log files made during
        // it keep the mode they were made with. That leaves the mixed state which the rest of the
        // test needs.
        corvane::testing::UnwritableFile unwritable(location);
        if (!unwritable.held())
            GTEST_SKIP() << "writing could not be taken away from this process";
        CorvaneDatabase::open(location).writer.read([](SQLiteConnection &db) {
            EXPECT_EQ(*db.fetchValue<int>("SELECT count(*) FROM sessions"), 1);
        });
    }
    ASSERT_TRUE(std::filesystem::exists(shared)) << "the read-only start left no log";
    // What the start left with the index's mode; for the superuser the mode says nothing.
    corvane::testing::UnwritableFile leftBehind(shared);
    ASSERT_TRUE(leftBehind.held());
    auto database = CorvaneDatabase::open(location);
    // SQLite took the index for writing; its writes fail on the log.
    EXPECT_ANY_THROW(database.writer.write([](SQLiteConnection &db) {
        db.execute("INSERT INTO ui_state (key, json) VALUES ('k', '{}')");
    }));
    // Opening took the index for writing, so the index alone would not reveal the problem. The
    // cause has to take in the files beside it, and the list below must name the log and leave out
    // the index, which needs no change.
    const auto readOnly = database.readOnlyCause();
    ASSERT_TRUE(readOnly);
    EXPECT_TRUE(readOnly->cause.value() == EACCES || readOnly->cause.value() == EPERM)
        << readOnly->cause.message();
    EXPECT_EQ(readOnly->files, std::vector<std::filesystem::path>{shared});
    database.writer.read([](SQLiteConnection &db) {
        EXPECT_EQ(*db.fetchValue<int>("SELECT count(*) FROM sessions"), 1);
    });
}

TEST(CorvaneDatabaseTest, AFailingMigrationLeavesTheFileAsTheLastCommittedOneLeftIt) {
    TemporaryFolder folder;
    auto location = folder / "corvane.sqlite";
    {
        auto database = CorvaneDatabase::open(location);
        seed(database);
        // Its table is still there, so making it again fails.
        database.writer.write([](SQLiteConnection &db) {
            db.execute("DELETE FROM " + std::string(Migrator::appliedTable) +
                           " WHERE identifier = ?",
                       "v5.durable");
        });
    }
    auto error = openFailure(location);
    ASSERT_EQ(error.kind(), CorvaneError::Kind::databaseUnavailable);
    EXPECT_NE(error.as<CorvaneError::DatabaseUnavailable>()->underlying.find("already exists"),
              std::string::npos);

    // Opened as a bare pool, which runs no migrations and so shows the file just as the failed
    // opening left it.
    auto pool = DatabasePool::open(location);
    pool.read([](SQLiteConnection &db) {
        auto ids = Migrator::appliedIdentifiers(db);
        // A failed migration must leave neither a record nor part of its changes. With the record
        // still missing the next start tries again and does not skip a step that was not
        // completed, and the rows from before are still there.
        EXPECT_EQ(std::count(ids.begin(), ids.end(), "v5.durable"), 0);
        EXPECT_EQ(*db.fetchValue<int>("SELECT count(*) FROM remote_control_names"), 1);
        EXPECT_EQ(*db.fetchValue<int>("SELECT count(*) FROM sessions"), 1);
    });
}

// The index holds the user's conversations: a file left readable by others (made by an older
// build, copied in) is kept to its owner at open, and so are the logs SQLite makes beside it
// with the file's mode; a file made read-only stays read-only.
TEST(CorvaneDatabaseTest, AnIndexOthersCouldReadIsKeptToItsOwnerWithItsLogs) {
    namespace fs = std::filesystem;
    TemporaryFolder folder;
    const auto location = folder / "corvane.sqlite";
    seed(CorvaneDatabase::open(location));
    fs::permissions(location, fs::perms(0644));
    {
        auto database = CorvaneDatabase::open(location);
        // The write makes sure that both logs exist while the database is open. SQLite gives them
        // the mode of the main file, which is why the index has to be closed to others before the
        // logs are made.
        database.writer.write([](SQLiteConnection &db) {
            db.execute("INSERT INTO ui_state (key, json) VALUES ('k', '{}')");
        });
        for (const char *suffix : {"", "-wal", "-shm"}) {
            SCOPED_TRACE(suffix);
            const fs::path file = location.string() + suffix;
            ASSERT_TRUE(fs::exists(file));
            // The bits of the group and of others are taken away and the owner's stay: 0644
            // becomes 0600, on the index and on both logs.
            EXPECT_EQ(fs::status(file).permissions(), fs::perms(0600));
        }
    }
    fs::permissions(location, fs::perms(0444));
    CorvaneDatabase::open(location);
    // 0444 becomes 0400 and not 0600. Setting a fixed mode would have given the owner write access
    // to a file that had been made read-only.
    EXPECT_EQ(fs::status(location).permissions(), fs::perms(0400));
}

// Bytes changed where SQLite's check does not look fail the same way at every start: the file's
// own record of its migrations (a migration it already had runs again and fails on what it made
// the first time), or its header's schema format. That is a damaged file, said so, and left as
// it was.
TEST(CorvaneDatabaseTest, AFileChangedWhereTheCheckDoesNotLookIsDamagedAndStaysAsItWas) {
    struct Case {
        const char *name;
        std::function<void(const std::filesystem::path &)> change;
    };
    // Makes a change out of one SQL statement, run through a bare pool so that no migration comes
    // in between and the next opening meets the file as changed. The text is captured by value
    // because the returned function outlives this call.
    const auto bySql = [](std::string sql) {
        return [sql](const std::filesystem::path &location) {
            DatabasePool::open(location).write([&](SQLiteConnection &db) { db.execute(sql); });
        };
    };
    const std::vector<Case> cases = {
        {"one letter of a record changed in the file's bytes",
         [](const std::filesystem::path &location) {
             std::string bytes = contentsOf(location);
             const auto at = bytes.find("v3.durable");
             ASSERT_NE(at, std::string::npos);
             // The name has ten characters, so index 9 is its last letter and v3.durable becomes
             // v3.durablX. The length stays the same, which keeps the layout of the stored row
             // intact: the row can still be read, but the migrator no longer finds the name it
             // looks for.
             bytes[at + 9] = 'X';
             std::ofstream(location, std::ios::binary | std::ios::trunc) << bytes;
         }},
        {"a record gone", bySql("DELETE FROM applied_migrations WHERE identifier = 'v2.durable'")},
        {"the header's schema format out of range",
         [](const std::filesystem::path &location) {
             std::string bytes = contentsOf(location);
             // Bytes 44 to 47 of an SQLite header hold the schema format as a big-endian number,
             // of which 1 to 4 are defined. Setting the lowest byte to 9 gives a format that
             // SQLite refuses.
             bytes[47] = 9;
             std::ofstream(location, std::ios::binary | std::ios::trunc) << bytes;
         }},
        {"a record's name taken by another",
         bySql("UPDATE applied_migrations SET identifier = 'v9.derived.x' WHERE identifier = "
               "'v4.durable'")},
    };
    for (const auto &[name, change] : cases) {
        SCOPED_TRACE(name);
        TemporaryFolder folder;
        const auto location = folder / "corvane.sqlite";
        seed(CorvaneDatabase::open(location));
        change(location);
        // With no log beside it, the file is complete in itself. A log left over could put older
        // pages in place of the changed ones, and the byte comparison below would miss what the
        // log holds.
        ASSERT_FALSE(std::filesystem::exists(location.string() + "-wal"));
        const std::string changed = contentsOf(location);

        const auto error = openFailure(location);
        const auto *unusable = error.as<CorvaneError::DatabaseUnavailable>();
        ASSERT_NE(unusable, nullptr) << error.what();
        EXPECT_EQ(unusable->file, location);
        EXPECT_EQ(unusable->fault, CorvaneError::DatabaseUnavailable::Fault::damaged)
            << unusable->underlying;
        // A partly applied migration, or an attempt to mend the record, would show up as a
        // difference here.
        EXPECT_EQ(contentsOf(location), changed);
    }
}

// The file's records of its migrations say what it holds. A derived migration whose record is
// gone runs again and rebuilds only derived tables, which the indexer fills again from the
// agents' files: the file opens with everything the user made. A durable record gone or changed
// makes its migration run again over what it made the first time, which fails at every start:
// that file is damaged, as the saved inputs of the opening's fuzzing show.
TEST(CorvaneDatabaseTest, MigrationRecordsReadAsDamagedOnlyWhereARerunCannotHold) {
    // The build passes the location of the source tree in as a macro, so the saved files are found
    // whatever folder the tests run in.
    const std::filesystem::path saved =
        std::filesystem::path(CORVANE_SOURCE_TREE) / "Fuzz/corpus/index_open";
    for (const char *name : {"migration-record-gone", "migration-record-changed"}) {
        SCOPED_TRACE(name);
        TemporaryFolder folder;
        const auto location = folder / "corvane.sqlite";
        // The test opens a copy, because opening an index can write to it and the saved inputs
        // have to stay as they are.
        std::filesystem::copy_file(saved / name, location);
        const std::string before = contentsOf(location);
        const auto error = openFailure(location);
        const auto *unusable = error.as<CorvaneError::DatabaseUnavailable>();
        ASSERT_NE(unusable, nullptr) << error.what();
        EXPECT_EQ(unusable->fault, CorvaneError::DatabaseUnavailable::Fault::damaged)
            << unusable->underlying;
        EXPECT_EQ(contentsOf(location), before);
    }

    TemporaryFolder folder;
    const auto location = folder / "corvane.sqlite";
    seed(CorvaneDatabase::open(location));
    // The same loss for a derived migration: the bare pool removes the record, and the normal open
    // that follows has to succeed by running the migration again.
    DatabasePool::open(location).write([](SQLiteConnection &db) {
        db.execute("DELETE FROM applied_migrations WHERE identifier = 'v9.derived'");
    });
    auto database = CorvaneDatabase::open(location);
    database.writer.read([](SQLiteConnection &db) {
        // The session's row is gone because its table was made anew, while the user's tables below
        // keep theirs. The single record at the end shows that the migration was recorded again,
        // so the next start does not repeat it.
        EXPECT_EQ(*db.fetchValue<int>("SELECT count(*) FROM sessions"), 0) << "not rebuilt";
        EXPECT_EQ(*db.fetchValue<int>("SELECT count(*) FROM session_user"), 1);
        EXPECT_EQ(*db.fetchValue<int>("SELECT count(*) FROM themes"), 1);
        auto ids = Migrator::appliedIdentifiers(db);
        EXPECT_EQ(std::count(ids.begin(), ids.end(), "v9.derived"), 1);
    });
}

TEST(CorvaneDatabaseTest, PromptsAreFoundByAnyPartOfAWordAndFollowTheirRows) {
    TemporaryFolder folder;
    auto database = CorvaneDatabase::open(folder / "corvane.sqlite");
    using Ids = std::vector<std::int64_t>;
    // Both search tables find a word's piece in the same prompts.
    auto matches = [](SQLiteConnection &db, const std::string &word) {
        auto trigrams = db.fetchValues<std::int64_t>(
            "SELECT rowid FROM queries_fts WHERE queries_fts MATCH ? ORDER BY rowid",
            "\"" + word + "\"");
        auto suffixes = db.fetchValues<std::int64_t>("SELECT rowid FROM queries_suffix_fts WHERE "
                                                     "queries_suffix_fts MATCH ? ORDER BY rowid",
                                                     "\"" + word + "\"*");
        EXPECT_EQ(trigrams, suffixes) << word;
        return trigrams;
    };
    database.writer.write([&](SQLiteConnection &db) {
        db.execute("INSERT INTO sessions (id, session_key, provider, last_activity_at, origin, "
                   "availability) VALUES (1, 'claude:a', 'claude', '2024', 'interactive', 'ok')");
        // The ids are left to SQLite, which numbers the first rows of the new table 1 and 2. The
        // checks below rely on that order.
        db.execute("INSERT INTO session_queries (session_id, seq, text, text_folded) VALUES "
                   "(1, 0, 'Refactor the parser', 'refactor the parser'), "
                   "(1, 1, 'Add tests', 'add tests')");
        // New prompts' search rows are the writer's to add; changes and deletions follow alone.
        for (const char *table : {"queries_fts", "queries_suffix_fts"})
            db.execute(std::string("INSERT INTO ") + table +
                       " (rowid, text_folded) SELECT id, text_folded FROM session_queries");
        // Found inside the same transaction, by a piece from the middle of a word.
        EXPECT_EQ(matches(db, "acto"), Ids{1});
        EXPECT_EQ(matches(db, "ests"), Ids{2});
    });
    database.writer.write([&](SQLiteConnection &db) {
        // The statement changes the content table alone. The update trigger has to take the old
        // words out of both search tables and put the new ones in, so "ests" is lost and "lexe" is
        // found.
        db.execute("UPDATE session_queries SET text_folded = ? WHERE id = ?", "rename the lexer",
                   2);
    });
    database.writer.read([&](SQLiteConnection &db) {
        EXPECT_EQ(matches(db, "ests"), Ids{});
        EXPECT_EQ(matches(db, "lexe"), Ids{2});
    });
    // Deleting the session takes its prompts and their search rows with it.
    database.writer.write(
        [](SQLiteConnection &db) { db.execute("DELETE FROM sessions WHERE id = ?", 1); });
    database.writer.read([&](SQLiteConnection &db) {
        // The prompts were not deleted directly but went with their session. The delete triggers
        // on session_queries must fire for rows removed in that way too, or the search tables
        // would keep entries for prompts that no longer exist.
        EXPECT_EQ(*db.fetchValue<int>("SELECT count(*) FROM session_queries"), 0);
        EXPECT_EQ(matches(db, "acto"), Ids{});
        EXPECT_EQ(matches(db, "lexe"), Ids{});
    });
}

TEST(CorvaneDatabaseTest, NamesAreFoundByPrefixWithoutRegardToAccents) {
    TemporaryFolder folder;
    auto database = CorvaneDatabase::open(folder / "corvane.sqlite");
    database.writer.write([](SQLiteConnection &db) {
        db.execute("INSERT INTO meta_fts (rowid, display_name, project_name, project_path, "
                   "repo_name, branch, cwd) VALUES (?, ?, ?, ?, ?, ?, ?)",
                   7, "Café rénovation", "Website", "/home/dev/website", "site", "main",
                   "/home/dev/website/src");
    });
    // Case and accents are folded in the text and in the query, so RÉNO* finds rénovation. Paths
    // are split at their slashes, which makes dev a word of project_path. enova* finds nothing
    // because this table is searched from the beginnings of words, unlike the prompt tables, and
    // branch : web* looks in a column that holds just main.
    const std::pair<const char *, bool> cases[] = {
        {"reno*", true},   {"RÉNO*", true},
        {"caf*", true},    {"web*", true},
        {"ma*", true},     {"project_path : dev", true},
        {"enova*", false}, {"branch : web*", false},
    };
    database.writer.read([&](SQLiteConnection &db) {
        for (const auto &[query, found] : cases) {
            auto rows = db.fetchValues<std::int64_t>(
                "SELECT rowid FROM meta_fts WHERE meta_fts MATCH ?", query);
            EXPECT_EQ(rows, found ? std::vector<std::int64_t>{7} : std::vector<std::int64_t>{})
                << query;
        }
    });
}

TEST(CorvaneDatabaseTest, UserProjectNamesDifferingOnlyInASCIICaseCollide) {
    TemporaryFolder folder;
    auto database = CorvaneDatabase::open(folder / "corvane.sqlite");
    // Each insert is a write of its own, so the refused one leaves the first project in place and
    // the later inserts can go ahead.
    auto insert = [&](const char *id, const char *name) {
        database.writer.write([&](SQLiteConnection &db) {
            db.execute("INSERT INTO user_projects (id, name, created_at) VALUES (?, ?, ?)", id,
                       name, "2024-01-01 00:00:00.000");
        });
    };
    insert("a", "Work");
    try {
        insert("b", "work");
        FAIL() << "two projects named work";
    } catch (const DatabaseError &error) {
        // The code is SQLite's general one for constraints of several kinds, so the message is
        // checked as well to show that it was uniqueness that failed.
        EXPECT_EQ(error.code(), SQLITE_CONSTRAINT);
        EXPECT_NE(std::string(error.what()).find("UNIQUE constraint failed"), std::string::npos);
    }
    // NOCASE folds no letter beyond A to Z.
    insert("c", "Été");
    EXPECT_NO_THROW(insert("d", "été"));
}

TEST(CorvaneDatabaseTest, TheProjectKeyFunctionCanonicalisesKeysOnEveryConnection) {
    // A key is an absolute path, with or without a machine id such as 0123456789ab and a colon
    // before it. Repeated slashes, "." and ".." are resolved and a trailing slash is dropped, so
    // /x/./y/../z becomes /x/z. A blob with a path in it is taken too. A relative path, an id in
    // capitals or too short, a colon without a slash after it, a number and NULL give NULL.
    const std::pair<DatabaseValue, std::optional<std::string>> cases[] = {
        {std::string("/Users/a/b/"), "/Users/a/b"},
        {std::string("0123456789ab:/x/./y/../z"), "0123456789ab:/x/z"},
        {std::string("//a//b/."), "/a/b"},
        {std::string("/"), "/"},
        {Bytes{'/', 'a', '/', 'b', '/'}, "/a/b"},
        {std::string("relative/path"), std::nullopt},
        {std::string("0123456789AB:/x"), std::nullopt},
        {std::string("0123456789ab:x"), std::nullopt},
        {std::string("012345:/x"), std::nullopt},
        {std::string(""), std::nullopt},
        {Bytes{0xff, '/'}, std::nullopt},
        {nullptr, std::nullopt},
        {std::int64_t(42), std::nullopt},
        {4.5, std::nullopt},
    };
    // An SQL function belongs to one connection, so it has to be registered on each connection
    // that is opened. The same cases therefore run on the writer, on a reader and in memory. The
    // failure message gives the index of the argument's type, as the value may be a blob or null.
    auto check = [&](const char *where, SQLiteConnection &db) {
        for (const auto &[argument, expected] : cases)
            EXPECT_EQ(db.fetchValue<std::string>("SELECT corvane_project_key(?)", argument),
                      expected)
                << where << " " << argument.index();
    };
    TemporaryFolder folder;
    auto database = CorvaneDatabase::open(folder / "corvane.sqlite");
    database.writer.write([&](SQLiteConnection &db) { check("writer", db); });
    database.writer.read([&](SQLiteConnection &db) { check("reader", db); });
    auto memory = CorvaneDatabase::inMemory();
    memory.writer.read([&](SQLiteConnection &db) { check("in memory", db); });
}

TEST(CorvaneDatabaseTest, InMemoryHasTheSameSchema) {
    // A database in memory goes through the same migrations in the same order as a file. Seeding
    // it uses the tables, the list triggers and the size recorder, so one row in each derived
    // table shows that these work and not just that the names exist.
    auto database = CorvaneDatabase::inMemory();
    EXPECT_EQ(applied(database), allMigrations);
    seed(database);
    EXPECT_EQ(rowCounts(database, derivedTables), everyTableHolding(1, derivedTables));
}
