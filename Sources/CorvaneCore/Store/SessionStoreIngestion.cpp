/*
 * Stores what a discovery pass found: projects first, then the sessions that refer to them, then
 * folder rules, prompts and the provider's cursor. apply spreads this over write slices and
 * carries the search rows still owed along until the slice ends, while applyProjects updates
 * projects and the sessions in their folders in one write. The upserts merge with the stored row,
 * so a pass that knows less keeps what is there. Search rows for names and folders are rebuilt
 * from stored columns and so have to be refreshed after those are written.
 */
#include "CorvaneCore/CoreConfiguration.h"
#include "CorvaneCore/Database/SQLiteConnection.h"
#include "CorvaneCore/Store/SQLiteSessionStore.h"
#include "CorvaneCore/Store/SessionRow.h"
#include "CorvaneCore/Store/StoreCoding.h"

#include "model/Json.h"
#include "model/Log.h"
#include "model/SearchText.h"

#include <algorithm>

namespace corvane::core {

namespace {

// Both the key's machine and the provider must agree. A session without a machine belongs only to
// an instance without one.
bool belongsToInstance(const DiscoveredSession &session, const ProviderInstance &instance) {
    return session.key.machine() == instance.machine && session.provider == instance.provider;
}

// Paths are stored in pathKey form, the form in which folders are looked up. An absent path stays
// absent, which the upserts take as not known.
std::optional<std::string> storedPath(const std::optional<std::filesystem::path> &path) {
    if (!path)
        return std::nullopt;
    return pathKey(*path);
}

// The prompt text a chunk brings, which the cost of its search rows follows.
std::size_t promptBytes(const QueryChunk &chunk) {
    std::size_t bytes = 0;
    for (const auto &[key, queries] : chunk.queries)
        for (const auto &query : queries)
            bytes += query.searchText().size();
    return bytes;
}

// Trailing slashes are dropped first: /src/app/ becomes /src/app and gives app. The root alone
// stays as a single slash, and a path without a slash is returned whole.
std::string lastPathComponent(std::string_view path) {
    while (path.size() > 1 && path.ends_with('/'))
        path.remove_suffix(1);
    auto slash = path.rfind('/');
    if (slash == std::string_view::npos || path.size() == 1)
        return std::string(path);
    return std::string(path.substr(slash + 1));
}

} // namespace

void SQLiteSessionStore::apply(const DiscoveryBatch &batch, const ProviderInstance &instance,
                               const ProjectsByFolder &projects,
                               const std::optional<IndexCursor> &cursor) const {
    // One time serves the whole pass, so rule stamps, chunks and the cursor carry the same moment.
    Date now = clock_->now();
    // These point into batch.sessions, so the batch must stay unchanged until the write has
    // finished. A refused session does not hold back the others.
    std::vector<const DiscoveredSession *> kept;
    for (const auto &session : batch.sessions) {
        if (belongsToInstance(session, instance)) {
            kept.push_back(&session);
        } else {
            Log::store().error("refused a session from {} whose key names another instance",
                               Log::pub(instance.description()));
        }
    }

    database_.writer.writeInSlices([&](DatabasePool::WriteSlices &slices) {
        // A pointer, because each call to slices.next() hands over the connection to use from then
        // on. Code after such a call must go through db and not through a reference taken earlier.
        SQLiteConnection *db = &slices.connection();
        std::map<std::string, std::int64_t> projectIDs;
        for (const auto &[folder, project] : projects) {
            ProjectRef stored = project;
            // The instance's machine replaces whatever the project carried, so the project row
            // lies on the same machine as the sessions that will refer to it.
            stored.machine = instance.machine;
            // Sessions look their folder up by pathKey below, so the folders in projects have to
            // be in that form to be found.
            projectIDs[folder] = upsertProject(stored, *db);
        }

        OwedSearchRows owed;
        std::vector<std::string> keys;
        keys.reserve(kept.size());
        for (const auto *session : kept) {
            // The project directory comes before the working directory, the same choice as
            // COALESCE(project_dir, cwd) in applyProjects, so both methods tie a session to the
            // same project.
            auto folder =
                session->projectDirectory ? session->projectDirectory : session->workingDirectory;
            // Left empty when the folder has no project in this batch; upsertSession then keeps
            // the project already stored.
            std::optional<std::int64_t> projectID;
            if (folder) {
                if (auto found = projectIDs.find(pathKey(*folder)); found != projectIDs.end())
                    projectID = found->second;
            }
            std::int64_t id = upsertSession(*session, projectID, *db);
            // Only noted here; the search rows are written when the slice ends, after its chunks
            // have been applied.
            owed.sessionIDs.push_back(id);
            keys.push_back(session->key.rawValue());
        }

        // The rules select from the sessions table, so the sessions must be stored first. Pruning
        // follows stamping so that rows just stamped are checked too, and because a new segment
        // can move the beginning of its thread to an earlier time.
        stampFolderRules(*db, now, keys, std::nullopt);
        pruneRuleMembers(*db);
        drainDeferredQueries(owed, *db);
        // Each chunk goes whole into one slice with its cursor, so that a chunk appended to its
        // stored prompts is never applied twice. As few slices as the bound allows, of even
        // size: each adds a piece to each prompt table, which the upkeep merges later. On a disk
        // with little room left a slice also ends once its log would take that room.
        std::size_t totalBytes = 0;
        for (const auto &chunk : batch.queryChunks)
            totalBytes += promptBytes(chunk);
        // Rounds up. If the bound were 100 bytes, 250 bytes of prompts would give (250 + 99) / 100
        // = 3 slices and an even share of 83 bytes. A batch without prompts gives 0, which is
        // raised to 1 so that the division below is defined.
        const std::size_t sliceCount =
            std::max<std::size_t>(1, (totalBytes + promptBytesPerSlice - 1) / promptBytesPerSlice);
        const std::size_t bytesPerSlice = totalBytes / sliceCount;
        std::size_t sliceBytes = 0;
        std::size_t slicesBegun = 1;
        std::size_t sliceChunks = 0;
        for (const auto &chunk : batch.queryChunks) {
            // The share is tested before a chunk is added, so a slice can exceed it by part of its
            // last chunk. Once the planned count is reached, the last slice takes the rest unless
            // room runs out. Requiring a chunk in the slice before asking about room makes each
            // slice carry at least one, even on a full disk.
            if ((slicesBegun < sliceCount && sliceBytes >= bytesPerSlice) ||
                (sliceChunks > 0 && slices.outgrowsRoom())) {
                // The owed rows must be written before next(), while db still refers to the slice
                // that holds the sessions and prompts they describe.
                writeOwedSearchRows(owed, *db);
                db = &slices.next();
                ++slicesBegun;
                sliceBytes = 0;
                sliceChunks = 0;
            }
            applyChunk(chunk, instance, now, owed, *db);
            sliceBytes += promptBytes(chunk);
            ++sliceChunks;
        }

        // Comes after the last chunk, so a pass that fails earlier leaves the old provider cursor
        // in place and the next pass does not skip what was not stored. Without a cursor the
        // stored one is untouched.
        if (cursor) {
            db->execute(
                "INSERT INTO provider_state (instance, cursor, updated_at) VALUES (?, ?, ?)\n"
                "ON CONFLICT(instance) DO UPDATE SET cursor = excluded.cursor, "
                "updated_at = excluded.updated_at",
                instance.description(), storeCoding::encodeCursor(cursor->toJson()), now);
        }
        // No further next() follows the last slice, so its owed rows are written here. For a batch
        // without chunks this is the only place where they are written.
        writeOwedSearchRows(owed, *db);
    });
}

void SQLiteSessionStore::applyProjects(const ProjectsByFolder &projects,
                                       const std::optional<MachineID> &machine) const {
    if (projects.empty())
        return;
    Date now = clock_->now();
    // Sessions without a machine are stored with an empty string, so the comparison needs that
    // form and not a null.
    const std::string stored = machine ? machine->rawValue() : std::string();
    database_.writer.write([&](SQLiteConnection &db) {
        for (const auto &[folder, project] : projects) {
            ProjectRef onMachine = project;
            onMachine.machine = machine;
            std::int64_t projectID = upsertProject(onMachine, db);
            auto sessionIDs = db.fetchValues<std::int64_t>(
                "SELECT id FROM sessions WHERE machine = ? AND COALESCE(project_dir, cwd) = ?",
                stored, folder);
            // The project row is kept even when no session lies in its folder; there is just
            // nothing to update for it.
            if (sessionIDs.empty())
                continue;
            // The order of the cases matters. A deleted transcript stays deleted even if the
            // folder is missing as well. Otherwise a missing folder sets folder_missing, and a
            // folder that is back turns folder_missing into ok. Other states stay as they are.
            db.execute("UPDATE sessions SET project_id = ?,\n"
                       "  availability = CASE\n"
                       "    WHEN availability = 'transcript_deleted' THEN availability\n"
                       "    WHEN ? THEN 'folder_missing'\n"
                       "    WHEN availability = 'folder_missing' THEN 'ok'\n"
                       "    ELSE availability END\n"
                       "WHERE machine = ? AND COALESCE(project_dir, cwd) = ?",
                       projectID, project.isMissing, stored, folder);
            // Follows the update because the search row takes its project name and path through
            // the project_id just set.
            for (std::int64_t id : sessionIDs)
                refreshMetaSearchRow(id, db);
        }
        // Not narrowed to the sessions updated above: a common git directory learned here can make
        // a rule match other sessions too. Without a machine the pass considers the sessions of
        // all machines.
        stampFolderRules(db, now, std::nullopt, machine);
        pruneRuleMembers(db);
    });
}

std::int64_t SQLiteSessionStore::upsertProject(const ProjectRef &project, SQLiteConnection &db) {
    // An empty string and not a null for no machine: nulls do not conflict with each other in a
    // unique index, so the same project would be inserted again on each pass.
    std::string machine = project.machine ? project.machine->rawValue() : std::string();
    std::string path = pathKey(project.path);
    // A pass without git information must not rename a worktree back to its folder's name: the
    // name comes from the git columns and stays when they stay.
    db.execute("INSERT INTO projects (machine, path, name, repo_root, git_dir, common_git_dir, "
               "missing)\n"
               "VALUES (?, ?, ?, ?, ?, ?, ?)\n"
               "ON CONFLICT(machine, path) DO UPDATE SET\n"
               "  repo_root = COALESCE(excluded.repo_root, projects.repo_root),\n"
               "  git_dir = COALESCE(excluded.git_dir, projects.git_dir),\n"
               "  common_git_dir = COALESCE(excluded.common_git_dir, projects.common_git_dir),\n"
               "  name = CASE WHEN excluded.git_dir IS NULL AND projects.git_dir IS NOT NULL\n"
               "    THEN projects.name ELSE excluded.name END,\n"
               "  missing = excluded.missing",
               machine, path, project.displayName(), storedPath(project.repositoryRoot),
               storedPath(project.gitDirectory), storedPath(project.commonGitDirectory),
               project.isMissing);
    // When the upsert ends as an update, SQLite leaves the last inserted row id as it was, which
    // may belong to another row. The id is therefore asked for by machine and path.
    if (auto id = db.fetchValue<std::int64_t>("SELECT id FROM projects WHERE machine = ? AND "
                                              "path = ?",
                                              machine, path))
        return *id;
    return db.lastInsertRowID();
}

// Each column has its own merge rule. created_at takes the earlier of two known times, so 10:00
// stored and 12:00 found stays 10:00. project_dir follows cwd: a pass that knows the working
// directory replaces it, even with nothing. transcript_path is taken from the pass as it is, so a
// pass without one clears it.
std::int64_t SQLiteSessionStore::upsertSession(const DiscoveredSession &session,
                                               std::optional<std::int64_t> projectID,
                                               SQLiteConnection &db) {
    // In the statement below, an automated session is not turned back into an interactive one, and
    // an unknown origin changes nothing. folder_missing outlasts a pass that brings no working
    // directory, unless that pass reports the transcript as deleted.
    auto machine = session.key.machine();
    // A later pass that knows less (an append-mode read past a transcript's header) never
    // erases what an earlier pass established.
    db.execute(
        "INSERT INTO sessions (session_key, machine, provider, provider_session_id, project_id,\n"
        "  cwd, project_dir, transcript_path, provider_title, git_branch, created_at,\n"
        "  last_activity_at, origin, availability, conversation_id)\n"
        "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)\n"
        "ON CONFLICT(session_key) DO UPDATE SET\n"
        "  project_id = COALESCE(excluded.project_id, sessions.project_id),\n"
        "  cwd = COALESCE(excluded.cwd, sessions.cwd),\n"
        "  project_dir = CASE WHEN excluded.cwd IS NULL THEN sessions.project_dir\n"
        "    ELSE excluded.project_dir END,\n"
        "  transcript_path = excluded.transcript_path,\n"
        "  provider_title = COALESCE(excluded.provider_title, sessions.provider_title),\n"
        "  git_branch = COALESCE(excluded.git_branch, sessions.git_branch),\n"
        "  created_at = CASE WHEN excluded.created_at IS NULL THEN sessions.created_at\n"
        "    WHEN sessions.created_at IS NULL THEN excluded.created_at\n"
        "    ELSE MIN(excluded.created_at, sessions.created_at) END,\n"
        "  last_activity_at = MAX(excluded.last_activity_at, sessions.last_activity_at),\n"
        "  origin = CASE WHEN excluded.origin = 'unknown' THEN sessions.origin\n"
        "    WHEN sessions.origin = 'automated' AND excluded.origin = 'interactive'\n"
        "      THEN sessions.origin\n"
        "    ELSE excluded.origin END,\n"
        "  availability = CASE WHEN excluded.availability = 'transcript_deleted'\n"
        "      THEN excluded.availability\n"
        "    WHEN excluded.cwd IS NULL AND sessions.availability = 'folder_missing'\n"
        "      THEN sessions.availability\n"
        "    ELSE excluded.availability END,\n"
        "  conversation_id = COALESCE(excluded.conversation_id, sessions.conversation_id)",
        session.key.rawValue(), machine ? machine->rawValue() : std::string(),
        std::string(rawValue(session.provider)), session.providerSessionID.rawValue, projectID,
        storedPath(session.workingDirectory), storedPath(session.projectDirectory),
        storedPath(session.transcriptPath), session.providerTitle, session.gitBranch,
        session.createdAt, session.lastActivityAt, std::string(rawValue(session.origin)),
        std::string(rawValue(session.availability)), session.conversationID);
    // Looked up by key for the same reason as in upsertProject: after an update the last inserted
    // row id does not name this session.
    if (auto id = sessionID(session.key, db))
        return *id;
    return db.lastInsertRowID();
}

std::optional<std::int64_t> SQLiteSessionStore::sessionID(const SessionKey &key,
                                                          SQLiteConnection &db) {
    return db.fetchValue<std::int64_t>("SELECT id FROM sessions WHERE session_key = ?",
                                       key.rawValue());
}

// Rebuilds the whole search row from what is stored, so it must run after the changes it should
// reflect and on the same connection.
void SQLiteSessionStore::refreshMetaSearchRow(std::int64_t sessionID, SQLiteConnection &db) {
    // The thread's user name is looked up for this one session only (the newest segment that
    // has one), the same choice the shared joins make for a whole list.
    auto row = db.fetchOne(
        "SELECT s.id, s.provider, s.cwd, " + SessionRow::branchExpression() +
            " AS git_branch,\n"
            "  s.provider_title, s.inferred_title,\n"
            "  s.first_query, s.created_at, s.last_activity_at,\n"
            "  COALESCE(u.user_name, CASE WHEN s.conversation_id IS NOT NULL THEN (\n"
            "    SELECT u2.user_name FROM session_user u2\n"
            "    JOIN sessions s2 ON s2.session_key = u2.session_key\n"
            "    WHERE s2.machine = s.machine AND s2.conversation_id = s.conversation_id\n"
            "      AND u2.user_name IS NOT NULL\n"
            "    ORDER BY s2.last_activity_at DESC, s2.session_key DESC LIMIT 1) END) AS "
            "user_name,\n"
            "  u.project_override,\n"
            "  p.path AS project_path, p.name AS project_name, p.repo_root\n"
            "FROM sessions s\n"
            "LEFT JOIN projects p ON p.id = s.project_id\n"
            "LEFT JOIN session_user u ON u.session_key = s.session_key\n"
            "WHERE s.id = ?",
        sessionID);
    // An id without a session ends here, before meta_fts is touched.
    if (!row)
        return;
    std::string projectPath;
    std::string projectName;
    // A folder chosen by the user replaces both the project's path and its name, the name being
    // the last part of the chosen path.
    if (auto override = SessionRow::overridePath(*row)) {
        projectPath = *override;
        projectName = lastPathComponent(*override);
    } else {
        projectPath = SessionRow::text(*row, "project_path").value_or("");
        projectName = SessionRow::text(*row, "project_name").value_or("");
    }
    // Read from the project even when the user chose another folder, so the session can still be
    // found by its repository's name.
    auto repoRoot = SessionRow::text(*row, "repo_root");
    std::string repoName = repoRoot ? lastPathComponent(*repoRoot) : std::string();
    auto [displayName, source] = SessionRow::displayName(*row, {});

    // Stored folded as the query terms are, which the tokenizer alone does not do (ß, widths).
    // A delete opens a savepoint, at which the table writes out the terms it gathered as a piece
    // of its own: a session without a row (every one of a first index) deletes nothing.
    if (db.fetchValue<bool>("SELECT EXISTS(SELECT 1 FROM meta_fts WHERE rowid = ?)", sessionID)
            .value_or(true))
        db.execute("DELETE FROM meta_fts WHERE rowid = ?", sessionID);
    // The row id is the session's id, which ties a match to its session and lets the next refresh
    // find the row to delete. Missing values are stored as empty text.
    db.execute("INSERT INTO meta_fts (rowid, display_name, project_name, project_path, repo_name, "
               "branch, cwd)\n"
               "VALUES (?, ?, ?, ?, ?, ?, ?)",
               sessionID, SearchText::fold(displayName), SearchText::fold(projectName),
               SearchText::fold(projectPath), SearchText::fold(repoName),
               SearchText::fold(SessionRow::text(*row, "git_branch").value_or("")),
               SearchText::fold(SessionRow::text(*row, "cwd").value_or("")));
}

void SQLiteSessionStore::refreshMetaSearchRows(std::vector<std::int64_t> sessionIDs,
                                               SQLiteConnection &db) {
    // In ascending ids: the table writes out what it gathered whenever a row's id is below the
    // last one's.
    std::sort(sessionIDs.begin(), sessionIDs.end());
    // unique drops only equal neighbours and so relies on the sort: 7, 3, 7 is sorted to 3, 7, 7
    // and leaves 3 and 7, each refreshed once.
    sessionIDs.erase(std::unique(sessionIDs.begin(), sessionIDs.end()), sessionIDs.end());
    for (std::int64_t id : sessionIDs)
        refreshMetaSearchRow(id, db);
}

} // namespace corvane::core
