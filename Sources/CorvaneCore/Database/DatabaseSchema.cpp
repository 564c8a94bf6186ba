#include "CorvaneCore/Database/DatabaseSchema.h"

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
DROP TABLE IF EXISTS meta_fts;
DROP TABLE IF EXISTS queries_fts;
DROP TABLE IF EXISTS deferred_queries;
DROP TABLE IF EXISTS session_artifacts;
DROP TABLE IF EXISTS session_queries;
DROP TABLE IF EXISTS provider_state;
DROP TABLE IF EXISTS ingest_sources;
DROP TABLE IF EXISTS sessions;
DROP TABLE IF EXISTS projects;
)sql";

const std::string_view derivedCreate = R"sql(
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

CREATE TRIGGER session_queries_after_delete AFTER DELETE ON session_queries BEGIN
    INSERT INTO queries_fts (queries_fts, rowid, text_folded)
        VALUES ('delete', old.id, old.text_folded);
END;
CREATE TRIGGER session_queries_after_update AFTER UPDATE ON session_queries BEGIN
    INSERT INTO queries_fts (queries_fts, rowid, text_folded)
        VALUES ('delete', old.id, old.text_folded);
    INSERT INTO queries_fts (rowid, text_folded) VALUES (new.id, new.text_folded);
END;

CREATE VIRTUAL TABLE meta_fts USING fts5(
    display_name,
    project_name,
    project_path,
    repo_name,
    branch,
    cwd,
    tokenize = 'unicode61 remove_diacritics 2',
    prefix = '2 3 4'
);

CREATE TABLE session_artifacts (
    session_id INTEGER NOT NULL REFERENCES sessions(id) ON DELETE CASCADE,
    url TEXT NOT NULL,
    title TEXT NOT NULL,
    published_at DATETIME,
    PRIMARY KEY (session_id, url)
);
)sql";

} // namespace corvane::core::schema
