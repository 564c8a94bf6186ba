// Open File over a large project (the walk and the git listing on this computer and on another
// that list it, and the ranking of every keystroke), and the safe save of a large file.

#include "BenchmarkGit.h"
#include "CorvaneCore/Files/FileMatch.h"
#include "CorvaneCore/Files/FileSaver.h"
#include "CorvaneCore/Files/ProjectFileLister.h"
#include "CorvaneCore/Remote/Files/RemoteFileScripts.h"
#include "CorvaneCore/System/SystemCommandRunner.h"
#include "LocalMachine.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <string>

using namespace corvane;
using namespace corvane::core;
using corvane::benchmarks::git;
using corvane::benchmarks::gitEnvironment;
using namespace std::chrono_literals;

namespace {

// Owns a folder on disk for as long as the object lives. The path is set only when the folder
// could be made, so an empty path means there is nothing to remove.
class TemporaryFolder {
public:
    TemporaryFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "corvane-bench-XXXXXX");
        // mkdtemp replaces the X's in the buffer it is given, so the pattern is a mutable string
        // and holds the real name only after the call.
        if (::mkdtemp(pattern.data()))
            path = pattern;
    }
    ~TemporaryFolder() {
        // The overload with an error code keeps a failed removal from throwing out of the
        // destructor.
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }

    std::filesystem::path path;
};

// Sizes the tree, the repository and the candidate lists, and the benchmarks check their listings
// against it.
constexpr int fileCount = 200000;

// 200,000 files in 2,000 folders three levels deep, named like source trees.
std::vector<std::string> projectPaths() {
    static const char *const areas[] = {"src", "lib", "tests", "docs", "tools"};
    static const char *const kinds[] = {"model", "view", "store", "net", "parser", "util"};
    static const char *const extensions[] = {".cpp", ".h", ".md", ".json", ".py"};
    std::vector<std::string> paths;
    paths.reserve(fileCount);
    for (int i = 0; i < fileCount; ++i) {
        // A hundred consecutive numbers share a folder, which gives 200,000 / 100 = 2,000 folders.
        int folder = i / 100;
        // For i = 12345 the folder is 123, so the path is "docs/model_4/part123/netFile12345.cpp":
        // 123 % 5 picks "docs", 24 % 6 "model", 123 / 30 the 4, 12345 % 6 "net" and 12345 % 5
        // ".cpp". The number in the file name keeps every path distinct.
        paths.push_back(std::string(areas[folder % 5]) + "/" + kinds[(folder / 5) % 6] + "_" +
                        std::to_string(folder / 30) + "/part" + std::to_string(folder) + "/" +
                        kinds[i % 6] + "File" + std::to_string(i) + extensions[i % 5]);
    }
    return paths;
}

// Made on the first call and shared by later ones; the static removes the folder when the program
// exits.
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
    // Fetched before the loop, so that writing 200,000 files is not timed.
    const auto &tree = projectTree();
    for (auto _ : state) {
        auto listing = ProjectFileLister::walk(tree.path, false, fileCount + 1);
        benchmark::DoNotOptimize(listing);
        // An exact comparison, so a path too many fails as well as a missing one.
        if (listing.paths.size() != static_cast<std::size_t>(fileCount))
            state.SkipWithError("the walk missed files");
    }
}
BENCHMARK(BM_OpenFileWalkOf200kFiles)->Unit(benchmark::kMillisecond);

constexpr int goneCount = 2000;

// The 200,000 paths committed, then the first 1,000 deleted from the work tree and the next
// 1,000 renamed there, as the file panel does: 199,000 tracked files on disk and 1,000 untracked
// ones. Made once and kept in the temporary folder for later runs.
std::filesystem::path largeRepository() {
    // A fixed name, unlike the random one of TemporaryFolder, lets a later run find the repository
    // again.
    const auto root = std::filesystem::temp_directory_path() / "corvane-bench-openfile-git-200k";
    // Kept inside .git, where neither "git add -A" nor a listing of the work tree picks it up.
    const auto ready = root / ".git/corvane-bench-ready";
    if (std::filesystem::exists(ready))
        return root;
    // Without the marker an earlier run may have stopped halfway, so whatever it left is dropped
    // and everything is made anew.
    std::filesystem::remove_all(root);
    std::filesystem::create_directories(std::filesystem::path(gitEnvironment().at("HOME")));
    const auto paths = projectPaths();
    for (const std::string &path : paths) {
        std::filesystem::path file = root / path;
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file) << "x";
    }
    git(root, {"init", "-q", "-b", "main"});
    git(root, {"add", "-A"});
    git(root, {"commit", "-q", "-m", "files"});
    // This has to follow the commit: the index still names all 2,000 paths, so the first half
    // become tracked files missing from disk, and the renamed half leave a missing path and an
    // untracked file each.
    for (int index = 0; index < goneCount; ++index) {
        const std::filesystem::path file = root / paths[static_cast<std::size_t>(index)];
        if (index < goneCount / 2)
            std::filesystem::remove(file);
        else
            std::filesystem::rename(file, file.string() + ".renamed");
    }
    // Written last, so that the marker exists only once every step before it has finished.
    std::ofstream(ready) << "ready\n";
    return root;
}

