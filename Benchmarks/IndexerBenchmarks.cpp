// The indexer over a generated corpus of the Claude Code agent's transcripts, through the real
// provider, the real inotify watcher and the real SQLite store.
//
// Reported:
// - IndexerColdIndex: start-up until the store has every transcript (start, then settle), in
//   megabytes of transcript per second, with the process's peak resident memory (ru_maxrss), the
//   number of index cycles and where the time went. With argument 1 the corpus is pushed out of
//   the page cache before the run, so the figure includes reading from the disk; with 0 it is
//   read from the page cache.
// - IndexerProviderReadsOnly: the provider alone, reading and parsing, nothing written.
// - IndexerAppendToStore: the time from appending one prompt to a transcript until the store has
//   it, minus the half-second quiet time the indexer waits after the last change.
// - IndexerFollowAfterColdIndex: the same, round after round, starting right after a cold index
//   settles, through the log's copy and the prompt index's merging that follow it.
//
// The corpus is 100 MB; CORVANE_INDEXER_CORPUS_MB asks for another size (1024 for 1 GB).
// CORVANE_INDEXER_TRANSCRIPTS asks instead for that many small transcripts (2 to 8 KB), for what
// the number of transcripts costs an appended prompt (2000, 20000).
// CORVANE_INDEXER_LARGE_TRANSCRIPT_MB makes the first transcript that large (300 for the peak
// memory of one huge transcript); with CORVANE_INDEXER_LARGE_TRANSCRIPT_PROMPTS=1 that one holds
// nothing but prompts of 200 to 1,500 words, as when a user pastes long logs into every prompt.
// CORVANE_INDEXER_CORPUS_HOME names a home folder whose
// .claude/projects already holds a corpus (Benchmarks/compare-peer makes them); it is used as it
// is and kept. Run only these with --benchmark_filter=Indexer.
// - IndexerBareParse: every line of the corpus parsed by simdjson alone, as the floor.
// - IndexerSweepDeletedTranscripts: the start of an indexer over a store whose sessions'
//   transcripts are all gone, so that its sweep marks every one of them deleted in one go: the
//   time, and the resident memory it took above what the process held before. The store has
//   CORVANE_INDEXER_SWEEP_SESSIONS sessions (20000 when not said); with
//   CORVANE_BENCHMARK_DATABASE naming the session store benchmark's kept database, a copy of
//   that is swept instead.

#include "CorvaneCore/Database/CorvaneDatabase.h"
#include "CorvaneCore/Indexer.h"
#include "CorvaneCore/ProjectResolver.h"
#include "CorvaneCore/Store/SQLiteSessionStore.h"
#include "CorvaneCore/System/SystemClock.h"
#include "CorvaneCore/System/SystemCommandRunner.h"
#include "CorvaneCore/System/SystemFileSystem.h"
#include "CorvaneCore/System/SystemFileWatcher.h"
#include "CorvaneCore/System/SystemProcessInspector.h"
#include "CorvaneCore/System/SystemWallClock.h"
#include "CorvaneProviders/ClaudeCode/ClaudeCodeProvider.h"
#include "model/Json.h"

#include <benchmark/benchmark.h>
#include <simdjson.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

using namespace corvane;
using namespace corvane::core;
using namespace std::chrono_literals;

