#include "CorvaneCore/Remote/Mirror/FetchAnswer.h"
#include "CorvaneCore/Remote/Mirror/FetchScript.h"
#include "CorvaneCore/Remote/Mirror/Mirror.h"
#include "CorvaneCore/Remote/Mirror/MirrorFiles.h"
#include "LocalMachine.h"
#include "model/Json.h"
#include "model/StringWarnings.h"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <thread>

namespace {

using namespace corvane;
using namespace corvane::core;

std::string contents(const std::filesystem::path &file) {
    std::ifstream stream(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
}

// A machine with 1,000 transcripts whose copies are caught up; each iteration appends one line
// to one of them and fetches just that line (overlap included) with the local shell standing
// in for the machine. Counts the script's and the answer's bytes.
CORVANE_STRING_WARNINGS_OFF
void BM_MirrorFetchOneAppendedLineAmongAThousand(benchmark::State &state) {
    char pattern[] = "/tmp/corvane-mirror-bench-XXXXXX";
    const std::filesystem::path root = ::mkdtemp(pattern);
    std::filesystem::create_directories(root / "machine" / "run");
    std::vector<std::filesystem::path> remotes;
    const std::string line =
        "{\"type\":\"assistant\",\"message\":{\"content\":\"" + std::string(400, 'x') + "\"}}\n";
    for (int index = 0; index < 1000; ++index) {
        const auto remote = root / "machine" / ("p" + std::to_string(index / 50)) /
                            ("s" + std::to_string(index) + ".jsonl");
        std::filesystem::create_directories(remote.parent_path());
        std::ofstream(remote, std::ios::binary) << line << line << line;
        MirrorFiles::write(bytes::fromText(contents(remote)),
                           root / "copies" / std::to_string(index), 0, true);
        remotes.push_back(remote);
    }
    std::size_t scriptBytes = 0;
    std::size_t answerBytes = 0;
    for (auto _ : state) {
        const auto &remote = remotes[500];
        const auto copy = root / "copies" / "500";
        std::ofstream(remote, std::ios::binary | std::ios::app) << line;
        struct stat status {};
        ::stat(remote.c_str(), &status);
        const std::string copied = contents(copy);
        const auto request =
            RemoteFetchRequest::append(remote.string(), static_cast<std::int64_t>(copied.size()),
                                       bytes::fromText(copied.substr(copied.size() - 64)),
                                       status.st_size, status.st_ino, 1 << 20);
        const FetchScript fetch({request}, (root / "machine" / "run").string(),
                                RemoteConnectReport::StatDialect::gnu,
                                RemoteToken::make("CORVANE_FETCH_"));
        const std::string text = fetch.script.text();
        const Bytes output = benchmarks::runLocally(text);
        for (const auto &chunk : fetchedChunks(output, fetch, "bench")) {
            const auto verdict = request.judge(chunk);
            if (verdict.kind == RemoteFetchVerdict::Kind::keep) {
                MirrorFiles::write(verdict.data, copy, verdict.at, false);
            }
        }
        scriptBytes = text.size();
        answerBytes = output.size();
    }
    state.counters["scriptBytes"] = static_cast<double>(scriptBytes);
    state.counters["answerBytes"] = static_cast<double>(answerBytes);
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
}
CORVANE_STRING_WARNINGS_ON
BENCHMARK(BM_MirrorFetchOneAppendedLineAmongAThousand)->Unit(benchmark::kMillisecond);

// Whether every copy the providers read holds what the machine's file holds.
bool caughtUp(FileSystemReading &copies, const std::vector<std::filesystem::path> &files) {
    for (const auto &file : files) {
        try {
            if (copies.read(file).size() != std::filesystem::file_size(file))
                return false;
        } catch (const std::exception &) {
            return false;
        }
    }
    return true;
}

// A machine with 2,000 transcripts followed by a real mirror over its watch channel, as after a
// connect; each iteration appends one line to each of five of them and waits until the copies
// the providers read hold it. Everything between runs for real: the watch program's records
// parsed, the dirty marks, the fetch planned, its gzip stream decoded and its chunks applied.
// The local shell stands in for the machine, so the time is dominated by the 100 ms tick; the
// counters give what crossed the link per iteration.
CORVANE_STRING_WARNINGS_OFF
void BM_MirrorFollowsFiveAppendingTranscriptsAmongTwoThousand(benchmark::State &state) {
    using namespace std::chrono_literals;
    char pattern[] = "/tmp/corvane-mirror-bench-XXXXXX";
    const std::filesystem::path root = ::mkdtemp(pattern);
    const auto claude = root / "machine" / ".claude";
    std::filesystem::create_directories(root / "machine" / "run");
    const std::string line =
        "{\"type\":\"assistant\",\"message\":{\"content\":\"" + std::string(400, 'x') + "\"}}\n";
    std::vector<std::filesystem::path> transcripts;
    for (int index = 0; index < 2000; ++index) {
        const auto file = claude / "projects" / ("p" + std::to_string(index / 50)) /
                          ("s" + std::to_string(index) + ".jsonl");
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << line << line << line;
        transcripts.push_back(file);
    }
    std::filesystem::create_directories(claude / "sessions");
    std::ofstream(claude / "sessions" / "4242.json") << "{\"sessionId\":\"s500\"}\n";
    const std::vector<std::filesystem::path> active{
        transcripts[7], transcripts[500], transcripts[1001], transcripts[1500], transcripts[1999]};

    auto counts = std::make_shared<benchmarks::LinkCounts>();
    MirrorSession session;
    session.remote = std::make_shared<benchmarks::LocalMachine>(root / "work", counts);
    std::filesystem::create_directories(root / "work");
    session.report.system.kind = RemoteConnectReport::System::Kind::linux;
    session.report.userland = RemoteConnectReport::Userland::gnu;
    session.report.stat = RemoteConnectReport::StatDialect::gnu;
    session.report.runtimeFolder = (root / "machine" / "run").string();
    session.report.runtimeState.kind = RemoteConnectReport::RuntimeState::Kind::ready;
    session.roots = {{ProviderID::claudeCode,
                      claude.string(),
                      {StoragePattern("projects", 2, "*.jsonl", StoragePattern::Kind::appendOnly),
                       StoragePattern("sessions", 1, "*.json", StoragePattern::Kind::small)}}};
    MirrorTuning tuning;
    tuning.fastTick = 100ms;
    tuning.slowTick = 100ms;
    auto mirror =
        Mirror::make(MachineID::fromIdentity("bench machine"), root / "local", tuning, nullptr);
    const auto copies = mirror->fileSystem();

    const auto connected = std::chrono::steady_clock::now();
    mirror->connected(session);
    const auto firstSyncEnd = connected + 120s;
    while (!(Mirror::progressOf(mirror->state()).isFirstSyncDone &&
             caughtUp(*copies, {transcripts.front(), transcripts.back()})) &&
           std::chrono::steady_clock::now() < firstSyncEnd)
        std::this_thread::sleep_for(10ms);
    const double firstSyncSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - connected).count();
    const std::int64_t firstSyncBytes = counts->channelBytes + counts->runOutputBytes;

    const std::int64_t runsBefore = counts->runs;
    const std::int64_t scriptsBefore = counts->scriptBytes;
    const std::int64_t answersBefore = counts->runOutputBytes;
    const std::int64_t channelBefore = counts->channelBytes;
    std::int64_t rounds = 0;
    for (auto _ : state) {
        for (const auto &file : active)
            std::ofstream(file, std::ios::binary | std::ios::app) << line;
        const auto giveUp = std::chrono::steady_clock::now() + 30s;
        while (!caughtUp(*copies, active) && std::chrono::steady_clock::now() < giveUp)
            std::this_thread::sleep_for(1ms);
        if (!caughtUp(*copies, active)) {
            state.SkipWithError("the mirror did not catch up");
            break;
        }
        ++rounds;
    }
    const auto perRound = [&](std::int64_t total) {
        return rounds == 0 ? 0.0 : static_cast<double>(total) / static_cast<double>(rounds);
    };
    state.counters["firstSyncSeconds"] = firstSyncSeconds;
    state.counters["firstSyncBytes"] = static_cast<double>(firstSyncBytes);
    state.counters["channelBytesPerRound"] = perRound(counts->channelBytes - channelBefore);
    state.counters["fetchRunsPerRound"] = perRound(counts->runs - runsBefore);
    state.counters["scriptBytesPerRound"] = perRound(counts->scriptBytes - scriptsBefore);
    state.counters["answerBytesPerRound"] = perRound(counts->runOutputBytes - answersBefore);
    mirror->disconnected();
    mirror.reset();
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
}
CORVANE_STRING_WARNINGS_ON
BENCHMARK(BM_MirrorFollowsFiveAppendingTranscriptsAmongTwoThousand)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20);

} // namespace
