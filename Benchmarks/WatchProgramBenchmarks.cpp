#include "CorvaneCore/Remote/Watch/RemoteWatch.h"
#include "CorvaneCore/Remote/Watch/WatchChannelScript.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace {

using namespace corvane;
using namespace corvane::core;

const std::string watchMark = "CORVANE_WATCH_0123456789abcdef0123456789abcdef";

// A machine with 1,000 transcripts, one of them named by a live register; each iteration
// appends one line to it and reads the watch channel until the tick that reports it. The local
// shell and awk stand in for the machine; counts what the channel carried for that tick.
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
    const auto scriptFile = root / "watch.sh";
    std::ofstream(scriptFile, std::ios::binary) << script.script.text();

    int fds[2];
    ::pipe(fds);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);
    const std::string path = scriptFile.string();
    const char *arguments[] = {"/bin/sh", path.c_str(), nullptr};
    pid_t pid = -1;
    ::posix_spawn(&pid, "/bin/sh", &actions, &attributes, const_cast<char **>(arguments), environ);
    ::close(fds[1]);

    RemoteWatchRecordParser parser(watchMark);
    std::size_t bytesRead = 0;
    // Reads until a tick whose changes name the path (any tick when none is given).
    auto readUntilChanged = [&](const std::string &changed) {
        while (true) {
            Bytes chunk(65536);
            const ssize_t got = ::read(fds[0], chunk.data(), chunk.size());
            if (got <= 0) {
                return false;
            }
            chunk.resize(static_cast<std::size_t>(got));
            bytesRead += chunk.size();
            for (const auto &tick : parser.feed(chunk)) {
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
    ::kill(-pid, SIGTERM);
    ::close(fds[0]);
    ::waitpid(pid, nullptr, 0);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
}
BENCHMARK(BM_WatchTickAfterOneAppendedLineAmongAThousand)->Unit(benchmark::kMillisecond);

} // namespace
