// How long the file watcher takes from a write to the delivery of its batch, how long a watch
// takes to set up over a large tree, and what files coming and going beside watched trees cost.

#include "CorvaneCore/System/SystemFileWatcher.h"
#include "model/Json.h"

#include <benchmark/benchmark.h>

#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <fstream>
#include <mutex>
#include <optional>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace corvane;
using namespace corvane::core;
using namespace std::chrono_literals;

namespace {

constexpr auto latency = 0.3s;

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

// Waits for a batch that holds the path; false when none came within five seconds.
bool awaitChange(Stream<FileWatchEvent> &events, const std::filesystem::path &path) {
    std::stop_source timeout;
    std::jthread timer([&](std::stop_token cancelled) {
        std::mutex lock;
        std::condition_variable_any wake;
        std::unique_lock guard(lock);
        wake.wait_for(guard, cancelled, 5s, [] { return false; });
        timeout.request_stop();
    });
    while (auto event = events.next(timeout.get_token())) {
        auto *batch = std::get_if<FileWatchEvent::Changes>(&event->value);
        if (!batch)
            return false;
        for (const auto &change : batch->changes) {
            if (change.path == path)
                return true;
        }
    }
    return false;
}

// A write after a quiet spell: delivered at once, so this is the watcher's own delay.
void BM_WriteToBatchAfterQuiet(benchmark::State &state) {
    TemporaryFolder folder;
    SystemFileWatcher watcher(latency);
    auto events = watcher.events({folder.path}, {});
    auto file = folder.path / "transcript.jsonl";
    for (auto _ : state) {
        std::this_thread::sleep_for(latency + 50ms);
        auto start = std::chrono::steady_clock::now();
        std::ofstream(file, std::ios::app) << "{}\n";
        if (!awaitChange(events, file)) {
            state.SkipWithError("no batch within five seconds");
            return;
        }
        state.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
}
BENCHMARK(BM_WriteToBatchAfterQuiet)
    ->UseManualTime()
    ->Iterations(20)
    ->Unit(benchmark::kMillisecond);

// Writes one after another: each waits for the gathering that follows a delivery.
void BM_WriteToBatchInASteadyStream(benchmark::State &state) {
    TemporaryFolder folder;
    SystemFileWatcher watcher(latency);
    auto events = watcher.events({folder.path}, {});
    auto file = folder.path / "transcript.jsonl";
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        std::ofstream(file, std::ios::app) << "{}\n";
        if (!awaitChange(events, file)) {
            state.SkipWithError("no batch within five seconds");
            return;
        }
        state.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
}
BENCHMARK(BM_WriteToBatchInASteadyStream)
    ->UseManualTime()
    ->Iterations(10)
    ->Unit(benchmark::kMillisecond);

// Setting up and stopping a watch over a tree of range(0) folders.
void BM_WatchATree(benchmark::State &state) {
    TemporaryFolder folder;
    const auto count = state.range(0);
    for (std::int64_t index = 0; index < count; ++index)
        std::filesystem::create_directories(folder.path / std::to_string(index % 50) /
                                            std::to_string(index));
    SystemFileWatcher watcher(latency);
    for (auto _ : state) {
        auto events = watcher.events({folder.path}, {});
        benchmark::DoNotOptimize(events);
    }
    state.counters["folders"] = static_cast<double>(count);
}
BENCHMARK(BM_WatchATree)->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond);

// Another program that makes and removes files in a folder at a steady pace until it is dropped:
// each step makes one file and removes the one made the step before.
class Churn {
public:
    Churn(const std::filesystem::path &folder, std::int64_t perSecond) {
        // Named before the fork: the child makes only system calls.
        for (int index = 0; index < 64; ++index)
            names_.push_back((folder / ("churn-" + std::to_string(index))).string());
        pid_ = ::fork();
        if (pid_ == 0)
            run(1'000'000'000L / perSecond);
    }
    Churn(const Churn &) = delete;
    Churn &operator=(const Churn &) = delete;
    ~Churn() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }

    bool started() const { return pid_ > 0; }

private:
    [[noreturn]] void run(long stepNanoseconds) {
        timespec next;
        ::clock_gettime(CLOCK_MONOTONIC, &next);
        for (std::size_t step = 0;; ++step) {
            int fd =
                ::open(names_[step % names_.size()].c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
            if (fd >= 0)
                ::close(fd);
            ::unlink(names_[(step + names_.size() - 1) % names_.size()].c_str());
            next.tv_nsec += stepNanoseconds;
            next.tv_sec += next.tv_nsec / 1'000'000'000L;
            next.tv_nsec %= 1'000'000'000L;
            ::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr);
        }
    }

    std::vector<std::string> names_;
    pid_t pid_ = -1;
};

std::chrono::duration<double> processCpuTime() {
    timespec now;
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

// This process's share of a core (cpu_percent) while five watches each watch a project whose
// folder sits beside files that another program makes and removes, range(0) of each a second,
// beside the same with none (range(0) 0). With range(1) 1, each watch also watches a root below
// the churned folder that does not exist yet, as an agent's folder in a home it never ran in.
// Each iteration is five seconds of idling.
void BM_IdleBesideChurn(benchmark::State &state) {
    TemporaryFolder folder;
    SystemFileWatcher watcher(latency);
    std::vector<Stream<FileWatchEvent>> watches;
    const bool missingRoot = state.range(1) != 0;
    for (int index = 0; index < 5; ++index) {
        auto root = folder.path / ("project-" + std::to_string(index));
        std::filesystem::create_directories(root / "src");
        std::ofstream(root / "src" / "main.cpp") << "int main() {}\n";
        std::vector<std::filesystem::path> roots{root};
        if (missingRoot)
            roots.push_back(folder.path / ".agent" / "sessions");
        watches.push_back(watcher.events(roots, {}));
    }
    std::optional<Churn> churn;
    if (state.range(0) > 0) {
        churn.emplace(folder.path, state.range(0));
        if (!churn->started()) {
            state.SkipWithError("fork failed");
            return;
        }
    }
    // Let the watches settle before the first look.
    std::this_thread::sleep_for(latency * 2);

    std::chrono::duration<double> cpu{}, wall{};
    for (auto _ : state) {
        auto wallStart = std::chrono::steady_clock::now();
        auto cpuStart = processCpuTime();
        std::this_thread::sleep_for(5s);
        auto spent = processCpuTime() - cpuStart;
        auto passed = std::chrono::steady_clock::now() - wallStart;
        cpu += spent;
        wall += passed;
        state.SetIterationTime(std::chrono::duration<double>(passed).count());
    }
    state.counters["cpu_percent"] = 100 * cpu.count() / wall.count();
    state.counters["files_per_second"] = static_cast<double>(state.range(0));
    state.counters["missing_root"] = missingRoot ? 1 : 0;
}
BENCHMARK(BM_IdleBesideChurn)
    ->ArgNames({"files_per_second", "missing_root"})
    ->Args({0, 0})
    ->Args({200, 0})
    ->Args({0, 1})
    ->Args({200, 1})
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kSecond);

} // namespace
