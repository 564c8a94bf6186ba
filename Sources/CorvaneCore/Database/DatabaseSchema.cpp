#include "CorvaneCore/Database/DatabaseSchema.h"

#include <fmt/format.h>

#include <algorithm>

namespace corvane::core::schema {

const std::string_view durableV1 = R"sql(
CREATE TABLE session_user (
    session_key TEXT PRIMARY KEY NOT NULL,
    user_name TEXT,
    pinned INTEGER NOT NULL DEFAULT 0,
    archived INTEGER NOT NULL DEFAULT 0,
    tags TEXT NOT NULL DEFAULT '[]',
    last_opened_at DATETIME,
    project_override TEXT
);
CREATE TABLE project_user (
    path TEXT PRIMARY KEY NOT NULL,
    favorite INTEGER NOT NULL DEFAULT 0,
    display_name_override TEXT,
    group_override TEXT
);
CREATE TABLE ui_state (
    key TEXT PRIMARY KEY NOT NULL,
    json TEXT NOT NULL
);
)sql";

const std::string_view durableV2 = R"sql(
CREATE TABLE themes (
    id TEXT PRIMARY KEY NOT NULL,
    json TEXT NOT NULL,
    created_at DATETIME NOT NULL
);
ALTER TABLE session_user ADD COLUMN theme_id TEXT;
ALTER TABLE project_user ADD COLUMN theme_id TEXT;
)sql";

const std::string_view durableV3 = R"sql(
CREATE TABLE machines (
    id TEXT PRIMARY KEY NOT NULL,
    identity TEXT NOT NULL,
    name TEXT NOT NULL,
    destination TEXT NOT NULL,
    icon TEXT NOT NULL,
    auto_connect INTEGER NOT NULL DEFAULT 1,
    executables TEXT,
    added_at REAL NOT NULL
);
)sql";

const std::string_view durableV4 = R"sql(
CREATE TABLE user_projects (
    id TEXT PRIMARY KEY NOT NULL,
    name TEXT NOT NULL,
    created_at DATETIME NOT NULL,
    archived_at DATETIME,
    folds_older INTEGER NOT NULL DEFAULT 1,
    theme_id TEXT,
    last_folder TEXT
);
CREATE UNIQUE INDEX user_projects_on_name ON user_projects (name COLLATE NOCASE);
CREATE TABLE user_project_folders (
    project_id TEXT NOT NULL REFERENCES user_projects(id) ON DELETE CASCADE,
    machine TEXT NOT NULL DEFAULT '',
    folder TEXT NOT NULL,
    common_git_dir TEXT,
    included_at DATETIME NOT NULL,
    PRIMARY KEY (project_id, folder)
);
CREATE TABLE user_project_members (
    project_id TEXT NOT NULL REFERENCES user_projects(id) ON DELETE CASCADE,
    session_key TEXT NOT NULL,
    member INTEGER NOT NULL,
    since DATETIME NOT NULL,
    rule_included_at DATETIME,
    PRIMARY KEY (project_id, session_key)
);
CREATE INDEX user_project_members_on_session ON user_project_members (session_key);
)sql";

const std::string_view durableV5 = R"sql(
CREATE TABLE remote_control_names (
    machine TEXT NOT NULL DEFAULT '',
    conversation_id TEXT NOT NULL,
    name TEXT NOT NULL,
    named_at REAL NOT NULL,
    PRIMARY KEY (machine, conversation_id)
);
)sql";

const std::string_view derivedDrop = R"sql(
DROP TRIGGER IF EXISTS session_queries_after_insert;
DROP TRIGGER IF EXISTS session_queries_after_delete;
DROP TRIGGER IF EXISTS session_queries_after_update;
DROP TRIGGER IF EXISTS session_queries_sizes_after_delete;
DROP TRIGGER IF EXISTS session_queries_sizes_after_update;
DROP TABLE IF EXISTS prompt_sizes;
DROP TABLE IF EXISTS meta_fts;
DROP TABLE IF EXISTS queries_fts;
DROP TABLE IF EXISTS queries_suffix_fts;
DROP TABLE IF EXISTS deferred_queries;
DROP TABLE IF EXISTS session_artifacts;
DROP TABLE IF EXISTS session_queries;
DROP TABLE IF EXISTS provider_state;
DROP TABLE IF EXISTS ingest_sources;
DROP TABLE IF EXISTS sessions;
DROP TABLE IF EXISTS projects;
)sql";

