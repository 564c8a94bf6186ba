// How long the file watcher takes from a write to the delivery of its batch, and how long a
// watch takes to set up over a large tree.

#include "CorvaneCore/System/SystemFileWatcher.h"
#include "model/Json.h"

#include <benchmark/benchmark.h>

#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>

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

} // namespace