namespace {

constexpr int projectCount = 40;
// The quiet time after the last change before the indexer reads.
constexpr auto debounce = 500ms;

// The size asked for the first transcript, or nothing.
std::optional<std::int64_t> largeTranscriptBytes() {
    if (const char *asked = std::getenv("CORVANE_INDEXER_LARGE_TRANSCRIPT_MB"))
        return std::max<std::int64_t>(1, std::atoll(asked)) * 1024 * 1024;
    return std::nullopt;
}

// Whether the large transcript is to hold prompts alone.
bool largeTranscriptIsPromptsOnly() {
    const char *asked = std::getenv("CORVANE_INDEXER_LARGE_TRANSCRIPT_PROMPTS");
    return asked && std::string_view(asked) == "1";
}

// The number of small transcripts asked for, or nothing.
std::optional<std::size_t> smallTranscriptCount() {
    if (const char *asked = std::getenv("CORVANE_INDEXER_TRANSCRIPTS"))
        return static_cast<std::size_t>(std::max<long long>(1, std::atoll(asked)));
    return std::nullopt;
}

std::int64_t corpusBytes() {
    std::int64_t megabytes = 100;
    if (const char *asked = std::getenv("CORVANE_INDEXER_CORPUS_MB"))
        megabytes = std::max<std::int64_t>(1, std::atoll(asked));
    return megabytes * 1024 * 1024;
}

double peakResidentMegabytes() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// Resident memory now, and its high-water mark since the last reset (Linux's VmRSS and VmHWM).
double residentMegabytes(std::string_view field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.starts_with(field))
            return std::atof(line.c_str() + field.size()) / 1024.0;
    }
    return 0;
}

// Starts the high-water mark again from what is resident now, so that a figure taken after some
// work tells that work's peak rather than the setup's.
void resetResidentHighWater() {
    std::ofstream("/proc/self/clear_refs") << "5";
}

double processCPUSeconds() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](const timeval &time) {
        return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) / 1e6;
    };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

std::string uuid(std::mt19937_64 &random) {
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (int i = 0; i < 36; ++i) {
        if (i == 8 || i == 13 || i == 18 || i == 23)
            text += '-';
        else
            text += digits[random() % 16];
    }
    return text;
}

// Text that escapes nothing in JSON: words and code-like lines.
std::string prose(std::mt19937_64 &random, std::size_t length) {
    static const char *words[] = {
        "the",    "function", "returns", "value",  "error",   "build", "test",  "fix",   "file",
        "config", "parser",   "index",   "query",  "session", "token", "cache", "user",  "thread",
        "should", "when",     "update",  "schema", "api",     "view",  "model", "check", "log",
        "int",    "const",    "auto",    "return", "if",      "for",   "while", "std",   "vector",
    };
    std::string text;
    text.reserve(length + 16);
    while (text.size() < length) {
        text += words[random() % std::size(words)];
        text += random() % 9 == 0 ? "\\n" : " ";
    }
    return text;
}

// Writes transcripts in the agent's format until the corpus has the asked size, spread over
// project folders, with realistic record sizes: short bookkeeping records, prompts of a few
// hundred bytes, replies and tool calls of a few kilobytes, tool results up to 64 KB.
struct Corpus {
    std::filesystem::path home;
    std::vector<std::filesystem::path> transcripts;
    std::int64_t bytes = 0;
    std::int64_t lines = 0;

