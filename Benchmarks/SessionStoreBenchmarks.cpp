// The session store at the size of a heavy user's index: 20,000 sessions and 1,000,000 prompts
// of realistic length. Reported: the time to apply discovery batches (prompts per second), the
// session list (and its statement alone), and the search for a three-letter word and for two words.
//
// The store is filled once, on first use, in a temporary folder that is removed at exit. Run
// only these with --benchmark_filter=SessionStore. With CORVANE_BENCHMARK_DATABASE naming a
// file, the filled database is kept there and later runs reuse it instead of filling again
// (they then report no fill figures).

#include "CorvaneCore/Database/CorvaneDatabase.h"
#include "CorvaneCore/Database/PromptIndexMerging.h"
#include "CorvaneCore/Database/SQLiteConnection.h"
#include "CorvaneCore/Database/SQLiteVarint.h"
#include "CorvaneCore/Store/SQLiteSessionStore.h"

#include "Support/ManualClock.h"
#include "model/Json.h"
#include "model/StringWarnings.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

using namespace corvane;
using namespace corvane::core;

namespace {

constexpr int sessionCount = 20'000;
constexpr std::int64_t promptCount = 1'000'000;
constexpr int sessionsPerBatch = 100;
constexpr int projectCount = 200;

// Words of prompts: the common words of requests to a coding agent, then made-up identifiers,
// drawn with falling frequency so that some words are everywhere and most are rare.
class Words {
public:
    CORVANE_STRING_WARNINGS_OFF
    explicit Words(std::mt19937_64 &random) {
        const char *common[] = {
            "the",       "to",        "a",      "and",      "in",          "of",       "it",
            "is",        "this",      "that",   "for",      "we",          "can",      "you",
            "please",    "fix",       "add",    "test",     "tests",       "function", "file",
            "error",     "build",     "make",   "sure",     "code",        "update",   "change",
            "use",       "should",    "not",    "with",     "when",        "run",      "failing",
            "database",  "migration", "schema", "api",      "endpoint",    "view",     "model",
            "component", "refactor",  "rename", "remove",   "bug",         "issue",    "why",
            "how",       "what",      "does",   "now",      "also",        "then",     "check",
            "log",       "logs",      "deploy", "script",   "config",      "release",  "branch",
            "commit",    "merge",     "review", "document", "readme",      "parser",   "cache",
            "timeout",   "retry",     "query",  "index",    "performance", "memory",   "thread",
            "async",     "window",    "button", "layout",   "style",       "color",    "user",
            "login",     "session",   "token",  "request",  "response",    "json",     "yaml",
            "docker",    "linux",
        };
        for (const char *word : common)
            words_.emplace_back(word);
        const char *syllables[] = {"ka",  "lo", "mi",  "ter", "van", "qu", "ix",  "ro", "den",
                                   "sul", "pa", "tor", "en",  "ba",  "zi", "mor", "el", "ut"};
        std::uniform_int_distribution<int> syllable(0, std::size(syllables) - 1);
        std::uniform_int_distribution<int> length(2, 4);
        for (int i = 0; i < 4000; ++i) {
            std::string word;
            for (int n = length(random); n > 0; --n)
                word += syllables[syllable(random)];
            if (i % 3 == 0)
                word += "_" + std::to_string(i);
            words_.push_back(std::move(word));
        }
        double total = 0;
        for (std::size_t rank = 0; rank < words_.size(); ++rank) {
            total += 1.0 / static_cast<double>(rank + 1);
            cumulative_.push_back(total);
        }
    }
    CORVANE_STRING_WARNINGS_ON

    const std::string &pick(std::mt19937_64 &random) const {
        std::uniform_real_distribution<double> draw(0, cumulative_.back());
        auto at = std::lower_bound(cumulative_.begin(), cumulative_.end(), draw(random));
        return words_[static_cast<std::size_t>(at - cumulative_.begin())];
    }

private:
    std::vector<std::string> words_;
    std::vector<double> cumulative_;
};

Date dateAt(double secondsSince1970) {
    return date::fromSecondsSince1970(secondsSince1970);
}

struct Fixture {
    std::filesystem::path folder;
    std::shared_ptr<ManualClock> clock;
    std::unique_ptr<SQLiteSessionStore> store;
    std::vector<double> batchSeconds;
    std::vector<std::int64_t> batchPrompts;
    double fillSeconds = 0;
    // The longest a small write (as a hook's state or a pin makes) waited during the fill.
    double longestSmallWriteMs = 0;
    double now = 1'788'000'000; // an instant in 2026

