#include "CorvaneCore/CoreConfiguration.h"
#include "CorvaneCore/Database/PromptSizeTable.h"
#include "CorvaneCore/Database/SQLiteConnection.h"
#include "CorvaneCore/Store/SQLiteSessionStore.h"
#include "CorvaneCore/Store/SessionRow.h"
#include "CorvaneCore/Store/StoreCoding.h"

#include "model/Json.h"
#include "model/Log.h"
#include "model/SearchText.h"

#include <algorithm>
#include <unordered_map>

namespace corvane::core {

namespace {

// At most this many prompts wait for their session's row; the oldest go first.
constexpr std::int64_t parkedLimit = 20000;

// One prompt ready to store. Its texts are views of the prompt's owner, which outlives the
// write, and its search text is folded only when its row is written: a copy of every prompt of
// a long transcript at once would double what a read holds.
struct StorableQuery {
    std::int64_t sequence = 0;
    std::string_view text;
    // As the reader gave it, or already folded when `isFolded`.
    std::string_view searchText;
    bool isFolded = false;
    std::optional<Date> timestamp;

    std::string folded() const {
        return isFolded ? std::string(searchText) : SearchText::fold(searchText);
    }
};

std::vector<StorableQuery> storable(const std::vector<UserQuery> &queries) {
    std::vector<StorableQuery> result;
    result.reserve(queries.size());
    for (const auto &query : queries)
        result.push_back(
            {query.sequence, query.previewText, query.searchText(), false, query.timestamp});
    return result;
}

void sortBySequence(std::vector<StorableQuery> &queries) {
    std::stable_sort(queries.begin(), queries.end(),
                     [](const auto &a, const auto &b) { return a.sequence < b.sequence; });
}

bool sessionKeyBelongs(const SessionKey &key, const ProviderInstance &instance) {
    // The prefix must name a provider: a launch key never belongs to an instance.
    auto provider = key.provider();
    return provider && *provider == instance.provider && key.machine() == instance.machine;
}

bool sourceKeyBelongs(std::string_view sourceKey, const ProviderInstance &instance) {
    auto slash = sourceKey.find('/');
    std::optional<MachineID> machine;
    if (slash != std::string_view::npos)
        machine = MachineID::fromRawValue(sourceKey.substr(0, slash));
    return machine == instance.machine;
}

std::optional<IngestCursor> storedCursor(const std::string &sourceKey, SQLiteConnection &db) {
    auto row = db.fetchOne("SELECT cursor FROM ingest_sources WHERE source_key = ?", sourceKey);
    if (!row)
        return std::nullopt;
    return storeCoding::decodeIngestCursor(row->value(0));
}

void enforceParkedQueryLimit(SQLiteConnection &db) {
    auto count = db.fetchValue<std::int64_t>("SELECT COUNT(*) FROM deferred_queries").value_or(0);
    if (count <= parkedLimit)
        return;
    std::int64_t excess = count - parkedLimit;
    db.execute("DELETE FROM deferred_queries WHERE id IN (\n"
               "  SELECT id FROM deferred_queries ORDER BY deferred_at ASC, id ASC LIMIT ?)",
               excess);
    Log::indexer().error("dropped {} parked prompts: nothing claimed them and the table was full",
                         Log::pub(excess));
}

void park(std::vector<StorableQuery> queries, const SessionKey &key, const QuerySource &source,
          QueryChunk::Mode mode, Date at, SQLiteConnection &db) {
    QueryChunk::Mode parkedMode = mode;
    if (mode == QueryChunk::Mode::replaceAll) {
        db.execute("DELETE FROM deferred_queries WHERE source_key = ? AND session_key = ?",
                   source.key, key.rawValue());
    } else {
        // Rows appended behind a pending replacement join it, so the replay replaces with all.
        bool pendingReplacement =
            db.fetchValue<bool>("SELECT EXISTS(SELECT 1 FROM deferred_queries\n"
                                "  WHERE source_key = ? AND session_key = ? AND mode = ?)",
                                source.key, key.rawValue(),
                                std::string(rawValue(QueryChunk::Mode::replaceAll)))
                .value_or(false);
        if (pendingReplacement)
            parkedMode = QueryChunk::Mode::replaceAll;
    }
    sortBySequence(queries);
    auto insert = db.prepare(
        "INSERT INTO deferred_queries (source_key, source_kind, session_key, mode, seq, text,\n"
        "  text_folded, ts, deferred_at)\n"
        "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)");
    std::string kind(rawValue(source.kind));
    std::string modeText(rawValue(parkedMode));
    for (const auto &query : queries) {
        insert.bindAll(source.key, kind, key.rawValue(), modeText, query.sequence, query.text,
                       query.folded(), query.timestamp, at);
        insert.execute();
    }
    enforceParkedQueryLimit(db);
}

// Every pass numbers its prompts from 0, so the parked sequences of two passes interleave. Each
// pass parked its rows sorted, and row ids grow with every insert, so the ids give the order the
// prompts were parked in, whatever the clock said: renumber the prompts in that order.
void keepParkingOrder(std::vector<StorableQuery> &queries, const std::vector<std::int64_t> &ids) {
    std::vector<std::size_t> order(queries.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::sort(order.begin(), order.end(), [&](auto a, auto b) { return ids[a] < ids[b]; });
    std::int64_t position = 0;
    for (auto index : order)
        queries[index].sequence = position++;
}

// Stores the prompts numbered from `first`, one row per statement, and owes their search rows.
// A statement that may write several rows opens a savepoint, at which the full-text table
// writes out what it gathered. Numbers start past the stored ones, so an insert never meets an
// existing prompt.
void insertQueries(const std::vector<StorableQuery> &queries, std::int64_t sessionID,
                   std::int64_t first, SQLiteSessionStore::OwedSearchRows &owed,
                   SQLiteConnection &db) {
    auto insert =
        db.prepare("INSERT INTO session_queries (session_id, seq, text, text_folded, ts)\n"
                   "VALUES (?, ?, ?, ?, ?)");
    std::int64_t position = first;
    for (const auto &query : queries) {
        insert.bindAll(sessionID, position++, query.text, query.folded(), query.timestamp);
        insert.execute();
        owed.promptIDs.push_back(db.lastInsertRowID());
    }
}

// Removes a session's prompts; their search rows go with them (the delete trigger), so the rows
// still owed are written first. A session without prompts is left alone, so that a new
// session's first read opens no savepoint.
void removeQueries(std::int64_t sessionID, SQLiteSessionStore::OwedSearchRows &owed,
                   SQLiteConnection &db) {
    bool any = db.fetchValue<bool>(
                     "SELECT EXISTS(SELECT 1 FROM session_queries WHERE session_id = ?)", sessionID)
                   .value_or(false);
    if (!any)
        return;
    SQLiteSessionStore::writeOwedSearchRows(owed, db);
    db.execute("DELETE FROM session_queries WHERE session_id = ?", sessionID);
}

void refreshQueryEdges(std::int64_t sessionID, SQLiteConnection &db) {
    db.execute("UPDATE sessions SET\n"
               "  first_query = (SELECT text FROM session_queries WHERE session_id = ?\n"
               "    ORDER BY seq ASC LIMIT 1),\n"
               "  last_query = (SELECT text FROM session_queries WHERE session_id = ?\n"
               "    ORDER BY seq DESC LIMIT 1)\n"
               "WHERE id = ?",
               sessionID, sessionID, sessionID);
}

void place(std::vector<StorableQuery> queries, std::int64_t sessionID, const std::string &sourceKey,
           QuerySource::Kind kind, QueryChunk::Mode mode, SQLiteSessionStore::OwedSearchRows &owed,
           SQLiteConnection &db) {
    if (kind == QuerySource::Kind::sharedHistory) {
        // A transcript (or another history) that claimed the session owns its prompts.
        auto owner =
            db.fetchValue<std::string>("SELECT query_source FROM sessions WHERE id = ?", sessionID);
        if (owner && *owner != sourceKey)
            return;
    }
    if (mode == QueryChunk::Mode::replaceAll)
        removeQueries(sessionID, owed, db);
    std::int64_t first =
        db.fetchValue<std::int64_t>(
              "SELECT COALESCE(MAX(seq) + 1, 0) FROM session_queries WHERE session_id = ?",
              sessionID)
            .value_or(0);
    sortBySequence(queries);
    insertQueries(queries, sessionID, first, owed, db);
    db.execute("UPDATE sessions SET query_source = ? WHERE id = ?", sourceKey, sessionID);
    refreshQueryEdges(sessionID, db);
    owed.sessionIDs.push_back(sessionID);
}

// The keys of a map in a fixed order, so that parking and logging do not depend on hashing.
template <typename Map>
std::vector<const typename Map::value_type *> sortedEntries(const Map &map) {
    std::vector<const typename Map::value_type *> entries;
    entries.reserve(map.size());
    for (const auto &entry : map)
        entries.push_back(&entry);
    std::sort(entries.begin(), entries.end(), [](const auto *a, const auto *b) {
        return a->first.rawValue() < b->first.rawValue();
    });
    return entries;
}

} // namespace

void SQLiteSessionStore::apply(const QueryChunk &chunk, const ProviderInstance &instance) const {
    Date now = clock_->now();
    database_.writer.write([&](SQLiteConnection &db) {
        OwedSearchRows owed;
        applyChunk(chunk, instance, now, owed, db);
        writeOwedSearchRows(owed, db);
    });
}

void SQLiteSessionStore::writeOwedSearchRows(OwedSearchRows &owed, SQLiteConnection &db) {
    if (!owed.sessionIDs.empty()) {
        refreshMetaSearchRows(std::move(owed.sessionIDs), db);
        owed.sessionIDs.clear();
    }
    if (owed.promptIDs.empty())
        return;
    const std::string ids = Json(owed.promptIDs).dump();
    for (const char *table : {"queries_fts", "queries_suffix_fts"})
        db.execute(std::string("INSERT INTO ") + table +
                       " (rowid, text_folded)\n"
                       "SELECT id, text_folded FROM session_queries\n"
                       "WHERE id IN (SELECT value FROM json_each(?))",
                   ids);
    promptSizeTable::record(db, ids);
    owed.promptIDs.clear();
}

void SQLiteSessionStore::applyChunk(const QueryChunk &chunk, const ProviderInstance &instance,
                                    Date at, OwedSearchRows &owed, SQLiteConnection &db) {
    if (chunk.mode == QueryChunk::Mode::append) {
        auto stored = storedCursor(chunk.source.key, db);
        if (stored && stored->inode == chunk.cursor.inode &&
            stored->byteOffset >= chunk.cursor.byteOffset) {
            Log::indexer().debug("skipped a chunk that had already been applied");
            return;
        }
    }
    if (!sourceKeyBelongs(chunk.source.key, instance)) {
        Log::store().error("refused a chunk from {} whose source is another instance's",
                           Log::pub(instance.description()));
        return;
    }

    std::int64_t parkedSessions = 0;
    for (const auto *entry : sortedEntries(chunk.queries)) {
        const auto &[key, queries] = *entry;
        if (!sessionKeyBelongs(key, instance)) {
            Log::store().error("refused prompts from {} whose key names another instance",
                               Log::pub(instance.description()));
            continue;
        }
        auto list = storable(queries);
        if (auto id = sessionID(key, db)) {
            place(std::move(list), *id, chunk.source.key, chunk.source.kind, chunk.mode, owed, db);
        } else {
            if (!list.empty())
                park(std::move(list), key, chunk.source, chunk.mode, at, db);
            ++parkedSessions;
        }
    }
    if (parkedSessions > 0) {
        Log::indexer().notice("{} sessions' prompts were parked until their row exists",
                              Log::pub(parkedSessions));
    }

    for (const auto *entry : sortedEntries(chunk.artifacts)) {
        const auto &[key, pages] = *entry;
        if (!sessionKeyBelongs(key, instance)) {
            Log::store().error("refused pages from {} whose key names another instance",
                               Log::pub(instance.description()));
            continue;
        }
        // Pages are not parked: a session without a row loses them until its file is read again.
        if (auto id = sessionID(key, db))
            placeArtifacts(pages, *id, chunk.mode, db);
    }

    db.execute("INSERT INTO ingest_sources (source_key, instance, kind, path, cursor, updated_at)\n"
               "VALUES (?, ?, ?, ?, ?, ?)\n"
               "ON CONFLICT(source_key) DO UPDATE SET path = excluded.path,\n"
               "  cursor = excluded.cursor, updated_at = excluded.updated_at",
               chunk.source.key, instance.description(), std::string(rawValue(chunk.source.kind)),
               pathKey(chunk.source.url), storeCoding::encodeCursor(chunk.cursor.toJson()), at);
}

void SQLiteSessionStore::drainDeferredQueries(OwedSearchRows &owed, SQLiteConnection &db) {
    if (!db.fetchValue<bool>("SELECT EXISTS(SELECT 1 FROM deferred_queries)").value_or(false))
        return;
    auto rows = db.fetchAll("SELECT d.id, d.source_key, d.source_kind, d.session_key, d.mode,\n"
                            "  d.seq, d.text, d.text_folded, d.ts, s.id AS session_id\n"
                            "FROM deferred_queries d\n"
                            "JOIN sessions s ON s.session_key = d.session_key\n"
                            "ORDER BY d.deferred_at ASC, d.id ASC");
    if (rows.empty())
        return;

    // A parked prompt's texts, owned here for the views that store it.
    struct ParkedQuery {
        std::int64_t sequence = 0;
        std::string text;
        std::string folded;
        std::optional<Date> timestamp;
    };
    struct Group {
        std::string sourceKey;
        std::int64_t sessionID = 0;
        QuerySource::Kind kind = QuerySource::Kind::transcript;
        QueryChunk::Mode mode = QueryChunk::Mode::append;
        std::vector<ParkedQuery> queries;
        std::vector<std::int64_t> ids;
    };
    std::vector<Group> groups;
    std::unordered_map<std::string, std::size_t> groupIndex;
    for (const auto &row : rows) {
        auto id = row.get<std::optional<std::int64_t>>("id");
        auto sourceKey = row.get<std::optional<std::string>>("source_key");
        auto sessionKey = row.get<std::optional<std::string>>("session_key");
        auto sessionRowID = row.get<std::optional<std::int64_t>>("session_id");
        auto kindText = row.get<std::optional<std::string>>("source_kind");
        auto modeText = row.get<std::optional<std::string>>("mode");
        auto kind = kindText ? fromRawValue<QuerySource::Kind>(*kindText) : std::nullopt;
        auto mode = modeText ? fromRawValue<QueryChunk::Mode>(*modeText) : std::nullopt;
        auto sequence = row.get<std::optional<std::int64_t>>("seq");
        auto text = row.get<std::optional<std::string>>("text");
        auto folded = row.get<std::optional<std::string>>("text_folded");
        // A row that cannot be read back stays parked rather than being replayed wrongly.
        if (!id || !sourceKey || !sessionKey || !sessionRowID || !kind || !mode || !sequence ||
            !text || !folded)
            continue;
        std::string pair = *sourceKey + '\0' + *sessionKey;
        auto [found, inserted] = groupIndex.try_emplace(pair, groups.size());
        if (inserted)
            groups.push_back({*sourceKey, *sessionRowID, *kind, *mode, {}, {}});
        Group &group = groups[found->second];
        group.queries.push_back(
            {*sequence, std::move(*text), std::move(*folded), SessionRow::date(row, "ts")});
        group.ids.push_back(*id);
    }

    std::int64_t replayed = 0;
    for (auto &group : groups) {
        replayed += static_cast<std::int64_t>(group.queries.size());
        std::vector<StorableQuery> queries;
        queries.reserve(group.queries.size());
        for (const auto &parked : group.queries)
            queries.push_back(
                {parked.sequence, parked.text, parked.folded, true, parked.timestamp});
        keepParkingOrder(queries, group.ids);
        place(std::move(queries), group.sessionID, group.sourceKey, group.kind, group.mode, owed,
              db);
        db.execute("DELETE FROM deferred_queries WHERE id IN (SELECT value FROM json_each(?))",
                   Json(group.ids).dump());
    }
    Log::indexer().notice("replayed {} parked prompts across {} sources", Log::pub(replayed),
                          Log::pub(static_cast<std::int64_t>(groups.size())));
}

} // namespace corvane::core
