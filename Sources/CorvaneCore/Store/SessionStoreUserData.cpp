/*
 * The user's own data about sessions is kept here in session_user rows, found by key text. Name,
 * tags and the two flags are written to every segment of a thread through userRecords::threadKeys,
 * while the last opening and the chosen folder belong to a single key. Writes are upserts, so a
 * first setting creates the row and later ones change just their own column. Changes to name, tags
 * or folder refresh the name search row within the same transaction. rebind carries everything
 * except a kept theme from one key to the thread of another.
 */
#include "CorvaneCore/Store/SQLiteSessionStore.h"
#include "CorvaneCore/Store/UserRecordSteps.h"

#include "CorvaneCore/CoreConfiguration.h"
#include "CorvaneCore/Database/SQLiteConnection.h"

#include "model/Json.h"
#include "model/Unicode.h"

#include <set>
#include <string>
#include <utility>

namespace corvane::core {

namespace {

// The two flags a list of sessions can be set on at once. The column names are fixed pieces of
// the program; only the keys and the flag are bound.
enum class UserFlag { pinned, archived };

std::string_view flagColumn(UserFlag flag) {
    return flag == UserFlag::pinned ? "pinned" : "archived";
}

// Refreshes the name search row of a key the index has; a provisional or unknown key has none.
void refreshSearchRow(const std::string &keyText, SQLiteConnection &db) {
    // Text that does not parse as a key ends quietly here, so the write made before it still
    // stands.
    auto key = SessionKey::fromRawValue(keyText);
    if (!key)
        return;
    if (auto id = SQLiteSessionStore::sessionID(*key, db))
        SQLiteSessionStore::refreshMetaSearchRow(*id, db);
}

// Runs the body for every segment of the key's thread in one transaction, refreshing the name
// search row of each segment the index has: the name and the tags are part of it.
template <typename Body>
void writeAcrossThread(const CorvaneDatabase &database, const SessionKey &key, Body body) {
    // The segments are looked up inside the transaction, and the whole list is ready before the
    // first body runs, so the body's writes cannot change which keys are visited. The refresh must
    // follow the body, or it would work from the old values.
    database.writer.write([&](SQLiteConnection &db) {
        for (const auto &keyText : userRecords::threadKeys(key.rawValue(), db)) {
            body(db, keyText);
            refreshSearchRow(keyText, db);
        }
    });
}

// Runs the body for the one key in one transaction, then refreshes its name search row.
template <typename Body>
void writeForKey(const CorvaneDatabase &database, const SessionKey &key, Body body) {
    database.writer.write([&](SQLiteConnection &db) {
        body(db);
        refreshSearchRow(key.rawValue(), db);
    });
}

void setFlag(const CorvaneDatabase &database, UserFlag flag, bool value,
             const std::vector<SessionKey> &keys) {
    if (keys.empty())
        return;
    // SQL cannot bind a column name, so it is joined into the text; flagColumn can give only its
    // two literals.
    const auto column = std::string(flagColumn(flag));
    const auto sql = "INSERT INTO session_user (session_key, " + column + ") VALUES (?, ?)\n" +
                     "ON CONFLICT(session_key) DO UPDATE SET " + column + " = excluded." + column;
    database.writer.write([&](SQLiteConnection &db) {
        auto statement = db.prepare(sql);
        // Two keys of one thread expand to the same segments: asking for A and B gives A, B and
        // then B, A, yet each row is written once.
        std::set<std::string> written;
        for (const auto &key : keys) {
            for (auto &keyText : userRecords::threadKeys(key.rawValue(), db)) {
                if (!written.insert(keyText).second)
                    continue;
                statement.bindAll(keyText, value);
                statement.execute();
            }
        }
    });
}

// Trimmed, without empty tags, and each tag once regardless of letter case (the first spelling
// stays).
std::vector<std::string> normalizedTags(const std::vector<std::string> &tags) {
    // For example, " Work ", "work" and "" become the single tag "Work".
    std::vector<std::string> kept;
    std::set<std::string> seen;
    for (const auto &tag : tags) {
        auto trimmed = unicode::trimmingWhitespace(tag);
        if (trimmed.empty())
            continue;
        // The lowercase form serves only for comparing; the trimmed original is what gets stored.
        if (!seen.insert(unicode::lowercased(trimmed)).second)
            continue;
        kept.push_back(std::move(trimmed));
    }
    return kept;
}

// The stored form of a session's chosen folder: the path key on this computer, the folder's
// key text ("<machine>:<path>") on a remote one.
std::optional<std::string> overrideText(const std::optional<std::filesystem::path> &folder,
                                        const SessionKey &key) {
    // An absent folder is stored as NULL, which takes an earlier choice away.
    if (!folder)
        return std::nullopt;
    // A remote path is brought to canonical form by ProjectKey's own rule for other machines, not
    // by pathKey, which serves the local case below.
    if (auto machine = key.machine()) {
        return ProjectKey::withCanonicalPath(machine,
                                             ProjectKey::canonicalOnAnotherMachine(*folder))
            .rawValue();
    }
    return pathKey(*folder);
}

// Here excluded is the old key's row and session_user the target's. The old name and folder win
// when set, and the old tags win unless they are '[]'. A flag set on either side stays set: pinned
// 0 and 1 give 1. The theme goes the other way, with the target's own winning. Opening times need
// the CASE because SQLite's two-argument MAX gives NULL when either side is NULL. The target key
// is bound first, the source key second.
constexpr std::string_view mergeUserRow =
    "INSERT INTO session_user (session_key, user_name, pinned, archived, tags, last_opened_at,\n"
    "    project_override, theme_id)\n"
    "SELECT ?, user_name, pinned, archived, tags, last_opened_at, project_override, theme_id\n"
    "FROM session_user WHERE session_key = ?\n"
    "ON CONFLICT(session_key) DO UPDATE SET\n"
    "    user_name = COALESCE(excluded.user_name, session_user.user_name),\n"
    "    pinned = MAX(excluded.pinned, session_user.pinned),\n"
    "    archived = MAX(excluded.archived, session_user.archived),\n"
    "    tags = CASE WHEN excluded.tags = '[]' THEN session_user.tags ELSE excluded.tags END,\n"
    "    last_opened_at = CASE\n"
    "        WHEN excluded.last_opened_at IS NULL THEN session_user.last_opened_at\n"
    "        WHEN session_user.last_opened_at IS NULL THEN excluded.last_opened_at\n"
    "        ELSE MAX(excluded.last_opened_at, session_user.last_opened_at) END,\n"
    "    project_override = COALESCE(excluded.project_override, session_user.project_override),\n"
    "    theme_id = COALESCE(session_user.theme_id, excluded.theme_id)";

// Moves the old key's user-project rows onto every segment of the new key's thread; on a
// project where a segment has a row already, the old key's decision replaces it.
void rebindProjects(const std::string &oldKey, const SessionKey &newKey, SQLiteConnection &db) {
    // Most of the work is skipped when the old key has no membership rows.
    auto hasRows = db.fetchValue<bool>(
        "SELECT EXISTS (SELECT 1 FROM user_project_members WHERE session_key = ?)", oldKey);
    if (!hasRows.value_or(false))
        return;
    auto copy = db.prepare(
        "INSERT INTO user_project_members (project_id, session_key, member, since, "
        "rule_included_at)\n"
        "SELECT project_id, ?, member, since, rule_included_at FROM user_project_members WHERE "
        "session_key = ?\n"
        "ON CONFLICT(project_id, session_key) DO UPDATE SET\n"
        "    member = excluded.member, since = excluded.since, rule_included_at = "
        "excluded.rule_included_at");
    for (const auto &keyText : userRecords::threadKeys(newKey.rawValue(), db)) {
        copy.bindAll(keyText, oldKey);
        copy.execute();
    }
    // The rows go only after the last copy, since each copy selects from them.
    db.execute("DELETE FROM user_project_members WHERE session_key = ?", oldKey);
}

} // namespace

// The key itself comes first, then the other segments in key order: B in a thread of A, B and C
// gives B, A, C. A key that sessions does not hold, or one without a conversation, matches no
// segment, so the result is that key alone and is never empty. Callers rely on this to write data
// for keys not indexed yet.
std::vector<std::string> userRecords::threadKeys(std::string_view key, SQLiteConnection &db) {
    auto segments = db.fetchValues<std::string>(
        "SELECT session_key FROM sessions\n"
        "WHERE conversation_id IS NOT NULL\n"
        "  AND (machine, conversation_id) = (SELECT machine, conversation_id FROM sessions WHERE "
        "session_key = ?)\n"
        "ORDER BY session_key",
        key);
    std::vector<std::string> keys{std::string(key)};
    for (auto &segment : segments) {
        if (segment != key)
            keys.push_back(std::move(segment));
    }
    return keys;
}

// Reading the one row is enough because setUserName writes the name to each segment. A stored NULL
// counts as no name.
std::optional<std::string> SQLiteSessionStore::userName(const SessionKey &key) const {
    return database_.writer.read([&](SQLiteConnection &db) {
        return db.fetchValue<std::string>(
            "SELECT user_name FROM session_user WHERE session_key = ? AND user_name IS NOT NULL",
            key.rawValue());
    });
}

void SQLiteSessionStore::setUserName(const std::optional<std::string> &name,
                                     const SessionKey &key) const {
    // A missing name and one of nothing but whitespace both end as NULL, which clears the stored
    // name.
    std::optional<std::string> stored;
    if (name) {
        auto trimmed = unicode::trimmingWhitespace(*name);
        if (!trimmed.empty())
            stored = std::move(trimmed);
    }
    writeAcrossThread(database_, key, [&](SQLiteConnection &db, const std::string &keyText) {
        db.execute("INSERT INTO session_user (session_key, user_name) VALUES (?, ?)\n"
                   "ON CONFLICT(session_key) DO UPDATE SET user_name = excluded.user_name",
                   keyText, stored);
    });
}

// One key is passed as a list of one, and setFlag still spreads the flag over its whole thread.
void SQLiteSessionStore::setPinned(bool pinned, const SessionKey &key) const {
    setFlag(database_, UserFlag::pinned, pinned, {key});
}

void SQLiteSessionStore::setArchived(bool archived, const SessionKey &key) const {
    setFlag(database_, UserFlag::archived, archived, {key});
}

void SQLiteSessionStore::setArchived(bool archived, const std::vector<SessionKey> &keys) const {
    setFlag(database_, UserFlag::archived, archived, keys);
}

void SQLiteSessionStore::setPinned(bool pinned, const std::vector<SessionKey> &keys) const {
    setFlag(database_, UserFlag::pinned, pinned, keys);
}

void SQLiteSessionStore::setTags(const std::vector<std::string> &tags,
                                 const SessionKey &key) const {
    Json list = Json::array();
    for (auto &tag : normalizedTags(tags))
        list.push_back(std::move(tag));
    // With no tags left this is the text "[]", the value mergeUserRow takes to mean that there are
    // no tags to carry over.
    const auto text = json::dump(list);
    writeAcrossThread(database_, key, [&](SQLiteConnection &db, const std::string &keyText) {
        db.execute("INSERT INTO session_user (session_key, tags) VALUES (?, ?)\n"
                   "ON CONFLICT(session_key) DO UPDATE SET tags = excluded.tags",
                   keyText, text);
    });
}

// Only the segment that was opened gets the time, not its thread. The given time replaces the
// stored one even if it is earlier.
void SQLiteSessionStore::recordOpened(const SessionKey &key, Date at) const {
    database_.writer.write([&](SQLiteConnection &db) {
        db.execute("INSERT INTO session_user (session_key, last_opened_at) VALUES (?, ?)\n"
                   "ON CONFLICT(session_key) DO UPDATE SET last_opened_at = "
                   "excluded.last_opened_at",
                   key.rawValue(), at);
    });
}

bool SQLiteSessionStore::hasOpenedAnySession() const {
    return database_.writer.read([](SQLiteConnection &db) {
        return db
            .fetchValue<bool>(
                "SELECT EXISTS (SELECT 1 FROM session_user WHERE last_opened_at IS NOT NULL)")
            .value_or(false);
    });
}

// The override is written for this key alone; other segments of the thread keep theirs. The text
// is worked out before the transaction begins, as it needs nothing from the database.
void SQLiteSessionStore::setProjectOverride(const std::optional<std::filesystem::path> &folder,
                                            const SessionKey &key) const {
    const auto text = overrideText(folder, key);
    writeForKey(database_, key, [&](SQLiteConnection &db) {
        db.execute("INSERT INTO session_user (session_key, project_override) VALUES (?, ?)\n"
                   "ON CONFLICT(session_key) DO UPDATE SET project_override = "
                   "excluded.project_override",
                   key.rawValue(), text);
    });
}

void SQLiteSessionStore::rebind(const SessionKey &oldKey, const SessionKey &newKey) const {
    const auto &oldText = oldKey.rawValue();
    // With equal keys the row would be merged into itself and then cleared below, losing the
    // user's data.
    if (oldText == newKey.rawValue())
        return;
    database_.writer.write([&](SQLiteConnection &db) {
        // Memberships move first because the old key may have some without having a session_user
        // row, in which case the next check ends the work. That return leaves only the lambda, so
        // the moved memberships stay.
        rebindProjects(oldText, newKey, db);
        if (!db.fetchOne("SELECT 1 FROM session_user WHERE session_key = ?", oldText))
            return;
        auto merge = db.prepare(mergeUserRow);
        for (const auto &keyText : userRecords::threadKeys(newKey.rawValue(), db)) {
            merge.bindAll(keyText, oldText);
            merge.execute();
            refreshSearchRow(keyText, db);
        }
        // A row with a theme survives under the old key, and only its other fields are emptied by
        // the update that follows. Without a theme the row is gone by then and the update finds
        // nothing. Both must run after the merges, which read this row.
        db.execute("DELETE FROM session_user WHERE session_key = ? AND theme_id IS NULL", oldText);
        db.execute("UPDATE session_user\n"
                   "SET user_name = NULL, pinned = 0, archived = 0, tags = '[]', "
                   "last_opened_at = NULL,\n"
                   "    project_override = NULL\n"
                   "WHERE session_key = ?",
                   oldText);
    });
}

} // namespace corvane::core