namespace {

constexpr std::string_view derivedTables = R"sql(
CREATE TABLE projects (
    id INTEGER PRIMARY KEY,
    machine TEXT NOT NULL DEFAULT '',
    path TEXT NOT NULL,
    name TEXT NOT NULL,
    repo_root TEXT,
    git_dir TEXT,
    common_git_dir TEXT,
    last_activity_at DATETIME,
    missing INTEGER NOT NULL DEFAULT 0,
    UNIQUE (machine, path)
);
CREATE INDEX projects_on_common_git_dir ON projects (common_git_dir);

CREATE TABLE sessions (
    id INTEGER PRIMARY KEY,
    session_key TEXT NOT NULL UNIQUE,
    machine TEXT NOT NULL DEFAULT '',
    provider TEXT NOT NULL,
    provider_session_id TEXT,
    project_id INTEGER REFERENCES projects(id) ON DELETE SET NULL,
    cwd TEXT,
    project_dir TEXT,
    transcript_path TEXT,
    provider_title TEXT,
    inferred_title TEXT,
    git_branch TEXT,
    created_at DATETIME,
    last_activity_at DATETIME NOT NULL,
    first_query TEXT,
    last_query TEXT,
    query_source TEXT,
    origin TEXT NOT NULL,
    availability TEXT NOT NULL,
    conversation_id TEXT
);
CREATE INDEX sessions_on_last_activity ON sessions (last_activity_at DESC);
CREATE INDEX sessions_on_project ON sessions (project_id);
CREATE INDEX sessions_on_conversation ON sessions (machine, conversation_id)
    WHERE conversation_id IS NOT NULL;

CREATE TABLE provider_state (
    instance TEXT PRIMARY KEY NOT NULL,
    cursor BLOB,
    updated_at DATETIME NOT NULL
);

CREATE TABLE ingest_sources (
    source_key TEXT PRIMARY KEY NOT NULL,
    instance TEXT NOT NULL,
    kind TEXT NOT NULL,
    path TEXT NOT NULL,
    cursor BLOB,
    updated_at DATETIME NOT NULL
);

CREATE TABLE session_queries (
    id INTEGER PRIMARY KEY,
    session_id INTEGER NOT NULL REFERENCES sessions(id) ON DELETE CASCADE,
    seq INTEGER NOT NULL,
    text TEXT NOT NULL,
    text_folded TEXT NOT NULL,
    ts DATETIME
);
CREATE UNIQUE INDEX session_queries_on_session_seq ON session_queries (session_id, seq);

CREATE TABLE deferred_queries (
    id INTEGER PRIMARY KEY,
    source_key TEXT NOT NULL,
    source_kind TEXT NOT NULL,
    session_key TEXT NOT NULL,
    mode TEXT NOT NULL,
    seq INTEGER NOT NULL,
    text TEXT NOT NULL,
    text_folded TEXT NOT NULL,
    ts DATETIME,
    deferred_at DATETIME NOT NULL
);
CREATE INDEX deferred_queries_on_session ON deferred_queries (session_key);
CREATE INDEX deferred_queries_on_pair ON deferred_queries (source_key, session_key);

CREATE VIRTUAL TABLE queries_fts USING fts5(
    text_folded,
    content = 'session_queries',
    content_rowid = 'id',
    tokenize = 'trigram'
);

)sql";

constexpr std::string_view derivedTablesAfterPrompts = R"sql(