    static Corpus make(const std::filesystem::path &home, std::int64_t size) {
        Corpus corpus{home, {}, 0, 0};
        std::mt19937_64 random(42);
        const auto projects = home / ".claude" / "projects";
        std::int64_t time = 1'750'000'000;
        const auto count = smallTranscriptCount();
        while (count ? corpus.transcripts.size() < *count : corpus.bytes < size) {
            const int project = static_cast<int>(random() % projectCount);
            const std::string cwd =
                (home / "work" / ("project" + std::to_string(project))).string();
            std::string folderName = cwd;
            std::replace(folderName.begin(), folderName.end(), '/', '-');
            std::filesystem::create_directories(cwd);
            std::filesystem::create_directories(projects / folderName);
            const std::string session = uuid(random);
            const auto file = projects / folderName / (session + ".jsonl");

            // Transcripts from a few kilobytes to a few megabytes, most of them small.
            std::uniform_real_distribution<double> exponent(13.0, 22.0);
            auto target = count ? static_cast<std::int64_t>(2048 + random() % 6144)
                                : static_cast<std::int64_t>(std::pow(2.0, exponent(random)));
            bool promptsOnly = false;
            if (auto large = largeTranscriptBytes(); large && corpus.transcripts.empty()) {
                target = *large;
                promptsOnly = largeTranscriptIsPromptsOnly();
            }
            std::string text;
            std::int64_t written = 0;
            std::ofstream out(file, std::ios::binary);
            auto stamp = [&] {
                char buffer[40];
                std::snprintf(buffer, sizeof buffer, "2025-06-%02dT%02d:%02d:%02d.000Z",
                              static_cast<int>(1 + (time / 86400) % 28),
                              static_cast<int>((time / 3600) % 24),
                              static_cast<int>((time / 60) % 60), static_cast<int>(time % 60));
                ++time;
                return std::string(buffer);
            };
            auto common = [&] {
                return R"(,"uuid":")" + uuid(random) + R"(","timestamp":")" + stamp() +
                       R"(","userType":"external","entrypoint":"cli","cwd":")" + cwd +
                       R"(","sessionId":")" + session +
                       R"(","version":"2.1.348","gitBranch":"main"})";
            };
            while (written < target) {
                const int kind = static_cast<int>(random() % 20);
                if (promptsOnly) {
                    text =
                        R"({"parentUuid":null,"isSidechain":false,"type":"user","message":{"role":"user","content":")" +
                        prose(random, 1'200 + random() % 7'800) + "\"}" + common();
                } else if (kind == 0) {
                    text = R"({"type":"permission-mode","permissionMode":"default","sessionId":")" +
                           session + "\"}";
                } else if (kind == 1) {
                    text =
                        R"({"parentUuid":null,"isSidechain":false,"type":"user","message":{"role":"user","content":")" +
                        prose(random, 80 + random() % 1200) + "\"}" + common();
                } else if (kind <= 10) {
                    text =
                        R"({"parentUuid":"p","isSidechain":false,"type":"assistant","message":{"id":"msg_1","type":"message","role":"assistant","model":"m","content":[{"type":"text","text":")" +
                        prose(random, 200 + random() % 3000) +
                        R"("},{"type":"tool_use","id":"toolu_1","name":"Edit","input":{"file_path":"/src/a.cpp","old_string":")" +
                        prose(random, 100 + random() % 800) +
                        R"("}}],"stop_reason":"tool_use","usage":{"input_tokens":1200,"output_tokens":300}})" +
                        common();
                } else {
                    const std::size_t result =
                        random() % 10 == 0 ? 8'000 + random() % 56'000 : 300 + random() % 4'000;
                    text =
                        R"({"parentUuid":"p","isSidechain":false,"type":"user","message":{"role":"user","content":[{"tool_use_id":"toolu_1","type":"tool_result","content":")" +
                        prose(random, result) +
                        R"("}]},"toolUseResult":{"stdout":"","stderr":""})" + common();
                }
                text += '\n';
                out << text;
                written += static_cast<std::int64_t>(text.size());
                ++corpus.lines;
            }
            out.close();
            corpus.bytes += written;
            corpus.transcripts.push_back(file);
        }
        return corpus;
    }

    // A corpus made before, as it is.
    static Corpus existing(const std::filesystem::path &home) {
        Corpus corpus{home, {}, 0, 0};
        for (const auto &entry :
             std::filesystem::recursive_directory_iterator(home / ".claude" / "projects")) {
            if (!entry.is_regular_file() || entry.path().extension() != ".jsonl")
                continue;
            corpus.transcripts.push_back(entry.path());
            corpus.bytes += static_cast<std::int64_t>(entry.file_size());
        }
        // Lines are not counted: that would read the corpus before the runs measure it.
        return corpus;
    }

    // Out of the page cache, so that the index reads from the disk.
    void evict() const {
        for (const auto &file : transcripts) {
            int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
            if (fd < 0)
                continue;
            ::fdatasync(fd);
            ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
            ::close(fd);
        }
    }
};

// Where the time of an index goes: the parts each add up the time spent in them.
struct Stopwatch {
    std::atomic<std::int64_t> nanoseconds{0};

    template <typename Work> auto time(Work &&work) {
        const auto start = std::chrono::steady_clock::now();
        struct Add {
            Stopwatch &watch;
            std::chrono::steady_clock::time_point start;
            ~Add() {
                watch.nanoseconds += std::chrono::duration_cast<std::chrono::nanoseconds>(
                                         std::chrono::steady_clock::now() - start)
                                         .count();
            }
        } add{*this, start};
        return work();
    }
    double seconds() const { return static_cast<double>(nanoseconds.load()) / 1e9; }
};

