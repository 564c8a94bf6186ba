// Open File over a large project (the walk that lists it and the ranking of every keystroke),
// and the safe save of a large file.

#include "CorvaneCore/Files/FileMatch.h"
#include "CorvaneCore/Files/FileSaver.h"
#include "CorvaneCore/Files/ProjectFileLister.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <string>

using namespace corvane;
using namespace corvane::core;

namespace {

class TemporaryFolder {
public:
    TemporaryFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "corvane-bench-XXXXXX");
        if (::mkdtemp(pattern.data()))
            path = pattern;
    }
    ~TemporaryFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }

    std::filesystem::path path;
};

constexpr int fileCount = 200000;

// 200,000 files in 2,000 folders three levels deep, named like source trees.
std::vector<std::string> projectPaths() {
    static const char *const areas[] = {"src", "lib", "tests", "docs", "tools"};
    static const char *const kinds[] = {"model", "view", "store", "net", "parser", "util"};
    static const char *const extensions[] = {".cpp", ".h", ".md", ".json", ".py"};
    std::vector<std::string> paths;
    paths.reserve(fileCount);
    for (int i = 0; i < fileCount; ++i) {
        int folder = i / 100;
        paths.push_back(std::string(areas[folder % 5]) + "/" + kinds[(folder / 5) % 6] + "_" +
                        std::to_string(folder / 30) + "/part" + std::to_string(folder) + "/" +
                        kinds[i % 6] + "File" + std::to_string(i) + extensions[i % 5]);
    }
    return paths;
}

const TemporaryFolder &projectTree() {
    static TemporaryFolder tree = [] {
        TemporaryFolder made;
        for (const std::string &path : projectPaths()) {
            std::filesystem::path file = made.path / path;
            std::filesystem::create_directories(file.parent_path());
            std::ofstream(file) << "x";
        }
        return made;
    }();
    return tree;
}

void BM_OpenFileWalkOf200kFiles(benchmark::State &state) {
    const auto &tree = projectTree();
    for (auto _ : state) {
        auto listing = ProjectFileLister::walk(tree.path, false, fileCount + 1);
        benchmark::DoNotOptimize(listing);
        if (listing.paths.size() != static_cast<std::size_t>(fileCount))
            state.SkipWithError("the walk missed files");
    }
}
BENCHMARK(BM_OpenFileWalkOf200kFiles)->Unit(benchmark::kMillisecond);

void BM_OpenFilePrepareCandidates200k(benchmark::State &state) {
    auto paths = projectPaths();
    for (auto _ : state) {
        std::vector<FileMatch::Candidate> candidates;
        candidates.reserve(paths.size());
        for (const auto &path : paths)
            candidates.emplace_back(path);
        benchmark::DoNotOptimize(candidates);
    }
}
BENCHMARK(BM_OpenFilePrepareCandidates200k)->Unit(benchmark::kMillisecond);

// One keystroke's ranking over the whole project, for short and longer queries.
void BM_OpenFileRank200k(benchmark::State &state) {
    static const char *const queries[] = {"m", "mod", "viewfile12", "src/net/part7"};
    std::vector<FileMatch::Candidate> candidates;
    for (const auto &path : projectPaths())
        candidates.emplace_back(path);
    const char *query = queries[state.range(0)];
    for (auto _ : state) {
        auto results = FileMatch::rank(query, candidates, 200);
        benchmark::DoNotOptimize(results);
    }
    state.SetLabel(query);
}
BENCHMARK(BM_OpenFileRank200k)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

void BM_SafeSave100MB(benchmark::State &state) {
    TemporaryFolder folder;
    std::filesystem::path target = folder.path / "large.bin";
    Bytes previous(100 * 1024 * 1024, 'a');
    Bytes next(previous.size(), 'b');
    {
        std::ofstream(target, std::ios::binary)
            .write(reinterpret_cast<const char *>(previous.data()),
                   static_cast<std::streamsize>(previous.size()));
    }
    for (auto _ : state) {
        auto outcome = FileSaver::save(next, target, SaveExpectation::contents(previous), false);
        if (outcome != SaveOutcome::saved({}))
            state.SkipWithError("the save did not land");
        std::swap(previous, next);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(next.size()));
}
BENCHMARK(BM_SafeSave100MB)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
