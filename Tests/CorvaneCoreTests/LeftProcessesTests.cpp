#include "CorvaneCore/System/SystemCommandRunner.h"
#include "ProcessLiveness.h"
#include "Support/Eventually.h"
#include "Support/LeftProcesses.h"
#include "Support/TemporaryFolder.h"
#include "Support/TmuxFixture.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>

namespace corvane::testing {
namespace {

using namespace std::chrono_literals;

bool includes(const std::vector<LeftProcesses::Process> &processes, pid_t pid) {
    return std::any_of(processes.begin(), processes.end(),
                       [pid](const LeftProcesses::Process &process) { return process.pid == pid; });
}

// A test leaves a tmux server whose socket it removed, a pane's program that ignores the hang-up,
// and a child of its own: all are found and ended, and a process that is none of the test's is
// left alone.
TEST(LeftProcesses, EndsWhatATestLeftWhateverBecameOfItsSocket) {
    const auto tmux = core::testing::installedTmux();
    if (tmux.empty())
        GTEST_SKIP() << "tmux is not installed (scripts/setup installs it)";
    TemporaryFolder folder;
    const auto socket = folder / "s";
    const auto created = core::testing::personsTmux(
        tmux, socket,
        {"new-session", "-d", "-c", folder.path().string(), "trap '' HUP; exec sleep 300"});
    ASSERT_EQ(created.exitCode, 0) << created.errorText();
    const pid_t server = std::stoi(
        core::testing::personsTmuxText(tmux, socket, {"display-message", "-p", "#{pid}"}));
    const pid_t pane = std::stoi(
        core::testing::personsTmuxText(tmux, socket, {"display-message", "-p", "#{pane_pid}"}));
    std::filesystem::remove(socket);
    const pid_t child = ::fork();
    if (child == 0) {
        (void)!::chdir("/");
        ::execl("/bin/sleep", "sleep", "300", static_cast<char *>(nullptr));
        ::_exit(127);
    }
    // None of the test's: the member a child left in a group of its own as it went descends
    // from no one here, and names nothing of the test's folders.
    const Zombie left(true);
    const pid_t stranger = left.member();

    const auto found = LeftProcesses::find();
    for (const pid_t pid : {server, pane, child})
        EXPECT_TRUE(includes(found, pid)) << pid;
    EXPECT_FALSE(includes(found, stranger));
    EXPECT_FALSE(includes(found, ::getpid()));
    EXPECT_FALSE(includes(found, ::getppid()));

    const auto ended = LeftProcesses::endAll();
    for (const pid_t pid : {server, pane, child}) {
        EXPECT_TRUE(includes(ended, pid)) << pid;
        EXPECT_FALSE(isRunning(pid)) << pid;
    }
    EXPECT_TRUE(isRunning(stranger));
    EXPECT_TRUE(LeftProcesses::find().empty());
    ::waitpid(child, nullptr, 0);
}

// The tests the two below run in a test program of their own, as ctest runs every test: each
// starts a tmux server in its folder, removes its socket and writes the server's pid where it was
// told, then fails, or hangs. Skipped unless told where to write.
std::optional<std::filesystem::path> reportFile() {
    const char *path = std::getenv("CORVANE_LEFT_SERVER_FILE");
    if (!path)
        return std::nullopt;
    return std::filesystem::path(path);
}

void leaveAServerWithoutItsSocket(const TemporaryFolder &folder) {
    const auto tmux = core::testing::installedTmux();
    const auto socket = folder / "s";
    core::testing::personsTmux(tmux, socket, {"new-session", "-d", "sleep 300"});
    const auto server =
        core::testing::personsTmuxText(tmux, socket, {"display-message", "-p", "#{pid}"});
    std::filesystem::remove(socket);
    std::ofstream(*reportFile()) << server << "\n";
}

TEST(LeftProcessesRun, DISABLED_FailsLeavingAServerWithoutItsSocket) {
    if (!reportFile())
        GTEST_SKIP() << "run by LeftProcesses.ATestThatFails...";
    TemporaryFolder folder;
    leaveAServerWithoutItsSocket(folder);
    FAIL() << "as it meant to";
}

TEST(LeftProcessesRun, DISABLED_HangsLeavingAServerWithoutItsSocket) {
    if (!reportFile())
        GTEST_SKIP() << "run by LeftProcesses.ATestThatRunsPastItsTime...";
    TemporaryFolder folder;
    leaveAServerWithoutItsSocket(folder);
    for (;;)
        ::pause();
}

// Runs one of the tests above in a test program of its own; the pid of the server it left, and
// what the program ended with.
struct Run {
    pid_t server = 0;
    corvane::CommandResult result;
};
Run runAlone(const std::string &test, std::map<std::string, std::string> environment) {
    TemporaryFolder report;
    environment["CORVANE_LEFT_SERVER_FILE"] = (report / "server").string();
    corvane::Command command;
    command.executable = std::filesystem::read_symlink("/proc/self/exe");
    command.arguments = {"--gtest_also_run_disabled_tests",
                         "--gtest_filter=LeftProcessesRun." + test};
    command.environment = std::move(environment);
    command.inheritsEnvironment = true;
    command.timeout = 60s;
    Run run;
    run.result = core::SystemCommandRunner(200ms).run(command);
    std::ifstream file(report / "server");
    file >> run.server;
    return run;
}

TEST(LeftProcesses, ATestThatFailsHasWhatItLeftEndedAfterIt) {
    if (core::testing::installedTmux().empty())
        GTEST_SKIP() << "tmux is not installed (scripts/setup installs it)";
    const auto run = runAlone("DISABLED_FailsLeavingAServerWithoutItsSocket", {});
    EXPECT_EQ(run.result.exitCode, 1) << run.result.outputText();
    ASSERT_GT(run.server, 0) << run.result.outputText();
    EXPECT_FALSE(isRunning(run.server));
    EXPECT_NE(run.result.errorText().find(
                  "LeftProcessesRun.DISABLED_FailsLeavingAServerWithoutItsSocket left process " +
                  std::to_string(run.server) + " running: "),
              std::string::npos)
        << run.result.errorText();
}

TEST(LeftProcesses, ATestThatRunsPastItsTimeEndsWhatItStartedAndFails) {
    if (core::testing::installedTmux().empty())
        GTEST_SKIP() << "tmux is not installed (scripts/setup installs it)";
    // Five seconds before the end of the time given: three seconds here, enough for the test to
    // start its server on a busy machine.
    const auto run =
        runAlone("DISABLED_HangsLeavingAServerWithoutItsSocket", {{"CORVANE_TEST_TIMEOUT", "8"}});
    EXPECT_EQ(run.result.exitCode, 1) << run.result.outputText();
    ASSERT_GT(run.server, 0) << run.result.outputText();
    EXPECT_FALSE(isRunning(run.server));
    EXPECT_NE(run.result.errorText().find("ran past its time"), std::string::npos)
        << run.result.errorText();
}

} // namespace
} // namespace corvane::testing