    Fixture() {
        clock = std::make_shared<ManualClock>(dateAt(now));
        std::filesystem::path file;
        bool filled = false;
        if (const char *kept = std::getenv("CORVANE_BENCHMARK_DATABASE"); kept && *kept) {
            file = kept;
            filled = std::filesystem::exists(file);
        } else {
            std::string pattern =
                (std::filesystem::temp_directory_path() / "corvane-bench-XXXXXX").string();
            if (!mkdtemp(pattern.data()))
                throw std::runtime_error("mkdtemp failed");
            folder = pattern;
            file = folder / "corvane.sqlite";
        }
        store = std::make_unique<SQLiteSessionStore>(CorvaneDatabase::open(file), clock);
        if (!filled)
            fill();
    }

    ~Fixture() {
        store.reset();
        if (!folder.empty()) {
            std::error_code ignored;
            std::filesystem::remove_all(folder, ignored);
        }
    }

    void fill() {
        auto started = std::chrono::steady_clock::now();
        {
            // Small writes beside the fill, every 20 ms, each timed: how long such a write
            // waits for the batches and whatever they leave the writer.
            std::jthread smallWrites([this](std::stop_token stop) {
                for (int tick = 0; !stop.stop_requested(); ++tick) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(20));
                    const std::string text = std::to_string(tick);
                    const auto before = std::chrono::steady_clock::now();
                    store->setUIState(Bytes(text.begin(), text.end()), "benchmark.small");
                    longestSmallWriteMs =
                        std::max(longestSmallWriteMs, std::chrono::duration<double, std::milli>(
                                                          std::chrono::steady_clock::now() - before)
                                                          .count());
                }
            });
            applyCorpus(true);
        }
        store->setUIState(std::nullopt, "benchmark.small");
        fillSeconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();