// The real provider, timed.
class TimedProvider final : public providers::ClaudeCodeProvider {
public:
    TimedProvider(ProviderContext context, Stopwatch &watch)
        : ClaudeCodeProvider(std::move(context)), watch_(watch) {}

    DiscoveryBatch bootstrap(const std::optional<IndexCursor> &from, IndexPass &pass) override {
        return watch_.time([&] { return ClaudeCodeProvider::bootstrap(from, pass); });
    }
    DiscoveryBatch discover(const std::optional<IndexCursor> &since,
                            const std::map<std::string, IngestCursor> &sourceCursors,
                            IndexPass &pass) override {
        ++cycles;
        return watch_.time(
            [&] { return ClaudeCodeProvider::discover(since, sourceCursors, pass); });
    }

    std::atomic<int> cycles{0};

private:
    Stopwatch &watch_;
};

// The real store, timed.
class TimedStore final : public IngestionStore {
public:
    TimedStore(std::shared_ptr<SQLiteSessionStore> store, Stopwatch &watch)
        : store_(std::move(store)), watch_(watch) {}

    void apply(const DiscoveryBatch &batch, const ProviderInstance &instance,
               const ProjectsByFolder &projects,
               const std::optional<IndexCursor> &cursor) const override {
        watch_.time([&] { store_->apply(batch, instance, projects, cursor); });
    }
    void applyProjects(const ProjectsByFolder &projects,
                       const std::optional<MachineID> &machine) const override {
        watch_.time([&] { store_->applyProjects(projects, machine); });
    }
    std::optional<IndexCursor> providerCursor(const ProviderInstance &instance) const override {
        return watch_.time([&] { return store_->providerCursor(instance); });
    }
    void apply(const QueryChunk &chunk, const ProviderInstance &instance) const override {
        watch_.time([&] { store_->apply(chunk, instance); });
    }
    std::optional<IngestCursor> cursor(const QuerySource &source) const override {
        return watch_.time([&] { return store_->cursor(source); });
    }
    std::map<std::string, IngestCursor>
    sourceCursors(const ProviderInstance &instance) const override {
        return watch_.time([&] { return store_->sourceCursors(instance); });
    }
    std::map<std::string, IngestCursor>
    sourceCursorsAmong(const ProviderInstance &instance,
                       const std::vector<std::string> &sourceKeys) const override {
        return watch_.time([&] { return store_->sourceCursorsAmong(instance, sourceKeys); });
    }
    std::unordered_map<SessionKey, std::filesystem::path> resumableTranscripts() const override {
        return watch_.time([&] { return store_->resumableTranscripts(); });
    }
    std::unordered_map<SessionKey, std::filesystem::path>
    resumableTranscripts(const ProviderInstance &instance) const override {
        return watch_.time([&] { return store_->resumableTranscripts(instance); });
    }
    void markTranscriptsDeleted(const std::vector<SessionKey> &keys) const override {
        watch_.time([&] { store_->markTranscriptsDeleted(keys); });
    }
    void rebuildDerivedData() const override {
        watch_.time([&] { store_->rebuildDerivedData(); });
    }

private:
    std::shared_ptr<SQLiteSessionStore> store_;
    Stopwatch &watch_;
};

struct Setup {
    std::filesystem::path folder;
    Corpus corpus;
    std::shared_ptr<SQLiteSessionStore> store;
    std::shared_ptr<TimedProvider> provider;
    std::unique_ptr<Indexer> indexer;
    Stopwatch providerTime;
    Stopwatch storeTime;

    Setup() {
        char pattern[] = "/tmp/corvane-indexer-benchmark-XXXXXX";
        folder = ::mkdtemp(pattern);
        if (const char *home = std::getenv("CORVANE_INDEXER_CORPUS_HOME"); home && *home)
            corpus = Corpus::existing(home);
        else
            corpus = Corpus::make(folder / "home", corpusBytes());
    }
    ~Setup() {
        indexer.reset();
        store.reset();
        // Only the folder of this run: a corpus named from outside stays.
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }

