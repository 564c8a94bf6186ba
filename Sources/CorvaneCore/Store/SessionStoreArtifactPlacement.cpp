#include "CorvaneCore/Store/SQLiteSessionStore.h"

#include "CorvaneCore/Database/SQLiteConnection.h"

namespace corvane::core {

void SQLiteSessionStore::placeArtifacts(const std::vector<PublishedArtifact> &artifacts,
                                        std::int64_t sessionID, QueryChunk::Mode mode,
                                        SQLiteConnection &db) {
    // A whole read of the file brings all of its pages again.
    if (mode == QueryChunk::Mode::replaceAll)
        db.execute("DELETE FROM session_artifacts WHERE session_id = ?", sessionID);
    if (artifacts.empty())
        return;
    // A page published again takes the new title; a publication without a time keeps the one
    // stored.
    auto insert = db.prepare("INSERT INTO session_artifacts (session_id, url, title, "
                             "published_at)\n"
                             "VALUES (?, ?, ?, ?)\n"
                             "ON CONFLICT(session_id, url) DO UPDATE SET\n"
                             "title = excluded.title,\n"
                             "published_at = COALESCE(excluded.published_at, "
                             "session_artifacts.published_at)");
    for (const auto &artifact : artifacts) {
        insert.bindAll(sessionID, artifact.url.absoluteString(), artifact.title,
                       artifact.publishedAt);
        insert.execute();
    }
}

} // namespace corvane::core