        // Some user data, so that the thread joins have rows to work through.
        store->database().writer.write([](SQLiteConnection &db) {
            db.execute("INSERT INTO session_user (session_key, user_name, pinned)\n"
                       "SELECT session_key, 'Named ' || id, id % 2 FROM sessions "
                       "WHERE id % 50 = 0");
        });
    }

    // Applies every session with its prompts, batch by batch; the same each time, so that a
    // second application is the same transcripts read again.
    void applyCorpus(bool timeBatches) {
        std::mt19937_64 random(20260305);
        Words words(random);
        // Prompt lengths in words: a median of 18 words, with a long tail of pasted text.
        std::lognormal_distribution<double> promptWords(std::log(18.0), 1.0);
        std::uniform_real_distribution<double> age(0, 365 * 86400.0);
        std::uniform_int_distribution<int> projectOf(0, projectCount - 1);
        // Prompts per session average 50, from a single one to a few hundred.
        std::geometric_distribution<int> extraPrompts(1.0 / 50.0);

        std::vector<int> promptsPerSession(sessionCount);
        std::int64_t planned = 0;
        for (auto &count : promptsPerSession) {
            count = 1 + std::min(extraPrompts(random), 400);
            planned += count;
        }
        // Scale to exactly the target total.
        double scale = static_cast<double>(promptCount) / static_cast<double>(planned);
        std::int64_t total = 0;
        for (auto &count : promptsPerSession) {
            count = std::max(1, static_cast<int>(std::lround(count * scale)));
            total += count;
        }
        promptsPerSession.back() += static_cast<int>(promptCount - total);

        auto instance = ProviderInstance::local(ProviderID::claudeCode);
        for (int first = 0; first < sessionCount; first += sessionsPerBatch) {
            std::vector<DiscoveredSession> sessions;
            std::vector<QueryChunk> chunks;
            ProjectsByFolder projects;
            std::int64_t prompts = 0;
            for (int i = first; i < std::min(sessionCount, first + sessionsPerBatch); ++i) {
                std::string id = "session-" + std::to_string(i);
                std::string path = "/home/dev/src/project-" + std::to_string(projectOf(random));
                projects.emplace(path, ProjectRef{path, path, path + "/.git", path + "/.git", false,
                                                  std::nullopt});
                double last = now - age(random);
                auto key = SessionKey::session(ProviderID::claudeCode, ProviderSessionID(id));
                // One session in ten is a segment of a three-part conversation.
                std::optional<std::string> conversation;
                if (i % 10 < 3 && i % 100 < 30)
                    conversation = "conversation-" + std::to_string(i / 10);
                sessions.push_back(DiscoveredSession{
                    key, ProviderID::claudeCode, ProviderSessionID(id), path, std::nullopt,
                    "/home/dev/.claude/projects/" + id + ".jsonl",
                    i % 4 == 0 ? std::optional<std::string>("Work on " + words.pick(random))
                               : std::nullopt,
                    "main", dateAt(last - 3600), dateAt(last), SessionOrigin::interactive,
                    SessionAvailability::ok, conversation});

                QueryChunk chunk;
                chunk.source = QuerySource{"claude:transcript:" + id, ProviderID::claudeCode,
                                           QuerySource::Kind::transcript,
                                           "/home/dev/.claude/projects/" + id + ".jsonl"};
                chunk.mode = QueryChunk::Mode::replaceAll;
                std::vector<UserQuery> list;
                int count = promptsPerSession[static_cast<std::size_t>(i)];
                for (int n = 0; n < count; ++n) {
                    int length = std::clamp(static_cast<int>(promptWords(random)), 1, 600);
                    std::string text;
                    for (int w = 0; w < length; ++w) {
                        if (w > 0)
                            text += ' ';
                        text += words.pick(random);
                    }
                    text[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
                    list.emplace_back(n, text, std::nullopt,
                                      dateAt(last - 60.0 * static_cast<double>(count - n)));
                }
                prompts += count;
                chunk.queries.emplace(key, std::move(list));
                chunk.cursor.inode = static_cast<std::uint64_t>(i + 1);
                chunk.cursor.byteOffset = 1000;
                chunks.push_back(std::move(chunk));
            }
            DiscoveryBatch batch(std::move(sessions), std::move(chunks), IndexCursor{}, false, {});
            auto before = std::chrono::steady_clock::now();
            store->apply(batch, instance, projects, IndexCursor{dateAt(now), std::nullopt});
            if (!timeBatches)
                continue;
            batchSeconds.push_back(
                std::chrono::duration<double>(std::chrono::steady_clock::now() - before).count());
            batchPrompts.push_back(prompts);
        }
    }
};

Fixture &fixture() {
    static Fixture instance;
    return instance;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

SessionFilter sidebarFilter() {
    return SessionFilter({}, std::nullopt, std::nullopt, false, false, false, false, false,
                         SessionFilter::Sort::lastActivity, true, std::nullopt);
}

// The list a window's sidebar shows: pinned first, newest created first.
SessionFilter windowListFilter() {
    return SessionFilter({}, std::nullopt, std::nullopt, false, false, false, false, false,
                         SessionFilter::Sort::created, true, std::nullopt);
}

double worst(const std::vector<double> &values) {
    return *std::max_element(values.begin(), values.end());
}

// The pieces on each level of a prompt table's index, read from its structure record (a cookie,
// varints of the levels, the pieces and a count of writes, then for each level varints of the
// pieces being merged and of its pieces, and three for each piece); empty when unread.
struct LevelPieces {
    std::uint64_t merging = 0;
    std::uint64_t pieces = 0;
};
std::vector<LevelPieces> levelPiecesOf(const DatabasePool &pool, const std::string &table) {
    const auto record = pool.read([&](SQLiteConnection &db) {
        return db.fetchValue<Bytes>("SELECT block FROM " + table + "_data WHERE id = 10");
    });
    std::vector<LevelPieces> levels;
    if (!record || record->size() < 4)
        return levels;
    const unsigned char *bytes = record->data();
    const int length = static_cast<int>(record->size());
    int at = 4;
    std::uint64_t count = 0, total = 0, writes = 0, ignored = 0;
    if (!readSQLiteVarint(bytes, length, at, count) ||
        !readSQLiteVarint(bytes, length, at, total) ||
        !readSQLiteVarint(bytes, length, at, writes) || count > 2000)
        return {};
    for (std::uint64_t level = 0; level < count; ++level) {
        LevelPieces each;
        if (!readSQLiteVarint(bytes, length, at, each.merging) ||
            !readSQLiteVarint(bytes, length, at, each.pieces) || each.pieces > 2000)
            return {};
        for (std::uint64_t piece = 0; piece < 3 * each.pieces; ++piece)
            if (!readSQLiteVarint(bytes, length, at, ignored))
                return {};
        levels.push_back(each);
    }
    return levels;
}

// Counters of the pieces on each level of both prompt tables that hold any ("words_L0",
// "suffix_L3"), and of those being merged ("words_L0_merging").
void reportLevels(benchmark::State &state, const DatabasePool &pool) {
    for (const auto &[name, table] :
         {std::pair{"words", "queries_fts"}, std::pair{"suffix", "queries_suffix_fts"}}) {
        const auto levels = levelPiecesOf(pool, table);
        for (std::size_t level = 0; level < levels.size(); ++level) {
            const std::string key = std::string(name) + "_L" + std::to_string(level);
            if (levels[level].pieces > 0)
                state.counters[key] = static_cast<double>(levels[level].pieces);
            if (levels[level].merging > 0)
                state.counters[key + "_merging"] = static_cast<double>(levels[level].merging);
        }
    }
}

} // namespace

