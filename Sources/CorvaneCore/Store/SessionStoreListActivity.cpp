#include "CorvaneCore/Database/DatabaseDate.h"
#include "CorvaneCore/Database/DatabaseError.h"
#include "CorvaneCore/Database/SQLiteConnection.h"
#include "CorvaneCore/Store/SQLiteSessionStore.h"
#include "CorvaneCore/Store/SessionRow.h"

#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <unordered_map>
#include <vector>

namespace corvane::core {

namespace {

// The least pause between two prompts that makes a thread returned to.
constexpr double returnGapInSeconds = 14400.0;
constexpr std::int64_t promptBucketSeconds = 900;
constexpr std::size_t bucketLimit = 2000;

// What the prompts of one thread say: the latest stored time, as stored, and every time read.
struct ThreadPrompts {
    ActivityThread thread;
    std::optional<std::string> latest;
    std::vector<double> seconds;
};

// The listed sessions, each with the place of its thread: the segments of one conversation on
// one computer share a thread, a session without a conversation is a thread of its own.
struct ListedThreads {
    std::unordered_map<std::int64_t, std::size_t> bySession;
    std::vector<ThreadPrompts> threads;
};

ListedThreads listedThreads(SQLiteConnection &db) {
    ListedThreads listed;
    std::unordered_map<ActivityThread, std::size_t> places;
    for (const auto &row : db.fetchAll("SELECT s.id, s.machine, s.conversation_id, s.session_key\n"
                                       "FROM sessions s\n"
                                       "LEFT JOIN session_user u ON u.session_key = s.session_key\n"
                                       "WHERE " +
                                       SQLiteSessionStore::listedCondition())) {
        auto id = SessionRow::integer(row, "id");
        if (!id)
            continue;
        auto machine = MachineID::fromRawValue(SessionRow::text(row, "machine").value_or(""));
        std::optional<ActivityThread> thread;
        if (auto conversation = SessionRow::text(row, "conversation_id")) {
            thread = ActivityThread::conversation(machine, *conversation);
        } else if (auto key = SessionKey::fromRawValue(
                       SessionRow::text(row, "session_key").value_or(""))) {
            thread = ActivityThread::session(*key);
        }
        if (!thread)
            continue;
        auto [place, isNew] = places.try_emplace(*thread, listed.threads.size());
        if (isNew)
            listed.threads.push_back({*thread, {}, {}});
        listed.bySession.emplace(*id, place->second);
    }
    return listed;
}

bool wasReturnedTo(std::vector<double> &seconds) {
    std::sort(seconds.begin(), seconds.end());
    for (std::size_t at = 1; at < seconds.size(); ++at)
        if (seconds[at] - seconds[at - 1] >= returnGapInSeconds)
            return true;
    return false;
}

} // namespace

// One pass over the prompts' times, worked out here rather than by a window function over every
// prompt: the statement sorted a million prompts on each start for seconds of a core.
ListActivity SQLiteSessionStore::listActivity() const {
    return database_.writer.read([&](SQLiteConnection &db) {
        ListedThreads listed = listedThreads(db);
        std::vector<std::int64_t> buckets;
        auto prompts =
            db.prepare("SELECT session_id, ts FROM session_queries WHERE ts IS NOT NULL");
        while (prompts.step()) {
            const auto id = prompts.value(0);
            const auto *session = std::get_if<std::int64_t>(&id);
            if (!session)
                continue;
            const auto place = listed.bySession.find(*session);
            if (place == listed.bySession.end())
                continue;
            ThreadPrompts &thread = listed.threads[place->second];
            // Times are stored as text; anything else reads as no time.
            const std::optional<std::string_view> stored = prompts.textInPlace(1);
            if (!stored)
                continue;
            if (!thread.latest)
                thread.latest.emplace(*stored);
            else if (*stored > *thread.latest)
                thread.latest->assign(stored->data(), stored->size());
            // A time that is no date makes no gap and no working day.
            if (const auto at = databaseDate::parse(*stored)) {
                const double seconds = date::secondsSince1970(*at);
                thread.seconds.push_back(seconds);
                // A session's prompts come in their order: most fall in the bucket before.
                const std::int64_t bucket =
                    static_cast<std::int64_t>(std::trunc(seconds)) / promptBucketSeconds;
                if (buckets.empty() || buckets.back() != bucket)
                    buckets.push_back(bucket);
            }
        }

        ListActivity activity;
        for (ThreadPrompts &thread : listed.threads) {
            if (!thread.latest)
                continue;
            const auto lastPrompt = databaseDate::parse(*thread.latest);
            if (!lastPrompt)
                throw DatabaseError(SQLITE_MISMATCH, "a prompt time is not a date",
                                    std::string("SELECT ... AS last_prompt"));
            activity.threads.insert_or_assign(
                thread.thread, ThreadActivity{*lastPrompt, wasReturnedTo(thread.seconds)});
        }
        std::sort(buckets.begin(), buckets.end(), std::greater<>());
        buckets.erase(std::unique(buckets.begin(), buckets.end()), buckets.end());
        if (buckets.size() > bucketLimit)
            buckets.resize(bucketLimit);
        for (std::int64_t bucket : buckets)
            activity.promptTimes.push_back(
                date::fromSecondsSince1970(static_cast<double>(bucket * promptBucketSeconds)));
        return activity;
    });
}

} // namespace corvane::core
