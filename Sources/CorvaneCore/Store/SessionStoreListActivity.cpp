#include "CorvaneCore/Database/DatabaseError.h"
#include "CorvaneCore/Database/SQLiteConnection.h"
#include "CorvaneCore/Store/SQLiteSessionStore.h"
#include "CorvaneCore/Store/SessionRow.h"

#include <sqlite3.h>

namespace corvane::core {

namespace {

// The least pause between two prompts that makes a thread returned to, in days for julianday.
constexpr double returnGapInDays = 14400.0 / 86400.0;
constexpr std::int64_t promptBucketSeconds = 900;
constexpr std::int64_t bucketLimit = 2000;

} // namespace

ListActivity SQLiteSessionStore::listActivity() const {
    const std::string threadsSQL =
        "WITH p AS (\n"
        "SELECT s.machine AS machine, s.conversation_id AS conversation_id,\n"
        "CASE WHEN s.conversation_id IS NULL THEN s.session_key END AS solo,\n"
        "q.ts AS ts, julianday(q.ts) AS j\n"
        "FROM session_queries q\n"
        "JOIN sessions s ON s.id = q.session_id\n"
        "LEFT JOIN session_user u ON u.session_key = s.session_key\n"
        "WHERE q.ts IS NOT NULL AND " +
        listedCondition() +
        "\n),\n"
        "g AS (\n"
        "SELECT machine, conversation_id, solo, ts,\n"
        "j - LAG(j) OVER (PARTITION BY machine, conversation_id, solo ORDER BY j) AS gap\n"
        "FROM p\n"
        ")\n"
        "SELECT machine, conversation_id, solo, MAX(ts) AS last_prompt,\n"
        "MAX(COALESCE(gap, 0) >= ?) AS returned\n"
        "FROM g\n"
        "GROUP BY machine, conversation_id, solo";
    const std::string bucketsSQL =
        "SELECT DISTINCT CAST(strftime('%s', q.ts) AS INTEGER) / ? AS bucket\n"
        "FROM session_queries q\n"
        "JOIN sessions s ON s.id = q.session_id\n"
        "LEFT JOIN session_user u ON u.session_key = s.session_key\n"
        "WHERE q.ts IS NOT NULL AND " +
        listedCondition() +
        "\nORDER BY bucket DESC\n"
        "LIMIT ?";

    return database_.writer.read([&](SQLiteConnection &db) {
        ListActivity activity;
        for (const auto &row : db.fetchAll(threadsSQL, returnGapInDays)) {
            if (SessionRow::text(row, "last_prompt") && !SessionRow::date(row, "last_prompt")) {
                throw DatabaseError(SQLITE_MISMATCH, "a prompt time is not a date",
                                    std::string("SELECT ... AS last_prompt"));
            }
            auto lastPrompt = SessionRow::date(row, "last_prompt");
            if (!lastPrompt)
                continue;
            auto machine = MachineID::fromRawValue(SessionRow::text(row, "machine").value_or(""));
            std::optional<ActivityThread> thread;
            if (auto conversation = SessionRow::text(row, "conversation_id")) {
                thread = ActivityThread::conversation(machine, *conversation);
            } else if (auto solo = SessionRow::text(row, "solo")) {
                if (auto key = SessionKey::fromRawValue(*solo))
                    thread = ActivityThread::session(*key);
            }
            if (!thread)
                continue;
            activity.threads.insert_or_assign(
                *thread, ThreadActivity{*lastPrompt, SessionRow::flag(row, "returned")});
        }
        for (const auto &row : db.fetchAll(bucketsSQL, promptBucketSeconds, bucketLimit)) {
            auto bucket = SessionRow::integer(row, "bucket");
            if (!bucket)
                continue;
            activity.promptTimes.push_back(
                date::fromSecondsSince1970(static_cast<double>(*bucket * promptBucketSeconds)));
        }
        return activity;
    });
}

} // namespace corvane::core
