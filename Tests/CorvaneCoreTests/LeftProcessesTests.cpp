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

// The tests the three below run in a test program of their own, as ctest runs every test: two
// start a tmux server in their folder, remove its socket and write the server's pid and the
// folder where they were told, then fail, or hang; the third has its folder made again after it
// went, as an agent ended late writes into its home. Skipped unless told where to write.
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
    std::ofstream(*reportFile()) << server << "\n" << folder.path().string() << "\n";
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

TEST(LeftProcessesRun, DISABLED_HasItsFolderWrittenAfterItWent) {
    if (!reportFile())
        GTEST_SKIP() << "run by LeftProcesses.AFolderWrittenAfter...";
    std::filesystem::path path;
    {
        TemporaryFolder folder;
        path = folder.path();
    }
    std::ofstream(*reportFile()) << 0 << "\n" << path.string() << "\n";
    std::filesystem::create_directories(path / "home/.agent");
    std::ofstream(path / "home/.agent/events.json") << "{}";
}

// Runs one of the tests above in a test program of its own; the pid of the server it left, its
// folder, and what the program ended with.
struct Run {
    pid_t server = 0;
    std::filesystem::path folder;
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
    std::string folder;
    file >> run.server >> folder;
    run.folder = folder;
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
    EXPECT_FALSE(run.folder.empty());
    EXPECT_FALSE(std::filesystem::exists(run.folder)) << run.folder;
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
    // No destructor runs when the time is up: its folder, emptied of its socket, went all the
    // same.
    EXPECT_FALSE(run.folder.empty());
    EXPECT_FALSE(std::filesystem::exists(run.folder)) << run.folder;
}

TEST(LeftProcesses, AFolderWrittenAfterItsTestRemovedItIsRemovedAndTheTestFails) {
    const auto run = runAlone("DISABLED_HasItsFolderWrittenAfterItWent", {});
    EXPECT_EQ(run.result.exitCode, 1) << run.result.outputText();
    ASSERT_FALSE(run.folder.empty()) << run.result.outputText();
    EXPECT_FALSE(std::filesystem::exists(run.folder)) << run.folder;
    EXPECT_NE(run.result.outputText().find(
                  "LeftProcessesRun.DISABLED_HasItsFolderWrittenAfterItWent left its folder " +
                  run.folder.string() + " behind, holding\n  home/.agent/events.json"),
              std::string::npos)
        << run.result.outputText();
}

} // namespace
} // namespace corvane::testing
