/*
 * Search hits are reduced here to one for each conversation thread, and that hit is pointed at the
 * segment the session list would show. collapseByThread collects the threads among the hits, lets
 * newestSegments look them all up in one query, then holds the best hit of each thread as judged
 * by isBetter. Hits without a conversation pass through unmerged and come first; the threads
 * follow in SessionThread order, not in rank order.
 */
#include "CorvaneCore/Database/SQLiteConnection.h"
#include "CorvaneCore/Store/SQLiteSessionStore.h"
#include "CorvaneCore/Store/SessionRow.h"
#include "CorvaneCore/Store/StoreCoding.h"

#include <map>

namespace corvane::core {

namespace {

// Whether a hit should stand for its thread rather than the one held: a higher rank, then an
// excerpt, then more recent activity, then the smaller key.
bool isBetter(const SearchHit &candidate, const SearchHit &held) {
    // Rank decides before anything else: a hit of rank 2 without an excerpt beats one of rank 1
    // with an excerpt.
    if (candidate.rank != held.rank)
        return candidate.rank > held.rank;
    if (candidate.snippet.has_value() != held.snippet.has_value())
        return candidate.snippet.has_value();
    if (candidate.summary.lastActivityAt() != held.summary.lastActivityAt())
        return candidate.summary.lastActivityAt() > held.summary.lastActivityAt();
    // Hits equal in all else are told apart by key, so the winner does not hang on the order in
    // which they arrived.
    return candidate.summary.key().rawValue() < held.summary.key().rawValue();
}

} // namespace

// Archived and unlisted segments are filtered out before the numbering, so the next newest takes
// their place: with activity at 10, 20 and 30 and the last one archived, the segment at 20 gets rn
// 1. A thread with no segment left is absent from the map.
std::unordered_map<SessionThread, SessionSummary>
SQLiteSessionStore::newestSegments(const std::set<SessionThread> &threads,
                                   const std::optional<ProjectKey> &folder) const {
    std::unordered_map<SessionThread, SessionSummary> result;
    if (threads.empty())
        return result;
    std::vector<std::pair<std::string, std::string>> pairs;
    for (const auto &thread : threads)
        pairs.emplace_back(thread.machineText(), thread.conversationID);
    // All threads travel as one JSON parameter, so the statement has the same text for one thread
    // or a thousand. It must stay first, since json_each(?) is the first placeholder in the SQL.
    std::vector<DatabaseValue> arguments{storeCoding::textPairList(pairs)};
    std::string folderCondition;
    if (folder) {
        // Only a segment inside the folder may stand for the thread there.
        folderCondition = "\n  AND s.machine = ? AND corvane_project_key(COALESCE("
                          "u.project_override, CASE WHEN p.machine = '' THEN p.path "
                          "ELSE p.machine || ':' || p.path END)) = ?";
        // Machine, then key: the order of the two placeholders in the folder condition.
        arguments.emplace_back(folder->machine() ? folder->machine()->rawValue() : std::string());
        arguments.emplace_back(folder->rawValue());
    }
    // The threads asked for drive the statement through the conversation index; each thread is
    // asked once, so the join finds each segment once.
    std::string sql = "WITH ranked AS (\n"
                      "SELECT s.id, ROW_NUMBER() OVER (PARTITION BY s.machine, s.conversation_id\n"
                      "  ORDER BY s.last_activity_at DESC, s.session_key DESC) AS rn\n"
                      "FROM json_each(?) asked\n"
                      "JOIN sessions s ON s.machine = json_extract(asked.value, '$[0]')\n"
                      "  AND s.conversation_id = json_extract(asked.value, '$[1]')\n"
                      "LEFT JOIN session_user u ON u.session_key = s.session_key\n"
                      "LEFT JOIN projects p ON p.id = s.project_id\n"
                      "WHERE COALESCE(u.archived, 0) = 0\n"
                      "  AND " +
                      listedCondition() + folderCondition + "\n)\n" + SessionRow::selection() +
                      "\nJOIN ranked r ON r.id = s.id AND r.rn = 1";

    auto rows = database_.writer.read([&](SQLiteConnection &db) {
        auto statement = db.prepare(sql);
        bindArguments(statement, arguments);
        return statement.fetchAll();
    });
    for (const auto &row : rows) {
        auto summary = SessionRow::summary(row);
        if (!summary || !summary->conversationID())
            continue;
        SessionThread thread{summary->machine(), *summary->conversationID()};
        result.insert_or_assign(std::move(thread), std::move(*summary));
    }
    return result;
}

std::vector<SearchHit>
SQLiteSessionStore::collapseByThread(std::vector<SearchHit> hits,
                                     const std::optional<ProjectKey> &folder) const {
    std::set<SessionThread> threads;
    for (const auto &hit : hits) {
        if (const auto &conversation = hit.summary.conversationID())
            threads.insert({hit.summary.machine(), *conversation});
    }
    // With no thread to merge, the hits go back as they came, in their own order.
    if (threads.empty())
        return hits;
    auto newest = newestSegments(threads, folder);

    std::vector<SearchHit> loose;
    std::map<SessionThread, SearchHit> held;
    for (auto &hit : hits) {
        const auto &conversation = hit.summary.conversationID();
        if (!conversation) {
            loose.push_back(std::move(hit));
            continue;
        }
        // The thread takes its own copy of the conversation identity, because the hit is moved
        // from below.
        SessionThread thread{hit.summary.machine(), *conversation};
        auto found = held.find(thread);
        if (found == held.end()) {
            held.emplace(std::move(thread), std::move(hit));
        } else if (isBetter(hit, found->second)) {
            found->second = std::move(hit);
        }
    }

    std::vector<SearchHit> result = std::move(loose);
    // A thread missing from the newest map, for instance one with no listed segment in the folder,
    // keeps the summary its hit came with.
    for (auto &[thread, hit] : held) {
        // The hit keeps what matched and how well; it points at the segment the list shows.
        if (auto segment = newest.find(thread);
            segment != newest.end() && !(segment->second.key() == hit.summary.key()))
            hit.summary = segment->second;
        result.push_back(std::move(hit));
    }
    return result;
}

} // namespace corvane::core