    void makeIndexer() {
        indexer.reset();
        store.reset();
        std::error_code ignored;
        for (const char *name : {"corvane.sqlite", "corvane.sqlite-wal", "corvane.sqlite-shm"})
            std::filesystem::remove(folder / name, ignored);
        store = std::make_shared<SQLiteSessionStore>(
            CorvaneDatabase::open(folder / "corvane.sqlite"), std::make_shared<SystemWallClock>());
        auto fileSystem = std::make_shared<SystemFileSystem>();
        auto watcher = std::make_shared<SystemFileWatcher>(0.3s);
        auto inspector = std::make_shared<SystemProcessInspector>();
        ProviderContext context({{"PATH", "/nonexistent"}}, corpus.home, std::nullopt, fileSystem,
                                watcher, nullptr, inspector, std::make_shared<SystemClock>(),
                                ProcessDomain::thisMac());
        providerTime.nanoseconds = 0;
        storeTime.nanoseconds = 0;
        provider = std::make_shared<TimedProvider>(context, providerTime);
        // Without git every folder is a project of its own, so that git's runs are not measured.
        auto projects = std::make_shared<ProjectResolver>(std::make_shared<SystemCommandRunner>(1s),
                                                          fileSystem, GitCommands{});
        indexer = std::make_unique<Indexer>(std::make_shared<TimedStore>(store, storeTime),
                                            std::vector<std::shared_ptr<SessionProvider>>{provider},
                                            watcher, fileSystem, projects, inspector);
    }

    static Setup &shared() {
        static Setup setup;
        return setup;
    }
};

