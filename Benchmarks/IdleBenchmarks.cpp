// The idle application's own work. The built program runs as a person would leave it: a home
// with a few conversations of each agent (stand-ins for the agents' programs answer the probes,
// and the phone console they start waits in the application's tmux), nothing changing, drawn
// offscreen. Once it has settled (its first index pass told, and a minute more for what start-up
// leaves: the console's start, the first usage checks), each iteration is a minute of idling, and
// we read the share of a core the program and what it ran used (cpu_percent), and how many
// threads and processes it made in that minute (threads_per_minute, processes_per_minute,
// counted by the kernel's task tracepoint; -1 where it cannot be read: not root, no tracefs).
// BM_IdleApplication/0 is quiet; /1 has no Codex folder in the home, as on a computer where Codex
// never ran.
//
// CORVANE_BENCHMARK_PROGRAM names another build's program instead (the tree before a change),
// as in: CORVANE_BENCHMARK_PROGRAM=../before/build-release/Corvane/corvane
// build-release/Benchmarks/CorvaneUIBenchmarks --benchmark_filter=BM_IdleApplication

#include <benchmark/benchmark.h>

#include <linux/perf_event.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

std::filesystem::path program() {
    if (const char *chosen = std::getenv("CORVANE_BENCHMARK_PROGRAM"); chosen && *chosen)
        return chosen;
    return CORVANE_PROGRAM;
}

void writeFile(const std::filesystem::path &file, const std::string &text, bool runnable = false) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file) << text;
    if (runnable)
        std::filesystem::permissions(file, std::filesystem::perms::owner_all);
}

// Stand-ins for the agents' programs: they answer the probes and otherwise wait like a session.
void writeAgents(const std::filesystem::path &bin) {
    writeFile(bin / "claude",
              "#!/bin/sh\n"
              "case \"$1\" in\n"
              "  --version) echo '2.1.358 (Claude Code)'; exit 0 ;;\n"
              "  --help) printf '%s\\n' 'Usage: claude [options]' '  --resume' '  --session-id'"
              " '  --settings' '  --remote-control  Remote Control'; exit 0 ;;\n"
              "  -p) exit 1 ;;\n"
              "esac\n"
              "exec sleep 86400\n",
              true);
    writeFile(bin / "codex",
              "#!/bin/sh\n"
              "case \"$1\" in\n"
              "  --version) echo 'codex-cli 0.177.4'; exit 0 ;;\n"
              "  --help) printf '%s\\n' 'Usage: codex [OPTIONS]' '  resume' '  -c'; exit 0 ;;\n"
              "esac\n"
              "exec sleep 86400\n",
              true);
}

// A few conversations of each agent, in their own formats, under `home`.
void writeConversations(const std::filesystem::path &home, bool withCodex) {
    for (int each = 0; each < 4; ++each) {
        const std::string folder = (home / "work" / ("app" + std::to_string(each))).string();
        std::filesystem::create_directories(folder);
        std::string projects = folder;
        for (char &c : projects)
            if (c == '/' || c == '.')
                c = '-';
        const std::string id = "0000000" + std::to_string(each) + "-1111-4111-8111-111111111111";
        std::ostringstream lines;
        for (int exchange = 0; exchange < 20; ++exchange)
            lines << R"({"type":"user","message":{"role":"user","content":"look at part )"
                  << exchange << R"("},"timestamp":"2026-12-01T10:)" << 10 + exchange
                  << R"(:00.000Z","cwd":")" << folder << R"(","sessionId":")" << id
                  << R"(","entrypoint":"cli"})"
                  << "\n"
                  << R"({"type":"assistant","message":{"role":"assistant","content":[{"type":)"
                  << R"("text","text":"done"}]},"timestamp":"2026-12-01T10:)" << 10 + exchange
                  << R"(:05.000Z","sessionId":")" << id << R"("})"
                  << "\n";
        writeFile(home / ".claude" / "projects" / projects / (id + ".jsonl"), lines.str());
        if (withCodex) {
            const std::string thread = "0199a000-0000-7000-8000-00000000000" + std::to_string(each);
            writeFile(
                home / ".codex" / "sessions" / "2026" / "12" / "01" /
                    ("rollout-2026-12-01T10-00-0" + std::to_string(each) + "-" + thread + ".jsonl"),
                R"({"timestamp":"2026-12-01T10:00:00Z","type":"session_meta","payload":{"id":")" +
                    thread + R"(","cwd":")" + folder + R"(","source":"cli"}})" + "\n" +
                    R"({"timestamp":"2026-12-01T10:00:01Z","type":"event_msg","payload":)" +
                    R"({"type":"user_message","message":"look at it"}})" + "\n");
        }
    }
}