// Filling the store, batch by batch: prompts per second over the whole fill, and the median
// and worst time of one batch of 100 sessions with their prompts (about 5,000).
static void SessionStoreApplyBatches(benchmark::State &state) {
    auto &filled = fixture();
    if (filled.batchSeconds.empty()) {
        state.SkipWithError("the store was reused, not filled");
        return;
    }
    for (auto _ : state)
        state.SetIterationTime(filled.fillSeconds);
    std::int64_t prompts = 0;
    for (auto count : filled.batchPrompts)
        prompts += count;
    state.counters["prompts_per_second"] = static_cast<double>(prompts) / filled.fillSeconds;
    state.counters["batch_median_ms"] = median(filled.batchSeconds) * 1000;
    state.counters["batch_worst_ms"] = worst(filled.batchSeconds) * 1000;
    state.counters["batches_over_1s"] =
        static_cast<double>(std::count_if(filled.batchSeconds.begin(), filled.batchSeconds.end(),
                                          [](double seconds) { return seconds > 1; }));
    state.counters["batches"] = static_cast<double>(filled.batchSeconds.size());
    state.counters["small_write_longest_ms"] = filled.longestSmallWriteMs;
    // As the fill left them, before any pause let the upkeep merge them.
    reportLevels(state, filled.store->database().writer);
}
BENCHMARK(SessionStoreApplyBatches)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

// The pieces on each level of the prompt tables as the store stands (a kept database's, for the
// start-up benchmark).
static void SessionStoreIndexPieces(benchmark::State &state) {
    auto &filled = fixture();
    for (auto _ : state)
        reportLevels(state, filled.store->database().writer);
}
BENCHMARK(SessionStoreIndexPieces)->Iterations(1);