CREATE TABLE session_artifacts (
    session_id INTEGER NOT NULL REFERENCES sessions(id) ON DELETE CASCADE,
    url TEXT NOT NULL,
    title TEXT NOT NULL,
    published_at DATETIME,
    PRIMARY KEY (session_id, url)
);
)sql";

} // namespace

const std::string_view promptSuffixTable = R"sql(
CREATE VIRTUAL TABLE queries_suffix_fts USING fts5(
    text_folded,
    content = 'session_queries',
    content_rowid = 'id',
    tokenize = 'corvane_suffixes',
    columnsize = 0
);
)sql";

const std::string_view promptSearchTriggers = R"sql(
DROP TRIGGER IF EXISTS session_queries_after_delete;
DROP TRIGGER IF EXISTS session_queries_after_update;
CREATE TRIGGER session_queries_after_delete AFTER DELETE ON session_queries BEGIN
    INSERT INTO queries_fts (queries_fts, rowid, text_folded)
        VALUES ('delete', old.id, old.text_folded);
    INSERT INTO queries_suffix_fts (queries_suffix_fts, rowid, text_folded)
        VALUES ('delete', old.id, old.text_folded);
END;
CREATE TRIGGER session_queries_after_update AFTER UPDATE ON session_queries BEGIN
    INSERT INTO queries_fts (queries_fts, rowid, text_folded)
        VALUES ('delete', old.id, old.text_folded);
    INSERT INTO queries_suffix_fts (queries_suffix_fts, rowid, text_folded)
        VALUES ('delete', old.id, old.text_folded);
    INSERT INTO queries_fts (rowid, text_folded) VALUES (new.id, new.text_folded);
    INSERT INTO queries_suffix_fts (rowid, text_folded) VALUES (new.id, new.text_folded);
END;
)sql";

// A row's id is its first prompt's id shifted right by ten
// (CorvaneCore/Database/PromptSizeTable.h).
const std::string_view promptSizesTable = R"sql(
CREATE TABLE prompt_sizes (
    block INTEGER PRIMARY KEY,
    sizes BLOB NOT NULL
);
)sql";

const std::string_view promptSizesTriggers = R"sql(
DROP TRIGGER IF EXISTS session_queries_sizes_after_delete;
DROP TRIGGER IF EXISTS session_queries_sizes_after_update;
CREATE TRIGGER session_queries_sizes_after_delete AFTER DELETE ON session_queries BEGIN
    UPDATE prompt_sizes SET sizes = corvane_prompt_size_forgotten(sizes, old.id)
        WHERE block = old.id >> 10;
END;
CREATE TRIGGER session_queries_sizes_after_update AFTER UPDATE ON session_queries BEGIN
    UPDATE prompt_sizes SET sizes = corvane_prompt_size_forgotten(sizes, old.id)
        WHERE block = old.id >> 10;
    UPDATE prompt_sizes SET sizes = corvane_prompt_size_forgotten(sizes, new.id)
        WHERE block = new.id >> 10;
END;
)sql";

// How the prompts' two full-text tables merge what the store writes; stored in each table's own
// settings, so every connection follows them. A commit writes each table's new rows out as one
// more piece of index. SQLite's default merges every four pieces into one at the next level
// inside the writes: over a cold index each row was rewritten once per level, and the levels
// grew with the index. Merged 32 at a time, the writes of a 200 MB index still merged nothing
// (its 34 commits end as the first merge begins) while those of a 1 GB one merged each row once,
// which made the store's part per byte half as large again. So the writes merge nothing: the
// writer's upkeep merges the pieces down in the pauses between writes, the short ones between an
// index's cycles included (`promptIndexMerging`), so that searches read few of them. Only a
// level that reaches 64 pieces, when the writes leave the upkeep no pause, is merged inside a
// write. A commit's rows are kept in memory up to 16 MB before they are written out, in place of
// 1 MB, so that a large batch makes one piece rather than several.
const std::string_view promptIndexMerging = R"sql(
INSERT INTO queries_fts (queries_fts, rank) VALUES ('automerge', 0);
INSERT INTO queries_fts (queries_fts, rank) VALUES ('crisismerge', 64);
INSERT INTO queries_fts (queries_fts, rank) VALUES ('hashsize', 16777216);
INSERT INTO queries_suffix_fts (queries_suffix_fts, rank) VALUES ('automerge', 0);
INSERT INTO queries_suffix_fts (queries_suffix_fts, rank) VALUES ('crisismerge', 64);
INSERT INTO queries_suffix_fts (queries_suffix_fts, rank) VALUES ('hashsize', 16777216);
)sql";