void IndexerColdIndex(benchmark::State &state) {
    Setup &setup = Setup::shared();
    const double before = peakResidentMegabytes();
    double seconds = 0;
    double cpu = 0;
    for (auto _ : state) {
        state.PauseTiming();
        setup.makeIndexer();
        if (state.range(0) == 1)
            setup.corpus.evict();
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        const double cpuBefore = processCPUSeconds();
        setup.indexer->start();
        setup.indexer->settle();
        cpu += processCPUSeconds() - cpuBefore;
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    const auto iterations = static_cast<double>(state.iterations());
    const double megabytes = static_cast<double>(setup.corpus.bytes) / (1024.0 * 1024.0);
    state.counters["corpus_MB"] = megabytes;
    state.counters["transcripts"] = static_cast<double>(setup.corpus.transcripts.size());
    state.counters["lines"] = static_cast<double>(setup.corpus.lines);
    state.counters["MB_per_s"] = megabytes * iterations / seconds;
    state.counters["peak_RSS_MB"] = peakResidentMegabytes();
    state.counters["RSS_before_MB"] = before;
    auto health = setup.indexer->parseHealth();
    std::int64_t failed = 0;
    for (const auto &[instance, counts] : health)
        failed += counts.linesFailedToDecode;
    state.counters["lines_failed"] = static_cast<double>(failed);
    // Where the time went: in the provider (reading and parsing), in the store (writing), in
    // the pauses between cycles, and the rest (the indexer and the projects of the sessions).
    const double provider = setup.providerTime.seconds() / iterations;
    const double store = setup.storeTime.seconds() / iterations;
    const double cycles = static_cast<double>(setup.provider->cycles.load()) / iterations;
    const double pauses = (cycles - 1) * 0.05;
    const double total = seconds / iterations;
    state.counters["cycles"] = cycles;
    // Every thread of the process, the indexer's and the store's included.
    state.counters["cpu_s"] = cpu / iterations;
    state.counters["provider_s"] = provider;
    state.counters["store_s"] = store;
    state.counters["pauses_s"] = pauses;
    state.counters["rest_s"] = total - provider - store - pauses;
    // Keeps the last index for the append figures.
}
// Argument 1: the corpus comes from the disk; 0: from the page cache.
BENCHMARK(IndexerColdIndex)
    ->Arg(1)
    ->Arg(0)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The provider alone over the same corpus, from the page cache, with nothing written: what
// reading and parsing the transcripts costs, as the yardstick for the figure above.
void IndexerProviderReadsOnly(benchmark::State &state) {
    Setup &setup = Setup::shared();
    double seconds = 0;
    for (auto _ : state) {
        auto fileSystem = std::make_shared<SystemFileSystem>();
        ProviderContext context({{"PATH", "/nonexistent"}}, setup.corpus.home, std::nullopt,
                                fileSystem, nullptr, nullptr, nullptr,
                                std::make_shared<SystemClock>(), ProcessDomain::thisMac());
        providers::ClaudeCodeProvider provider(context);
        const auto start = std::chrono::steady_clock::now();
        std::optional<IndexCursor> cursor;
        std::map<std::string, IngestCursor> sources;
        {
            IndexPass pass;
            cursor = provider.bootstrap(cursor, pass).cursor;
        }
        for (bool more = true; more;) {
            IndexPass pass;
            DiscoveryBatch batch = provider.discover(cursor, sources, pass);
            for (const auto &chunk : batch.queryChunks)
                sources[chunk.source.key] = chunk.cursor;
            cursor = batch.cursor;
            more = batch.hasMoreToRead;
            benchmark::DoNotOptimize(batch);
        }
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    const double megabytes = static_cast<double>(setup.corpus.bytes) / (1024.0 * 1024.0);
    state.counters["MB_per_s"] = megabytes * static_cast<double>(state.iterations()) / seconds;
}
BENCHMARK(IndexerProviderReadsOnly)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// simdjson alone over every line of the corpus, from the page cache: the floor of any reader.
void IndexerBareParse(benchmark::State &state) {
    Setup &setup = Setup::shared();
    std::int64_t documents = 0;
    for (auto _ : state) {
        simdjson::dom::parser parser;
        for (const auto &file : setup.corpus.transcripts) {
            simdjson::dom::document_stream stream;
            if (parser.load_many(file.string()).get(stream))
                continue;
            for (auto document : stream) {
                if (!document.error())
                    ++documents;
            }
        }
    }
    const double megabytes = static_cast<double>(setup.corpus.bytes) / (1024.0 * 1024.0);
    state.counters["documents"] = static_cast<double>(documents);
    state.SetBytesProcessed(setup.corpus.bytes * state.iterations());
    state.counters["corpus_MB"] = megabytes;
}
BENCHMARK(IndexerBareParse)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// One prompt appended to a transcript of the corpus, timed until the store has it, the
// indexer's quiet time after the change left out; the store's own part of that goes in
// `storeMilliseconds`.
double followOnePrompt(Setup &setup, std::mt19937_64 &random, int round,
                       double &storeMilliseconds) {
    const auto &file = setup.corpus.transcripts[random() % setup.corpus.transcripts.size()];
    const std::string id = file.stem().string();
    const SessionKey key = *SessionKey::fromRawValue("claude:" + id);
    // A corpus named from outside keeps what earlier runs appended: the run's own mark tells
    // this prompt apart from theirs.
    static const std::string run =
        std::to_string(::getpid()) + "-" +
        std::to_string(std::chrono::system_clock::now().time_since_epoch().count());
    const std::string marker = "appended prompt " + run + " " + std::to_string(round);
    const std::string line =
        R"({"parentUuid":null,"isSidechain":false,"type":"user","message":{"role":"user","content":")" +
        marker + R"("},"uuid":"u","timestamp":"2025-07-01T10:00:00.000Z","sessionId":")" + id +
        "\"}\n";
    auto found = [&] {
        for (const auto &query : setup.store->queries(key, 1'000'000)) {
            if (query.previewText == marker)
                return true;
        }
        return false;
    };

    const double storeBefore = setup.storeTime.seconds();
    const auto start = std::chrono::steady_clock::now();
    {
        std::ofstream out(file, std::ios::binary | std::ios::app);
        out << line;
    }
    while (!found())
        std::this_thread::sleep_for(1ms);
    const auto took = std::chrono::steady_clock::now() - start - debounce;
    storeMilliseconds = (setup.storeTime.seconds() - storeBefore) * 1000.0;
    return std::max(std::chrono::duration<double>(took).count(), 0.0);
}

