#include "CorvaneCore/Database/DatabaseError.h"
#include "CorvaneCore/Database/PromptRanking.h"
#include "CorvaneCore/Database/SQLiteConnection.h"
#include "CorvaneCore/Store/SQLiteSessionStore.h"
#include "CorvaneCore/Store/SearchQuery.h"

#include <sqlite3.h>

#include <algorithm>
#include <exception>
#include <memory>
#include <mutex>
#include <stop_token>
#include <thread>
#include <unordered_map>
#include <utility>

namespace corvane::core {

namespace {

// How many steps of SQLite's machine run between two looks at the stop: a few microseconds'
// work, so a search over most of the index ends soon after its stop.
constexpr int stepsBetweenChecks = 1000;

// Interrupts every statement of one connection once `stop` is requested, for as long as it
// lives. A search whose text was already replaced by the next keystroke would otherwise keep a
// core busy for hundreds of milliseconds over a large index.
class StopOnRequest {
public:
    StopOnRequest(sqlite3 *handle, std::stop_token stop) : handle_(handle), stop_(std::move(stop)) {
        if (stop_.stop_possible())
            sqlite3_progress_handler(handle_, stepsBetweenChecks, &StopOnRequest::check, this);
    }
    ~StopOnRequest() {
        if (stop_.stop_possible())
            sqlite3_progress_handler(handle_, 0, nullptr, nullptr);
    }
    StopOnRequest(const StopOnRequest &) = delete;
    StopOnRequest &operator=(const StopOnRequest &) = delete;

private:
    static int check(void *self) {
        return static_cast<StopOnRequest *>(self)->stop_.stop_requested() ? 1 : 0;
    }

    sqlite3 *handle_;
    std::stop_token stop_;
};

// Readers lent to a search: the first finds the sessions by their names and folders while the
// others share the walk of the prompt index, split by row id. A search that most prompts match
// spends most of its time in the walk.
constexpr int walkReaders = 4;

[[noreturn]] void stopped() {
    throw DatabaseError(SQLITE_INTERRUPT, "the search was stopped");
}

// Runs `beside` on a thread of its own while `here` runs on this one. The first to fail requests
// `ending`, which the connections of both watch, so that the other stops soon after; once both
// have returned, that first failure is rethrown.
template <typename Beside, typename Here>
void atOnce(std::stop_source &ending, Beside &&beside, Here &&here) {
    std::mutex mutex;
    std::exception_ptr failure;
    auto fail = [&] {
        {
            std::lock_guard lock(mutex);
            if (!failure)
                failure = std::current_exception();
        }
        ending.request_stop();
    };
    {
        std::jthread thread([&] {
            try {
                beside();
            } catch (...) {
                fail();
            }
        });
        try {
            here();
        } catch (...) {
            fail();
        }
    }
    if (failure)
        std::rethrow_exception(failure);
}

} // namespace

std::vector<SearchHit> SQLiteSessionStore::search(std::string_view text, int limit,
                                                  const std::optional<ProjectKey> &folder,
                                                  std::stop_token stop) const {
    if (limit <= 0)
        return {};
    auto probe = SearchQuery::make(text, Date());
    // Text of spaces and punctuation only asks nothing of the database.
    if (probe.terms.empty())
        return {};
    SearchQuery query{std::move(probe.original), std::move(probe.terms), clock_->now()};
    std::int64_t sourceLimit = 4 * static_cast<std::int64_t>(limit);

    // The caller's stop, or a failure of one of the parts that run at once, ends every part.
    std::stop_source ending;
    std::stop_callback forwarding(stop, [&ending] { ending.request_stop(); });

    // Typing a search runs it again and again over the same pages of the prompt index.
    auto found = database_.writer.readWithLargeCache([&](SQLiteConnection &cached) {
        // Whatever an interrupted statement reports, the caller learns that it was stopped.
        try {
            StopOnRequest interrupting(cached.handle(), ending.get_token());
            // Only a ranked search walks the prompt index; a short term is looked up by recency.
            const bool ranked = query.shortTerms().empty();
            return database_.writer.readBeside(
                ranked ? walkReaders : 0, [&](const std::vector<SQLiteConnection *> &lent) {
                    std::vector<std::unique_ptr<StopOnRequest>> stopping;
                    for (SQLiteConnection *reader : lent)
                        stopping.push_back(
                            std::make_unique<StopOnRequest>(reader->handle(), ending.get_token()));
                    // The walk reads far more pages than the rest: it takes the reader with the
                    // large cache, and the first lent reader serves the rest. A reader whose
                    // snapshot began after a change of the prompts would rank other prompts than
                    // the rest of the search reads.
                    std::vector<SQLiteConnection *> walkers;
                    if (!lent.empty()) {
                        std::vector<SQLiteConnection *> others{&cached};
                        others.insert(others.end(), lent.begin() + 1, lent.end());
                        walkers = promptRanking::seeingSameIndex(*lent[0], others);
                    }
                    SQLiteConnection &db = walkers.empty() ? cached : *lent[0];
                    std::vector<std::vector<SearchHit>> sources(4);
                    auto byMetadata = [&] {
                        sources[0] = query.matchMetadata(db, sourceLimit, std::nullopt, folder);
                    };
                    if (walkers.empty()) {
                        byMetadata();
                        sources[1] = query.matchQueries(db, sourceLimit, std::nullopt, folder);
                    } else {
                        std::vector<promptRanking::Match> walked;
                        const std::vector<SQLiteConnection *> others(walkers.begin() + 1,
                                                                     walkers.end());
                        atOnce(
                            ending,
                            [&] { walked = query.walkPrompts(*walkers[0], sourceLimit, others); },
                            byMetadata);
                        sources[1] =
                            query.matchQueries(db, sourceLimit, std::nullopt, folder, &walked);
                    }
                    sources[2] = query.matchMachineNames(db, sourceLimit, folder);
                    sources[3] = query.matchUserProjectNames(db, sourceLimit, folder);
                    return sources;
                });
        } catch (...) {
            if (stop.stop_requested())
                stopped();
            throw;
        }
    });
    // A stop that came after the last statement still means the caller no longer wants this.
    if (stop.stop_requested())
        stopped();

    // One hit per session: the best, and on a tie the one with an excerpt, else the first met.
    std::vector<SearchHit> merged;
    std::unordered_map<SessionKey, std::size_t> index;
    for (auto &source : found) {
        for (auto &hit : source) {
            auto [at, inserted] = index.try_emplace(hit.summary.key(), merged.size());
            if (inserted) {
                merged.push_back(std::move(hit));
                continue;
            }
            SearchHit &kept = merged[at->second];
            if (hit.rank > kept.rank || (hit.rank == kept.rank && !kept.snippet && hit.snippet))
                kept = std::move(hit);
        }
    }

    auto collapsed = collapseByThread(std::move(merged), folder);
    std::stable_sort(collapsed.begin(), collapsed.end(), [](const auto &a, const auto &b) {
        if (a.rank != b.rank)
            return a.rank > b.rank;
        if (a.summary.lastActivityAt() != b.summary.lastActivityAt())
            return a.summary.lastActivityAt() > b.summary.lastActivityAt();
        return a.summary.key().rawValue() < b.summary.key().rawValue();
    });
    if (collapsed.size() > static_cast<std::size_t>(limit))
        collapsed.erase(collapsed.begin() + limit, collapsed.end());
    return collapsed;
}

} // namespace corvane::core