// Prefixes of five and six characters are indexed as well: the switcher asks a prefix query on
// every keystroke, and a word family that most names share (numbered names, "item1" ...
// "item49999") otherwise merges tens of thousands of terms at five letters.
const std::string_view metadataSearchTable = R"sql(
CREATE VIRTUAL TABLE meta_fts USING fts5(
    display_name,
    project_name,
    project_path,
    repo_name,
    branch,
    cwd,
    tokenize = 'unicode61 remove_diacritics 2',
    prefix = '2 3 4 5 6'
);
)sql";

const std::string &derivedCreate() {
    static const std::string text =
        std::string(derivedTables) + std::string(promptSuffixTable) +
        std::string(promptSearchTriggers) + std::string(promptSizesTable) +
        std::string(promptSizesTriggers) + std::string(promptIndexMerging) +
        std::string(metadataSearchTable) + std::string(derivedTablesAfterPrompts);
    return text;
}

namespace {

// A session is listed when it is not automated, its transcript and folder are there (or the user
// gave a missing folder's session another one), it has a first prompt, and it is not archived.
// The view and its subqueries say this over `s`/`u` and `s2`/`u2`; the store's own condition
// (SQLiteSessionStore::listedCondition) says the same, and the table must follow it when it
// changes, by a migration of its own.
//
// A thread's newest listed segment carries the row; the thread-wide user data (pinned when any
// segment is, the name and tags of the newest segment that has them, the memberships of each
// user project by its newest decision) come from every segment, listed or not.
constexpr std::string_view view = R"sql(
CREATE VIEW session_list_source AS
SELECT s.id, s.session_key, s.machine, s.provider, s.project_id, s.cwd, s.project_dir,
    s.git_branch, s.created_at, s.last_activity_at, s.provider_title, s.inferred_title,
    s.first_query, s.last_query, s.origin, s.availability, s.conversation_id,
    u.archived, u.last_opened_at, u.project_override,
    COALESCE(u.user_name, (
        SELECT u2.user_name FROM sessions s2 JOIN session_user u2 ON u2.session_key = s2.session_key
        WHERE s2.machine = s.machine AND s2.conversation_id = s.conversation_id
          AND u2.user_name IS NOT NULL
        ORDER BY s2.last_activity_at DESC, s2.session_key DESC LIMIT 1)) AS user_name,
    MAX(COALESCE(u.pinned, 0), COALESCE((
        SELECT MAX(u2.pinned) FROM sessions s2 JOIN session_user u2 ON u2.session_key = s2.session_key
        WHERE s2.machine = s.machine AND s2.conversation_id = s.conversation_id), 0)) AS pinned,
    CASE WHEN COALESCE(u.tags, '[]') = '[]' THEN COALESCE((
        SELECT u2.tags FROM sessions s2 JOIN session_user u2 ON u2.session_key = s2.session_key
        WHERE s2.machine = s.machine AND s2.conversation_id = s.conversation_id
          AND u2.tags IS NOT NULL AND u2.tags <> '[]'
        ORDER BY s2.last_activity_at DESC, s2.session_key DESC LIMIT 1), '[]')
      ELSE u.tags END AS tags,
    CASE WHEN s.conversation_id IS NULL THEN (
        SELECT group_concat(m.since || char(30) || m.project_id, char(31))
        FROM user_project_members m
        WHERE m.session_key = s.session_key AND m.member = 1)
      ELSE (
        SELECT group_concat(since || char(30) || project_id, char(31)) FROM (
          SELECT m.project_id AS project_id, m.member AS member, m.since AS since,
            ROW_NUMBER() OVER (PARTITION BY m.project_id
              ORDER BY m.since DESC, m.session_key DESC) AS rn
          FROM user_project_members m JOIN sessions s2 ON s2.session_key = m.session_key
          WHERE s2.machine = s.machine AND s2.conversation_id = s.conversation_id)
        WHERE rn = 1 AND member = 1) END AS user_projects,
    CASE WHEN s.conversation_id IS NULL THEN 1 ELSE (
        SELECT COUNT(*) FROM sessions s2 LEFT JOIN session_user u2 ON u2.session_key = s2.session_key
        WHERE s2.machine = s.machine AND s2.conversation_id = s.conversation_id
          AND s2.origin <> 'automated'
          AND (s2.availability = 'ok'
            OR (s2.availability = 'folder_missing' AND u2.project_override IS NOT NULL))
          AND s2.first_query IS NOT NULL AND COALESCE(u2.archived, 0) = 0) END AS segment_count,
    CASE WHEN s.conversation_id IS NOT NULL THEN (
        SELECT group_concat(title, char(31)) FROM (
          SELECT s2.provider_title AS title
          FROM sessions s2 LEFT JOIN session_user u2 ON u2.session_key = s2.session_key
          WHERE s2.machine = s.machine AND s2.conversation_id = s.conversation_id
            AND s2.id <> s.id
            AND s2.origin <> 'automated'
            AND (s2.availability = 'ok'
              OR (s2.availability = 'folder_missing' AND u2.project_override IS NOT NULL))
            AND s2.first_query IS NOT NULL AND COALESCE(u2.archived, 0) = 0
            AND s2.provider_title IS NOT NULL AND TRIM(s2.provider_title) <> ''
          ORDER BY s2.created_at, s2.session_key)) END AS earlier_titles
FROM sessions s
LEFT JOIN session_user u ON u.session_key = s.session_key
WHERE s.origin <> 'automated'
  AND (s.availability = 'ok'
    OR (s.availability = 'folder_missing' AND u.project_override IS NOT NULL))
  AND s.first_query IS NOT NULL
  AND COALESCE(u.archived, 0) = 0
  AND (s.conversation_id IS NULL OR NOT EXISTS (
    SELECT 1 FROM sessions s2 LEFT JOIN session_user u2 ON u2.session_key = s2.session_key
    WHERE s2.machine = s.machine AND s2.conversation_id = s.conversation_id
      AND s2.origin <> 'automated'
      AND (s2.availability = 'ok'
        OR (s2.availability = 'folder_missing' AND u2.project_override IS NOT NULL))
      AND s2.first_query IS NOT NULL AND COALESCE(u2.archived, 0) = 0
      AND (s2.last_activity_at > s.last_activity_at
        OR (s2.last_activity_at = s.last_activity_at AND s2.session_key > s.session_key))));
)sql";