// Counts the tasks a process and everything it starts make from now on, threads alone or all:
// the kernel's task_newtask tracepoint, inherited by the tasks it makes. Absent when it cannot be
// opened.
std::optional<int> taskCounter(pid_t pid, bool threadsOnly) {
    std::ifstream idFile("/sys/kernel/tracing/events/task/task_newtask/id");
    long long id = -1;
    if (!(idFile >> id))
        return std::nullopt;
    perf_event_attr attributes{};
    attributes.size = sizeof attributes;
    attributes.type = PERF_TYPE_TRACEPOINT;
    attributes.config = static_cast<unsigned long long>(id);
    attributes.inherit = 1;
    attributes.sample_period = 1;
    const int fd = static_cast<int>(
        ::syscall(SYS_perf_event_open, &attributes, pid, -1, -1, PERF_FLAG_FD_CLOEXEC));
    if (fd < 0)
        return std::nullopt;
    // CLONE_THREAD.
    if (threadsOnly && ::ioctl(fd, PERF_EVENT_IOC_SET_FILTER, "clone_flags & 65536") != 0) {
        ::close(fd);
        return std::nullopt;
    }
    return fd;
}

long long counted(const std::optional<int> &counter) {
    long long value = 0;
    if (!counter || ::read(*counter, &value, sizeof value) != sizeof value)
        return -1;
    return value;
}

// The clock ticks the process and the children it waited for have used.
long long cpuTicks(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const auto close = text.rfind(')');
    if (close == std::string::npos)
        return 0;
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    long long ticks = 0;
    // After the name: state is the 3rd field; utime, stime, cutime, cstime the 14th to 17th.
    for (int number = 3; number <= 17 && fields >> field; ++number)
        if (number >= 14)
            ticks += std::stoll(field);
    return ticks;
}

struct Idle {
    std::filesystem::path root;
    pid_t pid = -1;
    std::optional<int> threads, tasks;

    explicit Idle(bool withCodex) {
        char pattern[] = "/tmp/corvane-idle-XXXXXX";
        root = ::mkdtemp(pattern);
        const auto home = root / "home";
        writeAgents(root / "bin");
        writeConversations(home, withCodex);
        writeFile(home / ".profile", "export PATH='" + (root / "bin").string() + "':$PATH\n");
        std::filesystem::create_directories(root / "data");
        std::filesystem::create_directories(root / "config");
        std::filesystem::create_directories(root / "runtime");
        std::filesystem::permissions(root / "runtime", std::filesystem::perms::owner_all);
        start();
    }

    void start() {
        int go[2];
        if (::pipe(go) != 0)
            return;
        const std::string log = (root / "log.txt").string();
        pid = ::fork();
        if (pid == 0) {
            char ready;
            ::close(go[1]);
            (void)::read(go[0], &ready, 1);
            const int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            ::dup2(out, 1);
            ::dup2(out, 2);
            ::setenv("HOME", (root / "home").c_str(), 1);
            ::setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
            ::setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
            ::setenv("XDG_RUNTIME_DIR", (root / "runtime").c_str(), 1);
            ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
            ::setenv("SHELL", "/bin/sh", 1);
            for (const char *away : {"TMUX", "DISPLAY", "WAYLAND_DISPLAY",
                                     "DBUS_SESSION_BUS_ADDRESS", "SSH_AUTH_SOCK"})
                ::unsetenv(away);
            const std::string path = program().string();
            ::execl(path.c_str(), path.c_str(), static_cast<char *>(nullptr));
            ::_exit(127);
        }
        ::close(go[0]);
        threads = taskCounter(pid, true);
        tasks = taskCounter(pid, false);
        (void)::write(go[1], "g", 1);
        ::close(go[1]);
    }