void IndexerAppendToStore(benchmark::State &state) {
    Setup &setup = Setup::shared();
    if (!setup.indexer) {
        setup.makeIndexer();
        setup.indexer->start();
        setup.indexer->settle();
    }
    std::mt19937_64 random(7);
    std::vector<double> latencies;
    int round = 0;
    for (auto _ : state) {
        double storeMilliseconds = 0;
        const double seconds = followOnePrompt(setup, random, round++, storeMilliseconds);
        state.SetIterationTime(seconds);
        latencies.push_back(seconds * 1000.0);
        // A quiet spell, so that the next change is not gathered with this one.
        std::this_thread::sleep_for(1s);
    }
    std::sort(latencies.begin(), latencies.end());
    state.counters["median_ms"] = latencies[latencies.size() / 2];
    state.counters["max_ms"] = latencies.back();
    state.counters["transcripts"] = static_cast<double>(setup.corpus.transcripts.size());
}
BENCHMARK(IndexerAppendToStore)->Iterations(10)->Unit(benchmark::kMillisecond)->UseManualTime();

// Follows right after a cold index: each iteration indexes the corpus afresh, then appends a
// prompt at a time as soon as the index settled and again and again through the quiet spell that
// comes after it, when the log is copied and emptied and the upkeep merges the prompt index. The
// waits between rounds grow a little each time, so that the rounds land at different moments of
// that upkeep. Reported: the median and the worst of the rounds beyond the quiet time, and the
// worst of the store's part of a round.
void IndexerFollowAfterColdIndex(benchmark::State &state) {
    constexpr int rounds = 16;
    Setup &setup = Setup::shared();
    std::mt19937_64 random(11);
    std::vector<double> latencies;
    std::vector<double> storeParts;
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        setup.makeIndexer();
        setup.indexer->start();
        setup.indexer->settle();
        state.ResumeTiming();
        for (int step = 0; step < rounds; ++step) {
            double storeMilliseconds = 0;
            latencies.push_back(followOnePrompt(setup, random, round++, storeMilliseconds) *
                                1000.0);
            storeParts.push_back(storeMilliseconds);
            std::this_thread::sleep_for(900ms + step * 40ms);
        }
    }
    std::sort(latencies.begin(), latencies.end());
    std::sort(storeParts.begin(), storeParts.end());
    state.counters["median_ms"] = latencies[latencies.size() / 2];
    state.counters["max_ms"] = latencies.back();
    state.counters["store_max_ms"] = storeParts.back();
    state.counters["rounds"] = static_cast<double>(latencies.size());
    state.counters["transcripts"] = static_cast<double>(setup.corpus.transcripts.size());
}
BENCHMARK(IndexerFollowAfterColdIndex)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();