// The two orders the window lists in, pinned threads first, read straight off an index: a
// sort would copy every row once more.
//
// A row's edition is the counter's value when the row was written. Every working out of rows
// counts the counter up first, so a row written again never has the edition it had: a reader
// that kept what it made of (id, edition) can use it again while the table's shape stays.
constexpr std::string_view table = R"sql(
CREATE TABLE session_list (
    id INTEGER PRIMARY KEY,
    session_key TEXT NOT NULL,
    machine TEXT NOT NULL,
    provider TEXT NOT NULL,
    project_id INTEGER,
    cwd TEXT,
    project_dir TEXT,
    git_branch TEXT,
    created_at DATETIME,
    last_activity_at DATETIME NOT NULL,
    provider_title TEXT,
    inferred_title TEXT,
    first_query TEXT,
    last_query TEXT,
    origin TEXT NOT NULL,
    availability TEXT NOT NULL,
    conversation_id TEXT,
    archived INTEGER,
    last_opened_at DATETIME,
    project_override TEXT,
    user_name TEXT,
    pinned INTEGER NOT NULL,
    tags TEXT NOT NULL,
    user_projects TEXT,
    segment_count INTEGER NOT NULL,
    earlier_titles TEXT,
    edition INTEGER NOT NULL
);
CREATE TABLE session_list_edition (value INTEGER NOT NULL);
INSERT INTO session_list_edition (value) VALUES (0);
CREATE INDEX session_list_on_thread ON session_list (machine, conversation_id)
    WHERE conversation_id IS NOT NULL;