    // Waits for the log line that tells the first index pass settled, then for what start-up
    // leaves behind. Says what went wrong, or nothing.
    std::optional<std::string> settle() {
        const auto deadline = std::chrono::steady_clock::now() + 120s;
        while (std::chrono::steady_clock::now() < deadline) {
            if (std::optional<std::string> ended = hasEnded())
                return ended;
            std::ifstream log(root / "log.txt");
            std::string text((std::istreambuf_iterator<char>(log)),
                             std::istreambuf_iterator<char>());
            if (text.find("first index pass settled") != std::string::npos) {
                std::this_thread::sleep_for(60s);
                return hasEnded();
            }
            std::this_thread::sleep_for(200ms);
        }
        return "the program did not settle within two minutes";
    }

    // How the program ended, when it has.
    std::optional<std::string> hasEnded() {
        int status = 0;
        if (::waitpid(pid, &status, WNOHANG) != pid)
            return std::nullopt;
        pid = -1;
        if (WIFSIGNALED(status))
            return "the program ended by signal " + std::to_string(WTERMSIG(status));
        return "the program ended with " + std::to_string(WEXITSTATUS(status));
    }

    ~Idle() {
        if (pid > 0) {
            ::kill(pid, SIGTERM);
            for (int wait = 0; wait < 100 && ::waitpid(pid, nullptr, WNOHANG) == 0; ++wait)
                std::this_thread::sleep_for(100ms);
            if (::waitpid(pid, nullptr, WNOHANG) == 0) {
                ::kill(pid, SIGKILL);
                ::waitpid(pid, nullptr, 0);
            }
        }
        for (const auto &counter : {threads, tasks})
            if (counter)
                ::close(*counter);
        // The sessions it held (the console) stay in its tmux after a quit.
        const auto socket = root / "data" / "Corvane" / "tmux.sock";
        if (std::filesystem::exists(socket))
            std::system(("tmux -S '" + socket.string() + "' kill-server 2>/dev/null").c_str());
        std::error_code error;
        std::filesystem::remove_all(root, error);
    }
};

void BM_IdleApplication(benchmark::State &state) {
    Idle idle(state.range(0) == 0);
    if (idle.pid <= 0) {
        state.SkipWithError("the program did not start");
        return;
    }
    if (const std::optional<std::string> failed = idle.settle()) {
        state.SkipWithError(failed->c_str());
        return;
    }
    double cpu = 0, seconds = 0;
    long long threads = 0, tasks = 0;
    const double ticksPerSecond = static_cast<double>(::sysconf(_SC_CLK_TCK));
    for (auto _ : state) {
        if (const std::optional<std::string> ended = idle.hasEnded()) {
            state.SkipWithError(ended->c_str());
            return;
        }
        const long long ticksBefore = cpuTicks(idle.pid);
        const long long threadsBefore = counted(idle.threads);
        const long long tasksBefore = counted(idle.tasks);
        const auto began = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(60s);
        if (const std::optional<std::string> ended = idle.hasEnded()) {
            state.SkipWithError(ended->c_str());
            return;
        }
        const double passed =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
        cpu += (cpuTicks(idle.pid) - ticksBefore) / ticksPerSecond;
        seconds += passed;
        threads += counted(idle.threads) - threadsBefore;
        tasks += counted(idle.tasks) - tasksBefore;
        state.SetIterationTime(passed);
    }
    const double minutes = seconds / 60;
    state.counters["cpu_percent"] = 100 * cpu / seconds;
    state.counters["threads_per_minute"] = idle.threads ? threads / minutes : -1;
    state.counters["processes_per_minute"] =
        idle.threads && idle.tasks ? (tasks - threads) / minutes : -1;
}
BENCHMARK(BM_IdleApplication)
    ->Arg(0)
    ->Arg(1)
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

} // namespace
