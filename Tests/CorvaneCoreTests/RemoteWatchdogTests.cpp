#include "CorvaneCore/Remote/Scripts/RemoteScript.h"
#include "CorvaneCore/System/SystemCommandRunner.h"
#include "Support/LeftProcesses.h"
#include "Support/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace corvane::core {
namespace {

using corvane::testing::TemporaryFolder;
using namespace std::chrono_literals;

std::optional<std::filesystem::path> programOnPath(const std::string &name) {
    const char *path = std::getenv("PATH");
    std::stringstream folders(path ? path : "/usr/bin:/bin");
    for (std::string folder; std::getline(folders, folder, ':');)
        if (!folder.empty() && ::access((std::filesystem::path(folder) / name).c_str(), X_OK) == 0)
            return std::filesystem::path(folder) / name;
    return std::nullopt;
}

// The shells a script may meet as another computer's /bin/sh, those of them this one has.
std::vector<std::vector<std::string>> shellsAtHand() {
    std::vector<std::vector<std::string>> shells{{"/bin/sh"}};
    for (const std::vector<std::string> &shell :
         std::vector<std::vector<std::string>>{{"dash"},
                                               {"bash"},
                                               {"bash", "--posix"},
                                               {"busybox", "sh"},
                                               {"mksh"},
                                               {"ksh"},
                                               {"yash"},
                                               {"posh"}})
        if (const auto program = programOnPath(shell.front())) {
            shells.push_back(shell);
            shells.back().front() = program->string();
        }
    return shells;
}

std::string joined(const std::vector<std::string> &words) {
    std::string text;
    for (const auto &word : words)
        text += (text.empty() ? "" : " ") + word;
    return text;
}

// The watchdog under each shell, told to go at each moment that matters, and never told. Where
// the word comes is made certain with strace, which delivers it on entry to the watchdog's first
// fork (the sleep's: the sleep has started, but `$!` has not yet given its id) or to its first
// wait; the shell that started it waits out the interruptions its own calls get.
class RemoteWatchdogTests : public ::testing::Test {
protected:
    struct Run {
        int status = -1;
        std::string output;
        std::string left;
    };

    Run run(const std::vector<std::string> &shell, const std::string &lines,
            const std::vector<std::string> &before = {}) {
        std::vector<std::string> words = before;
        words.insert(words.end(), shell.begin(), shell.end());
        Command command;
        command.executable = words.front();
        command.arguments.assign(words.begin() + 1, words.end());
        command.arguments.push_back("-c");
        command.arguments.push_back(RemoteScript::watchdogFunction() + lines);
        // Named by every process the watchdog starts, so that what it leaves is found.
        command.environment = {{"CV_TEST_FOLDER", folder.path().string()}};
        command.inheritsEnvironment = true;
        command.timeout = 30s;
        Run answer;
        try {
            const auto result = SystemCommandRunner(200ms).run(command);
            answer.status = result.exitCode;
            answer.output = bytes::toText(result.standardOutput);
        } catch (const std::exception &error) {
            answer.output = error.what();
        }
        for (const auto &process : corvane::testing::LeftProcesses::find())
            answer.left += process.arguments + "\n";
        corvane::testing::LeftProcesses::endAll();
        return answer;
    }

    // strace with the word delivered on entry to each process's first call of `calls`.
    std::vector<std::string> tellingAtFirst(const std::string &calls) const {
        return {strace->string(),
                "-f",
                "-qq",
                "-o",
                (folder.path() / "trace").string(),
                // The sleep is left alone once it runs: the trace ends with the shells.
                "--detach-on=execve",
                "-e",
                "trace=" + calls,
                "-e",
                "inject=" + calls + ":signal=TERM:when=1"};
    }

    bool straceWorks() const {
        if (!strace)
            return false;
        Command command;
        command.executable = strace->string();
        command.arguments = {"-qq", "-o", "/dev/null", "true"};
        command.inheritsEnvironment = true;
        command.timeout = 10s;
        return SystemCommandRunner(200ms).run(command).exitCode == 0;
    }

    TemporaryFolder folder;
    std::optional<std::filesystem::path> strace = programOnPath("strace");
};

// Whether strace's log shows the word delivered to the process.
bool toldIn(const std::string &trace, const std::string &pid) {
    std::stringstream lines(trace);
    for (std::string line; std::getline(lines, line);) {
        std::stringstream words(line);
        std::string first, second, third;
        words >> first >> second >> third;
        if (first == pid && second == "---" && third == "SIGTERM")
            return true;
    }
    return false;
}

// Waits for the watchdog however often the shell's own wait is interrupted by the word strace
// gives the shell too, and prints how the watchdog ended.
constexpr const char *awaitWatchdog = R"sh(
wait "$cv_dog"; cv_st=$?
while kill -0 "$cv_dog" 2>/dev/null; do wait "$cv_dog"; cv_st=$?; done
echo "watchdog $cv_st"
)sh";

TEST_F(RemoteWatchdogTests, ToldToGoAtAnyMomentItLeavesNoSleep) {
    if (!straceWorks())
        GTEST_SKIP() << "strace is not installed or may not trace here (scripts/setup installs it)";
    const std::string told =
        std::string("trap : TERM\ncv_watchdog 600 999999999\necho \"dog $cv_dog\"") +
        awaitWatchdog;
    for (const auto &shell : shellsAtHand()) {
        // Some shells wait in wait4, others in sigsuspend.
        for (const char *calls : {"clone,clone3,fork,vfork", "wait4,waitid,rt_sigsuspend"}) {
            const std::string where = joined(shell) + ", told at the first of " + calls;
            SCOPED_TRACE(where);
            const Run ran = run(shell, told, tellingAtFirst(calls));
            EXPECT_EQ(ran.left, "") << where;
            EXPECT_EQ(ran.status, 0) << where;
            ASSERT_TRUE(ran.output.starts_with("dog ")) << where << ": " << ran.output;
            const std::string dog = ran.output.substr(4, ran.output.find('\n') - 4);
            std::ifstream trace(folder.path() / "trace");
            const std::string traced{std::istreambuf_iterator<char>(trace), {}};
            EXPECT_TRUE(toldIn(traced, dog)) << where << ": the watchdog was not told\n" << traced;
        }
    }
}

TEST_F(RemoteWatchdogTests, NeverToldItStopsTheProgramsAndEnds) {
    const std::string untold = std::string("sleep 600 & cv_a=$!\nsleep 600 & cv_b=$!\n") +
                               "cv_watchdog 1 \"$cv_a\" \"$cv_b\"\n" +
                               "wait \"$cv_a\"; echo \"a $?\"; wait \"$cv_b\"; echo \"b $?\"" +
                               awaitWatchdog;
    for (const auto &shell : shellsAtHand()) {
        const Run ran = run(shell, untold);
        EXPECT_EQ(ran.left, "") << joined(shell);
        // ksh and yash give a killed program's status as 256 or 384 and the signal.
        EXPECT_NE(ran.output.find("a "), std::string::npos) << joined(shell);
        EXPECT_EQ(ran.output.substr(ran.output.find("watchdog")), "watchdog 0\n")
            << joined(shell) << ": " << ran.output;
        for (const char *line : {"a 0\n", "b 0\n"})
            EXPECT_EQ(ran.output.find(line), std::string::npos) << joined(shell) << ": " << ran.output;
    }
}

} // namespace
} // namespace corvane::core