CREATE INDEX session_list_by_activity ON session_list (pinned DESC, last_activity_at DESC,
    session_key);
CREATE INDEX session_list_by_creation ON session_list (pinned DESC, created_at IS NULL,
    created_at DESC, session_key);
)sql";

constexpr std::string_view currentEdition = "(SELECT value FROM session_list_edition)";

// Works out again the listed row of the thread (machine, conversation) or, for a session outside
// threads, of the session: whatever the change was, the rows that hold now replace those that
// did. Each call stands alone, so two of them for one thread only repeat the work; a session
// that changes thread needs recomputeMoved.
std::string recompute(std::string_view machine, std::string_view conversation,
                      std::string_view id) {
    return fmt::format(
        "    UPDATE session_list_edition SET value = value + 1;\n"
        "    DELETE FROM session_list WHERE machine = {0} AND conversation_id = {1};\n"
        "    DELETE FROM session_list WHERE id = {2} AND conversation_id IS NULL;\n"
        "    INSERT INTO session_list SELECT *, {3} FROM session_list_source\n"
        "        WHERE machine = {0} AND conversation_id = {1};\n"
        "    INSERT INTO session_list SELECT *, {3} FROM session_list_source\n"
        "        WHERE id = {2} AND conversation_id IS NULL;\n",
        machine, conversation, id, currentEdition);
}

// The same for a session that may have moved to another thread, in one trigger so that the
// steps keep their order: both threads' rows and the session's own go before either thread's
// rows come back, or the session's new row would meet its old one.
std::string recomputeMoved() {
    return fmt::format(
        "    UPDATE session_list_edition SET value = value + 1;\n"
        "    DELETE FROM session_list\n"
        "        WHERE machine = old.machine AND conversation_id = old.conversation_id;\n"
        "    DELETE FROM session_list\n"
        "        WHERE machine = new.machine AND conversation_id = new.conversation_id;\n"
        "    DELETE FROM session_list WHERE id = old.id;\n"
        "    INSERT INTO session_list SELECT *, {0} FROM session_list_source\n"
        "        WHERE machine = old.machine AND conversation_id = old.conversation_id;\n"
        "    INSERT INTO session_list SELECT *, {0} FROM session_list_source\n"
        "        WHERE machine = new.machine AND conversation_id = new.conversation_id\n"
        "        AND (old.machine IS NOT new.machine\n"
        "            OR old.conversation_id IS NOT new.conversation_id);\n"
        "    INSERT INTO session_list SELECT *, {0} FROM session_list_source\n"
        "        WHERE id = new.id AND conversation_id IS NULL;\n",
        currentEdition);
}

// The same for the session a user row names by its key (`row` is "new" or "old").
std::string recomputeByKey(std::string_view row) {
    std::string key = fmt::format("{}.session_key", row);
    return recompute(
        fmt::format("(SELECT machine FROM sessions WHERE session_key = {})", key),
        fmt::format("(SELECT conversation_id FROM sessions WHERE session_key = {})", key),
        fmt::format("(SELECT id FROM sessions WHERE session_key = {})", key));
}

std::string trigger(std::string_view name, std::string_view event, std::string_view when,
                    const std::string &body) {
    return fmt::format("CREATE TRIGGER {} {}{} BEGIN\n{}END;\n", name, event, when, body);
}

