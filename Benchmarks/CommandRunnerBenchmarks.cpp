#include "CorvaneCore/System/SystemCommandRunner.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

using namespace corvane;
using namespace corvane::core;
using namespace std::chrono_literals;

namespace {

constexpr std::int64_t hundredMegabytes = 100 * 1024 * 1024;

Command printing(std::int64_t bytes, std::int64_t limit) {
    Command command;
    command.executable = "/usr/bin/head";
    command.arguments = {"-c", std::to_string(bytes), "/dev/zero"};
    command.timeout = 120s;
    command.outputLimit = limit;
    return command;
}

void runAndCount(benchmark::State &state, const Command &command) {
    SystemCommandRunner runner(500ms);
    std::int64_t read = 0;
    for (auto _ : state) {
        auto result = runner.run(command);
        benchmark::DoNotOptimize(result.standardOutput.data());
        read += hundredMegabytes;
    }
    state.SetBytesProcessed(read);
}

} // namespace

// A command that prints 100 MB, all of it kept: reading plus growing the captured bytes.
static void runnerKeepsHundredMegabytes(benchmark::State &state) {
    runAndCount(state, printing(hundredMegabytes, hundredMegabytes));
}
BENCHMARK(runnerKeepsHundredMegabytes)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same output against the default 16 MiB cap: the rest is read and dropped.
static void runnerDrainsHundredMegabytesPastTheCap(benchmark::State &state) {
    runAndCount(state, printing(hundredMegabytes, Command::defaultOutputLimit));
}
BENCHMARK(runnerDrainsHundredMegabytesPastTheCap)->Unit(benchmark::kMillisecond)->UseRealTime();