// One more batch applied to the full store, as an indexer pass after start-up writes it.
static void SessionStoreApplyOneMoreBatch(benchmark::State &state) {
    auto &filled = fixture();
    auto instance = ProviderInstance::local(ProviderID::claudeCode);
    int round = 0;
    for (auto _ : state) {
        std::vector<DiscoveredSession> sessions;
        std::vector<QueryChunk> chunks;
        for (int i = 0; i < sessionsPerBatch; ++i) {
            std::string id = "extra-" + std::to_string(round) + "-" + std::to_string(i);
            auto key = SessionKey::session(ProviderID::claudeCode, ProviderSessionID(id));
            sessions.push_back(DiscoveredSession{
                key, ProviderID::claudeCode, ProviderSessionID(id), "/home/dev/src/project-1",
                std::nullopt, "/tmp/" + id + ".jsonl", std::nullopt, std::nullopt,
                filled.clock->now(), filled.clock->now(), SessionOrigin::interactive,
                SessionAvailability::ok, std::nullopt});
            QueryChunk chunk;
            chunk.source = QuerySource{"claude:transcript:" + id, ProviderID::claudeCode,
                                       QuerySource::Kind::transcript, "/tmp/" + id + ".jsonl"};
            chunk.mode = QueryChunk::Mode::replaceAll;
            std::vector<UserQuery> list;
            for (int n = 0; n < 50; ++n)
                list.emplace_back(n, "Please fix the failing migration test in the parser "
                                     "module and explain why it broke " +
                                         std::to_string(n));
            chunk.queries.emplace(key, std::move(list));
            chunks.push_back(std::move(chunk));
        }
        DiscoveryBatch batch(std::move(sessions), std::move(chunks), IndexCursor{}, false, {});
        filled.store->apply(batch, instance, {}, std::nullopt);
        ++round;
    }
    state.counters["prompts_per_second"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * sessionsPerBatch * 50,
                           benchmark::Counter::kIsRate);
}
BENCHMARK(SessionStoreApplyOneMoreBatch)
    ->Iterations(3)
    ->Repetitions(5)
    ->ComputeStatistics("worst", [](const std::vector<double> &v) { return worst(v); })
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);

// The sidebar's list: every listed thread, pinned first, newest first, decoded. Its median is
// the figure to read: on a shared machine the median of 30 runs was steadier than that of 7.
static void SessionStoreSessionList(benchmark::State &state) {
    auto &filled = fixture();
    std::size_t rows = 0;
    for (auto _ : state)
        rows = filled.store->sessions(sidebarFilter()).size();
    state.counters["rows"] = static_cast<double>(rows);
}
BENCHMARK(SessionStoreSessionList)
    ->Iterations(1)
    ->Repetitions(30)
    ->ComputeStatistics("worst", [](const std::vector<double> &v) { return worst(v); })
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);

// How recently the user worked in each thread and on which days, as the list's tiers read it
// once at start: the times of every listed session's prompts.
static void SessionStoreListActivity(benchmark::State &state) {
    auto &filled = fixture();
    ListActivity activity;
    for (auto _ : state)
        activity = filled.store->listActivity();
    state.counters["threads"] = static_cast<double>(activity.threads.size());
    state.counters["returned_to"] = static_cast<double>(
        std::count_if(activity.threads.begin(), activity.threads.end(),
                      [](const auto &thread) { return thread.second.wasReturnedTo; }));
    state.counters["prompt_buckets"] = static_cast<double>(activity.promptTimes.size());
}
BENCHMARK(SessionStoreListActivity)
    ->Iterations(1)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);

// The first list a store reads, as at start-up: nothing read before it to use again. The list
// before it is freed untimed; its memory mostly goes back to the system, so this list, as the
// first one at start-up, pays for touching fresh pages (in a virtual machine, much of its time).
static void firstList(benchmark::State &state, const SessionFilter &filter) {
    auto &filled = fixture();
    std::size_t rows = 0;
    std::unique_ptr<SQLiteSessionStore> store;
    for (auto _ : state) {
        state.PauseTiming();
        store = std::make_unique<SQLiteSessionStore>(filled.store->database(), filled.clock);
        state.ResumeTiming();
        rows = store->sessions(filter).size();
    }
    state.counters["rows"] = static_cast<double>(rows);
}
static void SessionStoreFirstSessionList(benchmark::State &state) {
    firstList(state, sidebarFilter());
}
BENCHMARK(SessionStoreFirstSessionList)
    ->Iterations(1)
    ->Repetitions(30)
    ->ComputeStatistics("worst", [](const std::vector<double> &v) { return worst(v); })
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);

