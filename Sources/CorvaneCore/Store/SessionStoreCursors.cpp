/*
 * Reads the saved cursors from which indexing goes on and the transcript paths from which sessions
 * are resumed, and marks transcripts as deleted. The transcript queries share one filter: a path
 * must be stored and the availability must not be the deleted one. The thread queries share one
 * condition as well, read oldest first for the segments that led up to a key and newest first for
 * the latest segment. Marking a transcript changes both columns the filter tests, so the session
 * leaves these lookups at once.
 */
#include "CorvaneCore/Database/SQLiteConnection.h"
#include "CorvaneCore/Store/SQLiteSessionStore.h"
#include "CorvaneCore/Store/SessionRow.h"
#include "CorvaneCore/Store/StoreCoding.h"

#include "model/Json.h"

namespace corvane::core {

namespace {

// Kept as a string so that it can be bound as a parameter; the queries here exclude the same value
// that markTranscriptsDeleted writes.
const std::string transcriptDeleted(rawValue(SessionAvailability::transcriptDeleted));

// The rows of the key's thread: the key itself, and the rows of the same machine and
// conversation when the key's row has one. Its placeholders: the key twice.
constexpr std::string_view threadCondition =
    "(session_key = ?\n"
    "  OR (conversation_id IS NOT NULL AND (machine, conversation_id) =\n"
    "    (SELECT machine, conversation_id FROM sessions WHERE session_key = ?)))\n"
    "AND transcript_path IS NOT NULL AND availability <> ?";

// The fragment is pasted into the SQL as it stands, so it must be fixed query text with one
// placeholder for each value in extra. Varying values belong in extra.
std::unordered_map<SessionKey, std::filesystem::path>
resumable(const CorvaneDatabase &database, std::string_view fragment,
          const std::vector<DatabaseValue> &extra) {
    std::string sql = "SELECT session_key, transcript_path FROM sessions\n"
                      "WHERE transcript_path IS NOT NULL AND availability <> ? AND ";
    sql += fragment;
    // The availability placeholder stands before the fragment, so its value is bound first. For
    // one instance the order is availability, machine, provider.
    std::vector<DatabaseValue> arguments{transcriptDeleted};
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    return database.writer.read([&](SQLiteConnection &db) {
        auto statement = db.prepare(sql);
        SQLiteSessionStore::bindArguments(statement, arguments);
        std::unordered_map<SessionKey, std::filesystem::path> result;
        while (statement.step()) {
            auto row = statement.row();
            auto key = SessionKey::fromRawValue(SessionRow::text(row, "session_key").value_or(""));
            auto path = SessionRow::text(row, "transcript_path");
            // A row whose key does not parse is skipped, so it does not cost the caller the other
            // sessions.
            if (key && path)
                result.insert_or_assign(*key, std::filesystem::path(*path));
        }
        return result;
    });
}

// Callers must select source_key first and cursor second, because the cursor is read by position.
// A cursor that does not decode is left out, and its source then looks like one that has none
// stored.
std::map<std::string, IngestCursor> decodedSourceCursors(const std::vector<Row> &rows) {
    std::map<std::string, IngestCursor> result;
    for (const auto &row : rows) {
        auto key = SessionRow::text(row, "source_key");
        auto decoded = storeCoding::decodeIngestCursor(row.value(1));
        if (key && decoded)
            result.insert_or_assign(*key, std::move(*decoded));
    }
    return result;
}

} // namespace

std::optional<IndexCursor>
SQLiteSessionStore::providerCursor(const ProviderInstance &instance) const {
    // The return type is written out because std::nullopt and the decoded cursor would otherwise
    // deduce two different types.
    return database_.writer.read([&](SQLiteConnection &db) -> std::optional<IndexCursor> {
        auto row = db.fetchOne("SELECT cursor FROM provider_state WHERE instance = ?",
                               instance.description());
        if (!row)
            return std::nullopt;
        return storeCoding::decodeIndexCursor(row->value(0));
    });
}

std::optional<IngestCursor> SQLiteSessionStore::cursor(const QuerySource &source) const {
    return database_.writer.read([&](SQLiteConnection &db) -> std::optional<IngestCursor> {
        auto row =
            db.fetchOne("SELECT cursor FROM ingest_sources WHERE source_key = ?", source.key);
        if (!row)
            return std::nullopt;
        return storeCoding::decodeIngestCursor(row->value(0));
    });
}

std::map<std::string, IngestCursor>
SQLiteSessionStore::sourceCursors(const ProviderInstance &instance) const {
    return database_.writer.read([&](SQLiteConnection &db) {
        return decodedSourceCursors(db.fetchAll("SELECT source_key, cursor FROM ingest_sources "
                                                "WHERE instance = ?",
                                                instance.description()));
    });
}

std::map<std::string, IngestCursor>
SQLiteSessionStore::sourceCursorsAmong(const ProviderInstance &instance,
                                       const std::vector<std::string> &sourceKeys) const {
    if (sourceKeys.empty())
        return {};
    // The source keys are bound as one JSON array, which keeps the placeholders at two for a list
    // of any length. The instance still has to match, so a key that belongs to another instance is
    // not returned.
    return database_.writer.read([&](SQLiteConnection &db) {
        return decodedSourceCursors(
            db.fetchAll("SELECT source_key, cursor FROM ingest_sources\n"
                        "WHERE instance = ? AND source_key IN (SELECT value FROM json_each(?))",
                        instance.description(), Json(sourceKeys).dump()));
    });
}

std::optional<std::filesystem::path>
SQLiteSessionStore::transcriptPath(const SessionKey &key) const {
    return database_.writer.read([&](SQLiteConnection &db) -> std::optional<std::filesystem::path> {
        auto path = db.fetchValue<std::string>(
            "SELECT transcript_path FROM sessions\n"
            "WHERE session_key = ? AND transcript_path IS NOT NULL AND availability <> ?",
            key.rawValue(), transcriptDeleted);
        if (!path)
            return std::nullopt;
        return std::filesystem::path(*path);
    });
}

// Returns the thread from its oldest segment up to and including the key. With segments A, B and C
// in order of last activity, asking for B gives A and B, and asking for C gives all three.
std::vector<SessionTranscript> SQLiteSessionStore::threadTranscripts(const SessionKey &key) const {
    auto rows = database_.writer.read([&](SQLiteConnection &db) {
        return db.fetchAll(
            std::string("SELECT session_key, transcript_path FROM sessions\nWHERE ") +
                std::string(threadCondition) + "\nORDER BY last_activity_at ASC, session_key ASC",
            key.rawValue(), key.rawValue(), transcriptDeleted);
    });
    std::vector<SessionTranscript> transcripts;
    // The key's own row can be absent from the result, for instance when its transcript is
    // deleted. The loop then runs to the end and collects newer segments too, so the list is
    // discarded below.
    bool reachedKey = false;
    for (const auto &row : rows) {
        auto segment = SessionKey::fromRawValue(SessionRow::text(row, "session_key").value_or(""));
        auto path = SessionRow::text(row, "transcript_path");
        if (!segment || !path)
            continue;
        transcripts.push_back({*segment, std::filesystem::path(*path)});
        // Segments newer than the key are not part of what led up to it.
        if (*segment == key) {
            reachedKey = true;
            break;
        }
    }
    if (!reachedKey)
        return {};
    return transcripts;
}

// Ties in last activity are broken by session key, the reverse of the order in threadTranscripts,
// so both agree on which segment comes last. The key's own session is the answer when no segment
// passes the filter, when the key is itself the newest, or when the newest one's summary cannot be
// loaded.
std::optional<SessionSummary> SQLiteSessionStore::newestSegment(const SessionKey &key) const {
    auto newest = database_.writer.read([&](SQLiteConnection &db) {
        return db.fetchValue<std::string>(
            std::string("SELECT session_key FROM sessions\nWHERE ") + std::string(threadCondition) +
                "\nORDER BY last_activity_at DESC, session_key DESC\nLIMIT 1",
            key.rawValue(), key.rawValue(), transcriptDeleted);
    });
    if (newest) {
        auto newestKey = SessionKey::fromRawValue(*newest);
        if (newestKey && !(*newestKey == key)) {
            if (auto summary = session(*newestKey))
                return summary;
        }
    }
    return session(key);
}

std::unordered_map<SessionKey, std::filesystem::path>
SQLiteSessionStore::resumableTranscripts() const {
    // The fragment follows an AND, so a condition that is true for each row stands in for no
    // narrowing.
    return resumable(database_, "1", {});
}

std::unordered_map<SessionKey, std::filesystem::path>
SQLiteSessionStore::resumableTranscripts(const ProviderInstance &instance) const {
    // An instance without a machine is matched by the empty string, the form upsertSession stores.
    return resumable(database_, "machine = ? AND provider = ?",
                     {instance.machine ? instance.machine->rawValue() : std::string(),
                      std::string(rawValue(instance.provider))});
}

void SQLiteSessionStore::markTranscriptsDeleted(const std::vector<SessionKey> &keys) const {
    if (keys.empty())
        return;
    database_.writer.write([&](SQLiteConnection &db) {
        // The path is cleared together with the state. If the session is discovered again,
        // upsertSession sets both columns anew. A key without a row changes nothing.
        auto update = db.prepare("UPDATE sessions SET availability = ?, transcript_path = NULL\n"
                                 "WHERE session_key = ?");
        for (const auto &key : keys) {
            update.bindAll(transcriptDeleted, key.rawValue());
            update.execute();
        }
    });
}

void SQLiteSessionStore::rebuildDerivedData() const {
    database_.rebuildDerivedTables();
}

} // namespace corvane::core