// The columns of `sessions` the list reads; other updates (where the prompts came from, the
// transcript's path) leave the list as it is.
constexpr std::string_view sessionColumns =
    "session_key, machine, provider, project_id, cwd, project_dir, git_branch, created_at,\n"
    "    last_activity_at, provider_title, inferred_title, first_query, last_query, origin,\n"
    "    availability, conversation_id";

// True when an update changed any of the columns: the indexer writes every column of a session
// it reads again, mostly to the values it had.
std::string anyChanged(std::string_view columns) {
    std::string condition;
    std::size_t start = 0;
    while (start < columns.size()) {
        auto end = columns.find(',', start);
        if (end == std::string_view::npos)
            end = columns.size();
        auto column = columns.substr(start, end - start);
        column.remove_prefix(std::min(column.find_first_not_of(" \n"), column.size()));
        condition +=
            fmt::format("{0}old.{1} IS NOT new.{1}", condition.empty() ? "" : " OR ", column);
        start = end + 1;
    }
    return condition;
}

std::string triggers() {
    std::string text;
    text += trigger("sessions_listed_after_insert", "AFTER INSERT ON sessions", "",
                    recompute("new.machine", "new.conversation_id", "new.id"));
    text += trigger("sessions_listed_after_delete", "AFTER DELETE ON sessions", "",
                    recompute("old.machine", "old.conversation_id", "old.id"));
    std::string update = fmt::format("AFTER UPDATE OF {} ON sessions", sessionColumns);
    text += trigger("sessions_listed_after_update", update, "\nWHEN " + anyChanged(sessionColumns),
                    recomputeMoved());
    struct UserTable {
        std::string_view name;
        std::string_view columns;
    };
    for (auto [name, columns] :
         {UserTable{"session_user", "session_key, user_name, pinned, archived, tags, "
                                    "last_opened_at, project_override"},
          UserTable{"user_project_members", "session_key, project_id, member, since"}}) {
        std::string update = fmt::format("AFTER UPDATE OF {} ON {}", columns, name);
        text += trigger(fmt::format("{}_listed_after_insert", name),
                        fmt::format("AFTER INSERT ON {}", name), "", recomputeByKey("new"));
        text += trigger(fmt::format("{}_listed_after_delete", name),
                        fmt::format("AFTER DELETE ON {}", name), "", recomputeByKey("old"));
        text +=
            trigger(fmt::format("{}_listed_after_update", name), update, "", recomputeByKey("old"));
        text += trigger(fmt::format("{}_listed_after_rekey", name), update,
                        "\nWHEN old.session_key IS NOT new.session_key", recomputeByKey("new"));
    }
    return text;
}

} // namespace

const std::string_view sessionListDrop = R"sql(
DROP TRIGGER IF EXISTS sessions_listed_after_insert;
DROP TRIGGER IF EXISTS sessions_listed_after_delete;
DROP TRIGGER IF EXISTS sessions_listed_after_update;
DROP TRIGGER IF EXISTS session_user_listed_after_insert;
DROP TRIGGER IF EXISTS session_user_listed_after_delete;
DROP TRIGGER IF EXISTS session_user_listed_after_update;
DROP TRIGGER IF EXISTS session_user_listed_after_rekey;
DROP TRIGGER IF EXISTS user_project_members_listed_after_insert;
DROP TRIGGER IF EXISTS user_project_members_listed_after_delete;
DROP TRIGGER IF EXISTS user_project_members_listed_after_update;
DROP TRIGGER IF EXISTS user_project_members_listed_after_rekey;
DROP VIEW IF EXISTS session_list_source;
DROP TABLE IF EXISTS session_list;
DROP TABLE IF EXISTS session_list_edition;
)sql";

const std::string_view sessionListFill =
    "INSERT INTO session_list SELECT *, (SELECT value FROM session_list_edition)\n"
    "FROM session_list_source";

const std::string &sessionListCreate() {
    static const std::string text = std::string(view) + std::string(table) + triggers();
    return text;
}

} // namespace corvane::core::schema