// The window's own first list, newest created first, as the start-up reads it ahead; the window
// then reads it again at once, which the second figure is.
static void SessionStoreFirstWindowList(benchmark::State &state) {
    firstList(state, windowListFilter());
}
BENCHMARK(SessionStoreFirstWindowList)
    ->Iterations(1)
    ->Repetitions(30)
    ->ComputeStatistics("worst", [](const std::vector<double> &v) { return worst(v); })
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);
static void SessionStoreWindowListAgain(benchmark::State &state) {
    auto &filled = fixture();
    std::size_t rows = 0;
    std::unique_ptr<SQLiteSessionStore> store;
    for (auto _ : state) {
        state.PauseTiming();
        store = std::make_unique<SQLiteSessionStore>(filled.store->database(), filled.clock);
        store->sessions(windowListFilter());
        state.ResumeTiming();
        rows = store->sessions(windowListFilter()).size();
    }
    state.counters["rows"] = static_cast<double>(rows);
}
BENCHMARK(SessionStoreWindowListAgain)
    ->Iterations(1)
    ->Repetitions(30)
    ->ComputeStatistics("worst", [](const std::vector<double> &v) { return worst(v); })
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);

// The same list as the sidebar reads it again after a commit, its usual cause: a commit makes
// every reader drop its page cache, so this list reads its pages from the system again, as the
// one above does only when its pages do not fit a reader's cache.
static void SessionStoreSessionListAfterACommit(benchmark::State &state) {
    auto &filled = fixture();
    std::size_t rows = 0;
    std::int64_t commits = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::string tick = std::to_string(++commits);
        filled.store->setUIState(Bytes(tick.begin(), tick.end()), "benchmark.commit");
        state.ResumeTiming();
        rows = filled.store->sessions(sidebarFilter()).size();
    }
    filled.store->setUIState(std::nullopt, "benchmark.commit");
    state.counters["rows"] = static_cast<double>(rows);
}
BENCHMARK(SessionStoreSessionListAfterACommit)
    ->Iterations(1)
    ->Repetitions(30)
    ->ComputeStatistics("worst", [](const std::vector<double> &v) { return worst(v); })
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);

// The other lists a window reads as it opens, beside the sidebar's: the members of the user's
// projects (archived ones too), the probe for any archived session, and the pinned sessions
// whose tabs come back.
static SessionFilter windowFilter(bool members, bool archived, bool archivedOnly, bool pinned,
                                  std::optional<int> limit) {
    return SessionFilter({}, std::nullopt, std::nullopt, pinned, members, archived, archivedOnly,
                         pinned, SessionFilter::Sort::created, true, limit);
}
static void SessionStoreWindowOpeningList(benchmark::State &state, SessionFilter filter) {
    auto &filled = fixture();
    std::size_t rows = 0;
    for (auto _ : state)
        rows = filled.store->sessions(filter).size();
    state.counters["rows"] = static_cast<double>(rows);
}
BENCHMARK_CAPTURE(SessionStoreWindowOpeningList, projectMembers,
                  windowFilter(true, true, false, false, std::nullopt))
    ->Iterations(1)
    ->Repetitions(5)
    ->ComputeStatistics("worst", [](const std::vector<double> &v) { return worst(v); })
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(SessionStoreWindowOpeningList, archivedProbe,
                  windowFilter(false, true, true, false, 1))
    ->Iterations(1)
    ->Repetitions(5)
    ->ComputeStatistics("worst", [](const std::vector<double> &v) { return worst(v); })
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(SessionStoreWindowOpeningList, pinnedTabs,
                  windowFilter(false, false, false, true, std::nullopt))
    ->Iterations(1)
    ->Repetitions(5)
    ->ComputeStatistics("worst", [](const std::vector<double> &v) { return worst(v); })
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);

// The statement the sidebar's list runs, alone, every row stepped and no value read: what SQLite
// spends of the list, the rest being the decoding into summaries and their order.
static void SessionStoreSessionListStatement(benchmark::State &state) {
    auto &filled = fixture();
    auto query = SQLiteSessionStore::listStatement(sidebarFilter()).query;
    std::size_t rows = 0;
    for (auto _ : state) {
        rows = filled.store->database().writer.read([&](SQLiteConnection &db) {
            auto statement = db.prepare(query.sql);
            SQLiteSessionStore::bindArguments(statement, query.arguments);
            std::size_t stepped = 0;
            while (statement.step())
                ++stepped;
            return stepped;
        });
    }
    state.counters["rows"] = static_cast<double>(rows);
}
BENCHMARK(SessionStoreSessionListStatement)
    ->Iterations(1)
    ->Repetitions(7)
    ->ComputeStatistics("worst", [](const std::vector<double> &v) { return worst(v); })
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);

