/*
 * Reads published pages back from session_artifacts, either as bare pages for a set of session
 * keys or paired with the session that opens them. Both queries join each page to its publishing
 * session and pass each row through the same link check, so a refused link drops out of either
 * result. Rows become plain values inside the read, and the newest-first order is made afterwards.
 * The paired form also swaps the publisher for the newest segment of its conversation before
 * ordering.
 */
#include "CorvaneCore/Store/SQLiteSessionStore.h"
#include "CorvaneCore/Store/SessionRow.h"
#include "CorvaneCore/Store/StoreCoding.h"

#include "CorvaneCore/Database/DatabaseDate.h"
#include "CorvaneCore/Database/SQLiteConnection.h"
#include "CorvaneCore/Database/Statement.h"

#include <set>
#include <string>
#include <utility>

namespace corvane::core {

namespace {

// The aliases are the names pageOf reads by, and the prefix requires that the query calls
// session_artifacts a.
constexpr std::string_view pageColumns =
    "a.url AS artifact_url, a.title AS artifact_title, a.published_at AS artifact_published_at";

// The page of a row, when its link is one of the agent's own pages; anything else stored there
// is never offered to be opened.
std::optional<SessionArtifact> pageOf(const Row &row) {
    auto url = SessionRow::text(row, "artifact_url");
    // A row without a url and a url that is not an accepted page link both end as nullopt here, so
    // one check covers the two.
    auto link = url ? ArtifactLink::page(*url) : std::nullopt;
    if (!link)
        return std::nullopt;
    return SessionArtifact{std::move(*link), SessionRow::text(row, "artifact_title").value_or(""),
                           SessionRow::date(row, "artifact_published_at")};
}

// What one row yields inside the read, kept until the threads are looked up. listed matters only
// when no newest segment is found for the publisher.
struct PublishedPage {
    SessionArtifact page;
    SessionSummary publisher;
    bool listed;
};

} // namespace

std::vector<SessionArtifact>
SQLiteSessionStore::artifacts(const std::vector<SessionKey> &keys) const {
    if (keys.empty())
        return {};
    std::vector<std::string> keyTexts;
    keyTexts.reserve(keys.size());
    for (const auto &key : keys)
        keyTexts.push_back(key.rawValue());
    // The keys travel as one text that json_each unfolds, so the statement has a single
    // placeholder however many keys are asked for.
    std::string list = storeCoding::textList(keyTexts);
    // A thread is machine and conversation together: a key on one machine brings the pages of
    // segments there with the same conversation, but none from another machine that has an equal
    // conversation id.
    auto pages = database_.writer.read([&](SQLiteConnection &db) {
        // The keys' own pages and those of every other segment of their threads.
        auto rows =
            db.fetchAll(std::string("WITH wanted AS (SELECT value AS key FROM json_each(?))\n"
                                    "SELECT ") +
                            std::string(pageColumns) +
                            "\nFROM session_artifacts a\n"
                            "JOIN sessions s ON s.id = a.session_id\n"
                            "WHERE s.session_key IN (SELECT key FROM wanted)\n"
                            "  OR (s.conversation_id IS NOT NULL\n"
                            "    AND (s.machine, s.conversation_id) IN (\n"
                            "      SELECT machine, conversation_id FROM sessions\n"
                            "      WHERE session_key IN (SELECT key FROM wanted)))\n"
                            "ORDER BY s.session_key",
                        list);
        std::vector<SessionArtifact> found;
        for (const auto &row : rows) {
            if (auto page = pageOf(row))
                found.push_back(std::move(*page));
        }
        return found;
    });
    return SessionArtifact::newestFirst(std::move(pages));
}

std::vector<ArtifactHit>
SQLiteSessionStore::artifactHits(const std::optional<ProjectKey> &folder) const {
    // Whether the publisher is listed is a column and not a filter: a page of an unlisted segment
    // has to survive the query, since another segment of its thread may stand in for it.
    std::string sql = "SELECT " + SessionRow::columns() + ",\n" + std::string(pageColumns) +
                      ",\nCASE WHEN " + listedCondition() +
                      " THEN 1 ELSE 0 END AS publisher_listed\n"
                      "FROM session_artifacts a\n"
                      "JOIN sessions s ON s.id = a.session_id\n" +
                      SessionRow::joins() + "\n";
    std::vector<DatabaseValue> arguments;
    // The user's chosen folder wins over the project's path. A path on a machine is compared with
    // its prefix, so machine box and path /src/app become box:/src/app. The two values are added
    // in the order of their placeholders.
    if (folder) {
        sql += "WHERE s.machine = ? AND corvane_project_key(COALESCE(u.project_override, CASE "
               "WHEN p.machine = '' THEN p.path ELSE p.machine || ':' || p.path END)) = ?\n";
        arguments.emplace_back(folder->machine() ? folder->machine()->rawValue() : std::string());
        arguments.emplace_back(folder->rawValue());
    }
    sql += "ORDER BY s.session_key";

    auto published = database_.writer.read([&](SQLiteConnection &db) {
        auto statement = db.prepare(sql);
        bindArguments(statement, arguments);
        std::vector<PublishedPage> pages;
        for (const auto &row : statement.fetchAll()) {
            auto page = pageOf(row);
            if (!page)
                continue;
            auto summary = SessionRow::summary(row);
            if (!summary)
                continue;
            pages.push_back(
                {std::move(*page), std::move(*summary), SessionRow::flag(row, "publisher_listed")});
        }
        return pages;
    });

    // A page published in an older or archived segment leads to the segment the list shows
    // for its conversation.
    std::set<SessionThread> threads;
    // The set asks for each conversation once, however many pages it published. Publishers without
    // a conversation stay out and are judged by their own listed flag.
    for (const auto &entry : published) {
        if (const auto &conversation = entry.publisher.conversationID())
            threads.insert(SessionThread{entry.publisher.machine(), *conversation});
    }
    std::unordered_map<SessionThread, SessionSummary> newest;
    if (!threads.empty())
        newest = newestSegments(threads, folder);

    std::vector<std::pair<SessionArtifact, SessionSummary>> entries;
    for (auto &entry : published) {
        if (const auto &conversation = entry.publisher.conversationID()) {
            auto found = newest.find(SessionThread{entry.publisher.machine(), *conversation});
            if (found != newest.end()) {
                // The summary is copied, not moved, because several pages can lead to the same
                // segment. The page itself is moved away, so the loop must go on to the next entry
                // here.
                entries.emplace_back(std::move(entry.page), found->second);
                continue;
            }
        }
        // Reached without a conversation or when no segment was found for it; an unlisted
        // publisher's page is dropped.
        if (entry.listed)
            entries.emplace_back(std::move(entry.page), std::move(entry.publisher));
    }

    std::vector<ArtifactHit> hits;
    for (auto &[page, session] : SessionArtifact::newestFirst(std::move(entries)))
        hits.push_back(ArtifactHit{std::move(page), std::move(session)});
    return hits;
}

} // namespace corvane::core
