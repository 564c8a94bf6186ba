#include "CorvaneCore/Remote/Mirror/FetchAnswer.h"
#include "CorvaneCore/Remote/Mirror/FetchScript.h"
#include "CorvaneCore/Remote/Mirror/MirrorFiles.h"
#include "CorvaneCore/Remote/RemoteQuoting.h"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>

namespace {

using namespace corvane;
using namespace corvane::core;

std::string contents(const std::filesystem::path &file) {
    std::ifstream stream(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
}

Bytes runLocally(const std::string &text) {
    FILE *pipe = ::popen(("/bin/sh -c " + RemoteQuoting::singleQuoted(text)).c_str(), "r");
    Bytes output;
    std::uint8_t buffer[65536];
    std::size_t count = 0;
    while ((count = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) {
        output.insert(output.end(), buffer, buffer + count);
    }
    ::pclose(pipe);
    return output;
}

// A machine with 1,000 transcripts whose copies are caught up; each iteration appends one line
// to one of them and fetches just that line (overlap included) with the local shell standing
// in for the machine. Counts the script's and the answer's bytes.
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
        const Bytes output = runLocally(text);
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
BENCHMARK(BM_MirrorFetchOneAppendedLineAmongAThousand)->Unit(benchmark::kMillisecond);

} // namespace