// 200,000 - 2,000 / 2 = 199,000 files on disk: 198,000 still under their committed names and 1,000
// renamed.
constexpr std::size_t listedCount = fileCount - goneCount / 2;

void BM_OpenFileGitListingOf200kFiles(benchmark::State &state) {
    const auto root = largeRepository();
    const ProjectFileLister lister(std::make_shared<SystemCommandRunner>(100ms),
                                   GitCommands::local("/usr/bin/git", gitEnvironment(), {}),
                                   "/nonexistent-home");
    for (auto _ : state) {
        auto listing = lister.files(root, false);
        benchmark::DoNotOptimize(listing);
        // Only a lower bound; the "listed" counter shows how many paths really came back.
        if (listing.paths.size() < listedCount)
            state.SkipWithError("git missed files");
        state.counters["listed"] = static_cast<double>(listing.paths.size());
    }
}
// Git works in a process of its own, whose time this thread's CPU clock would miss, so wall time
// is used.
BENCHMARK(BM_OpenFileGitListingOf200kFiles)->Unit(benchmark::kMillisecond)->UseRealTime();

// The listing script of another computer, run with the local shell, and the reading of its
// gzipped answer.
void BM_OpenFileMachineGitListingOf200kFiles(benchmark::State &state) {
    const auto root = largeRepository();
    // Filled in by hand to describe this computer, since no connection is made that could report
    // it.
    RemoteFileDialect dialect;
    dialect.system = {RemoteConnectReport::System::Kind::linux, {}};
    dialect.flavour = RemoteFileDialect::Flavour::gnu;
    dialect.headTakesNUL = true;
    dialect.git = "/usr/bin/git";
    dialect.home = "/nonexistent-home";
    for (auto _ : state) {
        // The request holds both the script and the reader of its answer, so building, running and
        // reading are all timed.
        const auto request = RemoteFileScripts::listProject(root.string(), false, dialect);
        RemoteRunResult result;
        result.output = RemoteScript::output(benchmarks::runLocally(request.script.text()),
                                             request.script.startMark)
                            .value_or(Bytes{});
        auto listing = request.answer(result);
        benchmark::DoNotOptimize(listing);
        if (listing.paths.size() < listedCount)
            state.SkipWithError("the script missed files");
        state.counters["listed"] = static_cast<double>(listing.paths.size());
        state.counters["answerBytes"] = static_cast<double>(result.output.size());
    }
}
BENCHMARK(BM_OpenFileMachineGitListingOf200kFiles)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_OpenFilePrepareCandidates200k(benchmark::State &state) {
    auto paths = projectPaths();
    for (auto _ : state) {
        // Made anew in each round, so freeing the candidates is timed along with making them.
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
    // Prepared once outside the loop, which leaves only the ranking in the figure.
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
// Both ends of the range count and index the queries array, so a query added there needs a higher
// end here.
BENCHMARK(BM_OpenFileRank200k)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

void BM_SafeSave100MB(benchmark::State &state) {
    TemporaryFolder folder;
    std::filesystem::path target = folder.path / "large.bin";
    Bytes previous(100 * 1024 * 1024, 'a');
    Bytes next(previous.size(), 'b');
    {
        // The unnamed stream closes at the end of the statement, so the whole file is written
        // before the first save.
        std::ofstream(target, std::ios::binary)
            .write(reinterpret_cast<const char *>(previous.data()),
                   static_cast<std::streamsize>(previous.size()));
    }
    for (auto _ : state) {
        auto outcome = FileSaver::save(next, target, SaveExpectation::contents(previous), false);
        if (outcome != SaveOutcome::saved({}))
            state.SkipWithError("the save did not land");
        // Keeps `previous` equal to what is on disk. After the first save the file holds 'b', and
        // the next round must expect 'b' and write 'a'; without the swap it would still expect
        // 'a'.
        std::swap(previous, next);
    }
    // Both buffers have the same size, so the swaps do not affect this figure.
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(next.size()));
}
BENCHMARK(BM_SafeSave100MB)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