// A search repeated, as typing repeats it over the same pages of the index; or each time after a
// commit, which empties the readers' page caches.
static void search(benchmark::State &state, const char *text, bool afterACommit = false) {
    auto &filled = fixture();
    std::size_t hits = 0;
    std::int64_t commits = 0;
    for (auto _ : state) {
        if (afterACommit) {
            state.PauseTiming();
            std::string tick = std::to_string(++commits);
            filled.store->setUIState(Bytes(tick.begin(), tick.end()), "benchmark.commit");
            state.ResumeTiming();
        }
        hits = filled.store->search(text, 50).size();
    }
    if (afterACommit)
        filled.store->setUIState(std::nullopt, "benchmark.commit");
    state.counters["hits"] = static_cast<double>(hits);
}

static void SessionStoreSearchThreeLetters(benchmark::State &state) {
    search(state, "fix");
}
BENCHMARK(SessionStoreSearchThreeLetters)
    ->Iterations(1)
    ->Repetitions(7)
    ->ComputeStatistics("worst", [](const std::vector<double> &v) { return worst(v); })
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);

static void SessionStoreSearchTwoWords(benchmark::State &state) {
    search(state, "database migration");
}
BENCHMARK(SessionStoreSearchTwoWords)
    ->Iterations(1)
    ->Repetitions(7)
    ->ComputeStatistics("worst", [](const std::vector<double> &v) { return worst(v); })
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);

static void SessionStoreSearchTwoWordsAfterACommit(benchmark::State &state) {
    search(state, "database migration", true);
}
BENCHMARK(SessionStoreSearchTwoWordsAfterACommit)
    ->Iterations(1)
    ->Repetitions(7)
    ->ComputeStatistics("worst", [](const std::vector<double> &v) { return worst(v); })
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);

// Months of use: the same transcripts indexed again, round after round, as a day of edits and
// re-reads does, with the writer's upkeep given the pause that follows each round. Reported per
// round: "fix" and two words (medians of 7), the pieces of each prompt table, and from the first
// round on both searches against a copy of the first round's store, taken in turn with it.
// Registered last, because it rewrites the store the others read.
namespace {

int segmentsOf(const DatabasePool &pool, const char *table) {
    return pool.read([&](SQLiteConnection &db) {
        return db
            .fetchValue<int>(std::string("SELECT count(DISTINCT segid) FROM ") + table + "_idx")
            .value();
    });
}

// Waits for the writer's upkeep to run to its end on its own thread, as the pause after a round
// lets it. Every few seconds a small write (as an appended prompt makes) is timed while the
// upkeep runs, which is how long such a write waits for it, and one step is tried here: the
// upkeep is done once a step finds nothing to merge. Gives the seconds that took and the longest
// wait of a small write in milliseconds.
std::pair<double, double> finishTheUpkeep(SQLiteSessionStore &store) {
    using Clock = std::chrono::steady_clock;
    const auto &pool = store.database().writer;
    const auto started = Clock::now();
    double longest = 0;
    for (int tick = 0;; ++tick) {
        std::this_thread::sleep_for(std::chrono::seconds(3));
        const auto before = Clock::now();
        const std::string text = std::to_string(tick);
        store.setUIState(Bytes(text.begin(), text.end()), "benchmark.upkeep");
        longest = std::max(
            longest, std::chrono::duration<double, std::milli>(Clock::now() - before).count());
        if (!pool.write([](SQLiteConnection &db) {
                return promptIndexMerging::mergeStep(db, WalCheckpointer::Pause::settled);
            }))
            break;
    }
    store.setUIState(std::nullopt, "benchmark.upkeep");
    return {std::chrono::duration<double>(Clock::now() - started).count(), longest};
}

double medianSearch(SQLiteSessionStore &store, const char *text) {
    std::vector<double> times;
    for (int run = 0; run < 7; ++run) {
        auto before = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(store.search(text, 50));
        times.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - before)
                .count());
    }
    return median(times);
}

