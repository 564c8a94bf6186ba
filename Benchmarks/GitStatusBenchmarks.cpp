// How long one change count takes over a large repository: git's status run and the reading of
// its answer, as the git service does it, and the reading alone.

#include "BenchmarkGit.h"

#include "CorvaneCore/Git/GitCommands.h"
#include "CorvaneCore/Git/GitPorcelain.h"
#include "CorvaneCore/System/SystemCommandRunner.h"

#include <benchmark/benchmark.h>

#include <fstream>
#include <stdexcept>
#include <string>

using namespace corvane;
using namespace corvane::core;
using corvane::benchmarks::git;
using corvane::benchmarks::gitEnvironment;
using namespace std::chrono_literals;

namespace {

constexpr int fileCount = 50'000;
constexpr int changeCount = 1'000;

// 50,000 committed files in 500 folders, then 1,000 of them changed (half modified, a quarter
// staged, a quarter untracked). Made once and kept in the temporary folder for later runs.
std::filesystem::path largeRepository() {
    const auto root = std::filesystem::temp_directory_path() / "corvane-bench-git-50k";
    const auto ready = root / ".git/corvane-bench-ready";
    if (std::filesystem::exists(ready))
        return root;
    std::filesystem::remove_all(root);
    std::filesystem::create_directories(std::filesystem::path(gitEnvironment().at("HOME")));
    for (int index = 0; index < fileCount; ++index) {
        auto folder = root / ("folder" + std::to_string(index / 100));
        std::filesystem::create_directories(folder);
        std::ofstream(folder / ("file" + std::to_string(index) + ".txt")) << index << '\n';
    }
    git(root, {"init", "-q", "-b", "main"});
    git(root, {"add", "-A"});
    git(root, {"commit", "-q", "-m", "files"});
    // Two changes in each of the 500 folders: the first 750 modify a committed file (the last
    // 250 of those are staged), the other 250 add an untracked one.
    auto changedFile = [](int change) {
        const int folder = change % 500;
        return "folder" + std::to_string(folder) + "/file" +
               std::to_string(folder * 100 + change / 500) + ".txt";
    };
    for (int change = 0; change < changeCount; ++change) {
        if (change < 750)
            std::ofstream(root / changedFile(change)) << "changed\n";
        else
            std::ofstream(root / ("folder" + std::to_string(change % 500)) /
                          ("untracked" + std::to_string(change) + ".txt"))
                << "new\n";
    }
    std::vector<std::string> staging{"add", "--"};
    for (int change = 500; change < 750; ++change)
        staging.push_back(changedFile(change));
    git(root, staging);
    std::ofstream(ready) << "ready\n";
    return root;
}

CommandResult statusAnswer(const std::filesystem::path &root) {
    GitCommands commands = GitCommands::local("/usr/bin/git", gitEnvironment(), {});
    Command command = *commands.command(GitCommands::statusArguments, root, 60s);
    return SystemCommandRunner(100ms).run(command);
}

void BM_GitStatusCount(benchmark::State &state) {
    const auto root = largeRepository();
    GitCommands commands = GitCommands::local("/usr/bin/git", gitEnvironment(), {});
    Command command = *commands.command(GitCommands::statusArguments, root, 60s);
    SystemCommandRunner runner(100ms);
    for (auto _ : state) {
        CommandResult result = runner.run(command);
        GitPorcelain answer = GitPorcelain::parse(result.standardOutput, result.isTruncated);
        benchmark::DoNotOptimize(answer);
        if (answer.counts.staged + answer.counts.unstaged + answer.counts.untracked != changeCount)
            state.SkipWithError("the count does not match the changes made");
    }
}
BENCHMARK(BM_GitStatusCount)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_GitStatusParse(benchmark::State &state) {
    const CommandResult result = statusAnswer(largeRepository());
    for (auto _ : state) {
        GitPorcelain answer = GitPorcelain::parse(result.standardOutput, result.isTruncated);
        benchmark::DoNotOptimize(answer);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(result.standardOutput.size()));
}
BENCHMARK(BM_GitStatusParse)->Unit(benchmark::kMicrosecond);

} // namespace