// A store of `count` sessions of the Claude Code agent, a few prompts each and one in ten a
// segment of a three-part thread, whose transcripts lie in a folder that does not exist.
void fillWithVanishedSessions(const SQLiteSessionStore &store, int count) {
    const auto instance = ProviderInstance::local(ProviderID::claudeCode);
    const Date now = date::fromSecondsSince1970(1'788'000'000);
    constexpr int perBatch = 100;
    for (int first = 0; first < count; first += perBatch) {
        std::vector<DiscoveredSession> sessions;
        std::vector<QueryChunk> chunks;
        for (int i = first; i < std::min(count, first + perBatch); ++i) {
            const std::string id = "vanished-" + std::to_string(i);
            const std::string transcript = "/nonexistent/.claude/projects/-w/" + id + ".jsonl";
            const std::string cwd = "/nonexistent/work/project" + std::to_string(i % projectCount);
            const auto key = SessionKey::session(ProviderID::claudeCode, ProviderSessionID(id));
            std::optional<std::string> conversation;
            if (i % 10 < 3 && i % 100 < 30)
                conversation = "conversation-" + std::to_string(i / 10);
            sessions.push_back(DiscoveredSession{key, ProviderID::claudeCode, ProviderSessionID(id),
                                                 cwd, std::nullopt, transcript, std::nullopt,
                                                 "main", now, now, SessionOrigin::interactive,
                                                 SessionAvailability::ok, conversation});
            QueryChunk chunk;
            chunk.source = QuerySource{"claude:transcript:" + id, ProviderID::claudeCode,
                                       QuerySource::Kind::transcript, transcript};
            chunk.mode = QueryChunk::Mode::replaceAll;
            std::vector<UserQuery> prompts;
            for (int n = 0; n < 3; ++n)
                prompts.emplace_back(n,
                                     "Please fix the failing migration test " + std::to_string(n));
            chunk.queries.emplace(key, std::move(prompts));
            chunks.push_back(std::move(chunk));
        }
        DiscoveryBatch batch(std::move(sessions), std::move(chunks), IndexCursor{}, false, {});
        store.apply(batch, instance, {}, std::nullopt);
    }
}

void IndexerSweepDeletedTranscripts(benchmark::State &state) {
    char pattern[] = "/tmp/corvane-sweep-benchmark-XXXXXX";
    const std::filesystem::path folder = ::mkdtemp(pattern);
    const auto file = folder / "corvane.sqlite";
    int sessions = 20'000;
    if (const char *asked = std::getenv("CORVANE_INDEXER_SWEEP_SESSIONS"))
        sessions = std::max(1, std::atoi(asked));
    const char *kept = std::getenv("CORVANE_BENCHMARK_DATABASE");
    for (auto _ : state) {
        std::error_code ignored;
        for (const char *name : {"corvane.sqlite", "corvane.sqlite-wal", "corvane.sqlite-shm"})
            std::filesystem::remove(folder / name, ignored);
        if (kept && *kept) {
            std::filesystem::copy_file(kept, file);
        } else {
            SQLiteSessionStore filling(CorvaneDatabase::open(file),
                                       std::make_shared<SystemWallClock>());
            fillWithVanishedSessions(filling, sessions);
        }
        auto store = std::make_shared<SQLiteSessionStore>(CorvaneDatabase::open(file),
                                                          std::make_shared<SystemWallClock>());
        // A home without a single transcript: every session the store has is gone.
        const auto home = folder / "home";
        std::filesystem::create_directories(home);
        auto fileSystem = std::make_shared<SystemFileSystem>();
        auto watcher = std::make_shared<SystemFileWatcher>(0.3s);
        auto inspector = std::make_shared<SystemProcessInspector>();
        ProviderContext context({{"PATH", "/nonexistent"}}, home, std::nullopt, fileSystem, watcher,
                                nullptr, inspector, std::make_shared<SystemClock>(),
                                ProcessDomain::thisMac());
        auto projects = std::make_shared<ProjectResolver>(std::make_shared<SystemCommandRunner>(1s),
                                                          fileSystem, GitCommands{});
        Indexer indexer(store,
                        {std::make_shared<providers::ClaudeCodeProvider>(std::move(context))},
                        watcher, fileSystem, projects, inspector);
        const double before = residentMegabytes("VmRSS:");
        resetResidentHighWater();

        const auto start = std::chrono::steady_clock::now();
        indexer.start();
        indexer.settle();
        state.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());

        const double peak = residentMegabytes("VmHWM:");
        const auto count = [&](std::string_view condition) {
            return store->database().writer.read([&](SQLiteConnection &db) {
                return db
                    .fetchValue<std::int64_t>("SELECT COUNT(*) FROM sessions WHERE " +
                                              std::string(condition))
                    .value_or(0);
            });
        };
        state.counters["sessions"] = static_cast<double>(count("1"));
        state.counters["marked_deleted"] =
            static_cast<double>(count("availability = 'transcript_deleted'"));
        state.counters["RSS_before_MB"] = before;
        state.counters["peak_RSS_MB"] = peak;
        state.counters["peak_above_before_MB"] = peak - before;
    }
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}
BENCHMARK(IndexerSweepDeletedTranscripts)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();

} // namespace