// A page-for-page copy of the store's database as it stands, through SQLite's backup, so that
// its index has the very layout of the store's; opened as a store of its own.
std::unique_ptr<SQLiteSessionStore> copyOf(SQLiteSessionStore &store,
                                           const std::filesystem::path &file,
                                           std::shared_ptr<ManualClock> clock) {
    std::filesystem::remove(file);
    store.database().writer.read([&](SQLiteConnection &db) {
        sqlite3 *copy = nullptr;
        if (sqlite3_open(file.c_str(), &copy) != SQLITE_OK)
            throw std::runtime_error("cannot open the copy");
        sqlite3_backup *backup = sqlite3_backup_init(copy, "main", db.handle(), "main");
        const int stepped = backup ? sqlite3_backup_step(backup, -1) : SQLITE_ERROR;
        sqlite3_backup_finish(backup);
        sqlite3_close(copy);
        if (stepped != SQLITE_DONE)
            throw std::runtime_error("the copy failed");
    });
    return std::make_unique<SQLiteSessionStore>(CorvaneDatabase::open(file), std::move(clock));
}

// The same search on two stores in turn, 15 times: the median on `store` over the median on
// `yardstick`. Taken side by side, the machine's drift weighs on both alike, which two medians
// taken minutes apart do not show.
double searchAgainst(SQLiteSessionStore &store, SQLiteSessionStore &yardstick, const char *text) {
    std::vector<double> here;
    std::vector<double> there;
    auto timed = [&](SQLiteSessionStore &on) {
        auto before = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(on.search(text, 50));
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - before)
            .count();
    };
    for (int run = 0; run < 15; ++run) {
        here.push_back(timed(store));
        there.push_back(timed(yardstick));
    }
    return median(here) / median(there);
}

} // namespace

CORVANE_STRING_WARNINGS_OFF
static void SessionStoreSearchAfterIndexingAgain(benchmark::State &state) {
    auto &filled = fixture();
    const auto &pool = filled.store->database().writer;
    const int rounds = static_cast<int>(state.range(0));
    const std::filesystem::path firstRoundFile =
        std::filesystem::temp_directory_path() /
        ("corvane-bench-round-1-" + std::to_string(::getpid()) + ".sqlite");
    std::unique_ptr<SQLiteSessionStore> firstRound;
    for (auto _ : state) {
        std::tie(state.counters["upkeep_s_0"], state.counters["longest_write_wait_ms_0"]) =
            finishTheUpkeep(*filled.store);
        state.counters["fix_ms_0"] = medianSearch(*filled.store, "fix");
        state.counters["two_words_ms_0"] = medianSearch(*filled.store, "database migration");
        state.counters["pieces_0"] = segmentsOf(pool, "queries_fts");
        state.counters["suffix_pieces_0"] = segmentsOf(pool, "queries_suffix_fts");
        for (int round = 1; round <= rounds; ++round) {
            filled.applyCorpus(false);
            const std::string suffix = "_" + std::to_string(round);
            std::tie(state.counters["upkeep_s" + suffix],
                     state.counters["longest_write_wait_ms" + suffix]) =
                finishTheUpkeep(*filled.store);
            state.counters["fix_ms" + suffix] = medianSearch(*filled.store, "fix");
            state.counters["two_words_ms" + suffix] =
                medianSearch(*filled.store, "database migration");
            state.counters["pieces" + suffix] = segmentsOf(pool, "queries_fts");
            state.counters["suffix_pieces" + suffix] = segmentsOf(pool, "queries_suffix_fts");
            // Each later round against a copy of the first, searched in turn with it; the first
            // round's own figure, against its copy, is what two equal indexes give.
            if (round == 1)
                firstRound = copyOf(*filled.store, firstRoundFile, filled.clock);
            state.counters["fix_vs_round_1" + suffix] =
                searchAgainst(*filled.store, *firstRound, "fix");
            state.counters["two_words_vs_round_1" + suffix] =
                searchAgainst(*filled.store, *firstRound, "database migration");
        }
    }
    firstRound.reset();
    std::filesystem::remove(firstRoundFile);
    std::filesystem::remove(firstRoundFile.string() + "-wal");
    std::filesystem::remove(firstRoundFile.string() + "-shm");
}
CORVANE_STRING_WARNINGS_ON
BENCHMARK(SessionStoreSearchAfterIndexingAgain)
    ->Arg(5)
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();
