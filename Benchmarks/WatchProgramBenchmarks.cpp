#include "CorvaneCore/Remote/Watch/RemoteWatch.h"
#include "CorvaneCore/Remote/Watch/WatchChannelScript.h"

#include "LocalMachine.h"
#include "model/Json.h"
#include "model/StringWarnings.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

namespace {

using namespace corvane;
using namespace corvane::core;

const std::string watchMark = "CORVANE_WATCH_0123456789abcdef0123456789abcdef";

// A machine with 1,000 transcripts, one of them named by a live register; each iteration
// appends one line to it and reads the watch channel until the tick that reports it. The local
// shell and awk stand in for the machine; counts what the channel carried for that tick.
CORVANE_STRING_WARNINGS_OFF
void BM_WatchTickAfterOneAppendedLineAmongAThousand(benchmark::State &state) {
    char pattern[] = "/tmp/corvane-watch-bench-XXXXXX";
    const std::filesystem::path root = ::mkdtemp(pattern);
    const auto claude = root / "home" / ".claude";
    const std::string line =
        "{\"type\":\"assistant\",\"message\":{\"content\":\"" + std::string(400, 'x') + "\"}}\n";
    for (int index = 0; index < 1000; ++index) {
        const auto file = claude / "projects" / ("p" + std::to_string(index / 50)) /
                          ("s" + std::to_string(index) + ".jsonl");
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << line << line << line;
    }
    std::filesystem::create_directories(claude / "sessions");
    std::ofstream(claude / "sessions" / "4242.json") << "{\"sessionId\":\"s500\"}\n";
    const auto active = claude / "projects" / "p10" / "s500.jsonl";

    WatchChannelScript::Parameters parameters;
    parameters.patterns = {
        {claude.string(), "projects", 2, "*.jsonl"},
        {claude.string(), "sessions", 1, "*.json", RemoteWatchPattern::Kind::small}};
    parameters.transcripts = (claude / "projects").string();
    parameters.interval = 0.05;
    parameters.fullListingEvery = 1000000;
    const WatchChannelScript script(parameters, false, watchMark, WatchProgramTexts::standard());
    std::optional<benchmarks::SpawnedScript> program;
    program.emplace(script.script.text(), root / "watch.sh");

    RemoteWatchRecordParser parser(watchMark);
    std::size_t bytesRead = 0;
    // Reads until a tick whose changes name the path (any tick when none is given).
    auto readUntilChanged = [&](const std::string &changed) {
        while (true) {
            const auto chunk = program->read(std::chrono::milliseconds(1000));
            if (!chunk) {
                return false;
            }
            bytesRead += chunk->size();
            for (const auto &tick : parser.feed(*chunk)) {
                if (changed.empty() ||
                    std::any_of(tick.changes.begin(), tick.changes.end(),
                                [&](const auto &change) { return change.key == changed; })) {
                    return true;
                }
            }
        }
    };
    readUntilChanged("");
    const std::size_t firstTickBytes = bytesRead;
    std::size_t appends = 0;
    bytesRead = 0;
    for (auto _ : state) {
        std::ofstream(active, std::ios::binary | std::ios::app) << line;
        if (!readUntilChanged(active.string())) {
            state.SkipWithError("the watch program stopped");
            break;
        }
        ++appends;
    }
    // Quiet ticks between appends included: what following the machine costs per append.
    state.counters["bytesPerAppend"] =
        appends == 0 ? 0.0 : static_cast<double>(bytesRead) / static_cast<double>(appends);
    state.counters["bytesOfTheFirstFullTick"] = static_cast<double>(firstTickBytes);
    program.reset();
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
}
CORVANE_STRING_WARNINGS_ON
BENCHMARK(BM_WatchTickAfterOneAppendedLineAmongAThousand)->Unit(benchmark::kMillisecond);

} // namespace
