// Not a timing: the search's answers on a filled index, written out whole so that two builds can
// be compared on the same database (a change made for speed must give the same rows, in the same
// order, with the same texts). Runs only with CORVANE_BENCHMARK_DATABASE naming an index file
// (the store's or one of the switcher's) and CORVANE_BENCHMARK_RESULTS naming the file to write:
//
//   CORVANE_BENCHMARK_DATABASE=index.sqlite CORVANE_BENCHMARK_RESULTS=a.txt
//   CorvaneBenchmarks --benchmark_filter=SearchResultsDump
//
// For each text of the benchmarks (the store's searches, every prefix the switcher's benchmarks
// type, at both limits) it writes the ranked prompts the walk of the prompt index gives and every
// hit of the search, ranks to the last digit.

#include "CorvaneCore/Database/CorvaneDatabase.h"
#include "CorvaneCore/Store/SQLiteSessionStore.h"
#include "CorvaneCore/Store/SearchQuery.h"

#include "Support/ManualClock.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <fmt/format.h>

using namespace corvane;
using namespace corvane::core;

namespace {

std::vector<std::string> searchedTexts() {
    std::vector<std::string> texts{"fix", "database migration"};
    for (const char *word : {"database", "refresh", "migration", "timeout", "ident123"}) {
        const std::string whole(word);
        for (std::size_t length = 1; length <= whole.size(); ++length)
            texts.push_back(whole.substr(0, length));
    }
    return texts;
}

void writeWalk(std::ofstream &out, SQLiteSessionStore &store, const std::string &text, int limit) {
    const auto query = SearchQuery::make(text, Date());
    if (!query.shortTerms().empty() || query.trigramPhrases().empty())
        return;
    store.database().writer.read([&](SQLiteConnection &db) {
        for (const auto &match : query.walkPrompts(db, 4 * static_cast<std::int64_t>(limit)))
            out << fmt::format("  walk {} {:.17g}\n", match.rowID, match.score);
    });
}

void writeHits(std::ofstream &out, SQLiteSessionStore &store, const std::string &text, int limit) {
    for (const auto &hit : store.search(text, limit)) {
        out << fmt::format("  hit {} {} {:.17g} [{}]", hit.summary.key().rawValue(),
                           static_cast<int>(hit.match), hit.rank, hit.snippet.value_or("-"));
        for (const auto &range : hit.highlights)
            out << fmt::format(" {}-{}", range.lower, range.upper);
        out << "\n";
    }
}

} // namespace

static void SearchResultsDump(benchmark::State &state) {
    const char *database = std::getenv("CORVANE_BENCHMARK_DATABASE");
    const char *results = std::getenv("CORVANE_BENCHMARK_RESULTS");
    if (!database || !*database || !results || !*results || !std::filesystem::exists(database)) {
        state.SkipWithError("needs CORVANE_BENCHMARK_DATABASE (a filled index) and "
                            "CORVANE_BENCHMARK_RESULTS");
        return;
    }
    // The benchmarks' own instant, so that recency counts the same in every run.
    auto clock = std::make_shared<ManualClock>(date::fromSecondsSince1970(1'788'000'000));
    SQLiteSessionStore store(CorvaneDatabase::open(database), clock);
    std::ofstream out(results);
    for (auto _ : state) {
        for (const auto &text : searchedTexts()) {
            for (int limit : {25, 50}) {
                out << fmt::format("search \"{}\" {}\n", text, limit);
                writeWalk(out, store, text, limit);
                writeHits(out, store, text, limit);
            }
        }
    }
}
BENCHMARK(SearchResultsDump)->Iterations(1)->Unit(benchmark::kSecond);
