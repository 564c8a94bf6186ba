// The hook helper runs on every agent hook and every status-line refresh, so its whole run,
// from start to exit, is measured beside /bin/true in the same run. hookHelperBesideTrue runs
// the two in turn, a hook event then /bin/true, 100 times, and reports each one's median and
// the helper's time above /bin/true's: on a busy machine the pairs see the same load.
// statusLineThroughShellBesideTrue does the same as the agents start the status line: a shell
// runs the helper with the status-line input on standard input, beside a shell running
// /bin/true with the same input.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// Runs the program with the input on standard input and its output discarded; waits for it.
// Gives the time from the fork to the end of the wait, in milliseconds.
double runOnce(const std::vector<std::string> &words, const std::string &input) {
    const auto start = std::chrono::steady_clock::now();
    int in[2];
    if (::pipe(in) != 0)
        return 0;
    const pid_t child = ::fork();
    if (child == 0) {
        ::dup2(in[0], 0);
        ::close(in[0]);
        ::close(in[1]);
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, 1);
        ::dup2(null, 2);
        std::vector<char *> argv;
        for (const auto &word : words)
            argv.push_back(const_cast<char *>(word.c_str()));
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(in[0]);
    (void)::write(in[1], input.data(), input.size());
    ::close(in[1]);
    int status = 0;
    ::waitpid(child, &status, 0);
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

const std::string statusLineInput =
    R"({"session_id":"8c4e","model":{"id":"claude","display_name":"Claude"},)"
    R"("workspace":{"current_dir":"/work/api"},"cost":{"total_cost_usd":0.42}})";

std::filesystem::path scratch() {
    static const std::filesystem::path folder = [] {
        char pattern[] = "/tmp/corvane-hook-bench-XXXXXX";
        return std::filesystem::path(::mkdtemp(pattern));
    }();
    return folder;
}

} // namespace

static void trueProgram(benchmark::State &state) {
    for (auto _ : state)
        runOnce({"/bin/true"}, "");
}
BENCHMARK(trueProgram)->Unit(benchmark::kMillisecond);

// A hook event where nothing listens: read the input, build the envelope, fail to connect.
static void hookHelperHookEvent(benchmark::State &state) {
    const std::string socket = (scratch() / "hooks.sock").string();
    for (auto _ : state)
        runOnce({CORVANE_HOOK_PROGRAM, socket, "claude"}, R"({"hook_event_name":"Stop"})");
}
BENCHMARK(hookHelperHookEvent)->Unit(benchmark::kMillisecond);

// A status-line refresh: the report written atomically, no command of the user's.
static void hookHelperStatusLine(benchmark::State &state) {
    const std::string report = (scratch() / "statusline.json").string();
    for (auto _ : state)
        runOnce({CORVANE_HOOK_PROGRAM, "statusline", report}, statusLineInput);
}
BENCHMARK(hookHelperStatusLine)->Unit(benchmark::kMillisecond);

// A status-line refresh that then becomes the user's own command through /bin/sh.
static void hookHelperStatusLineWithCommand(benchmark::State &state) {
    const std::string report = (scratch() / "statusline.json").string();
    for (auto _ : state)
        runOnce({CORVANE_HOOK_PROGRAM, "statusline", report, "cat >/dev/null"}, statusLineInput);
}
BENCHMARK(hookHelperStatusLineWithCommand)->Unit(benchmark::kMillisecond);

// A hook event and /bin/true in turn, 100 pairs after 10 to warm up: each one's median, and the
// helper's median above /bin/true's.
static void hookHelperBesideTrue(benchmark::State &state) {
    const std::string socket = (scratch() / "hooks.sock").string();
    const std::string input = R"({"hook_event_name":"Stop"})";
    std::vector<double> helper;
    std::vector<double> shell;
    for (auto _ : state) {
        helper.clear();
        shell.clear();
        for (int pair = 0; pair < 110; ++pair) {
            const double hook = runOnce({CORVANE_HOOK_PROGRAM, socket, "claude"}, input);
            const double builtin = runOnce({"/bin/true"}, "");
            if (pair >= 10) {
                helper.push_back(hook);
                shell.push_back(builtin);
            }
        }
    }
    state.counters["helper_median_ms"] = median(helper);
    state.counters["true_median_ms"] = median(shell);
    state.counters["above_true_ms"] = median(helper) - median(shell);
}
BENCHMARK(hookHelperBesideTrue)->Iterations(1)->Unit(benchmark::kMillisecond);

// A status-line refresh as the agents start it, through /bin/sh with the input on standard
// input, and /bin/true through /bin/sh in turn: 100 pairs after 10 to warm up.
static void statusLineThroughShellBesideTrue(benchmark::State &state) {
    const std::string report = (scratch() / "shell-statusline.json").string();
    const std::string helper =
        std::string("exec ") + CORVANE_HOOK_PROGRAM + " statusline '" + report + "'";
    std::vector<double> helperTimes;
    std::vector<double> trueTimes;
    for (auto _ : state) {
        helperTimes.clear();
        trueTimes.clear();
        for (int pair = 0; pair < 110; ++pair) {
            const double hook = runOnce({"/bin/sh", "-c", helper}, statusLineInput);
            const double builtin = runOnce({"/bin/sh", "-c", "exec /bin/true"}, statusLineInput);
            if (pair >= 10) {
                helperTimes.push_back(hook);
                trueTimes.push_back(builtin);
            }
        }
    }
    state.counters["helper_median_ms"] = median(helperTimes);
    state.counters["true_median_ms"] = median(trueTimes);
    state.counters["above_true_ms"] = median(helperTimes) - median(trueTimes);
}
BENCHMARK(statusLineThroughShellBesideTrue)->Iterations(1)->Unit(benchmark::kMillisecond);
