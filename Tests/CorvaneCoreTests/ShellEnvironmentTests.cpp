/*
 * Checks how the login shell's environment is read: parsing NUL-separated entries, finding them
 * between two markers, choosing the shell, and running it. A capture asks an interactive login
 * shell (-ilc) and a plain login shell (-lc), prefers the interactive answer, falls back to the
 * other, and uses the process's own environment if neither answers. Most captures run small
 * scripts written by makeShell through the real command runner. The tests change environment
 * variables with setenv and do not restore them, so the values carry over to later tests in the
 * same process.
 */
#include "CorvaneCore/System/ShellEnvironment.h"
#include "CorvaneCore/System/SystemCommandRunner.h"
#include "ProcessLiveness.h"
#include "Support/TemporaryFolder.h"
#include "TestText.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <future>
#include <pwd.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

using namespace corvane;
using namespace corvane::core;
using namespace std::chrono_literals;

namespace {

using corvane::testing::TemporaryFolder;

using corvane::testing::bytesOf;
using corvane::testing::fileText;
using corvane::testing::isRunning;
using corvane::testing::text;

// A stand-in for the user's login shell: each call appends its first argument to "calls",
// then does what `body` says with "$1" (the options) and "$2" (the script).
std::filesystem::path makeShell(const TemporaryFolder &folder, const std::string &body) {
    auto path = folder.path() / "shell";
    // The stream is a temporary, closed at the end of this statement, so the script is complete
    // and no longer open for writing when it is started; Linux refuses to execute a file that is
    // open for writing.
    std::ofstream(path) << "#!/bin/sh\necho \"$1\" >> '" << (folder.path() / "calls").string()
                        << "'\n"
                        << body << "\n";
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
    return path;
}

// The process logger writes to standard error when there is no journal; this sends standard
// error to a file for the life of the test process.
class CapturedLog {
public:
    // Must be constructed before the capture whose lines are wanted. dup2 leaves descriptor 2
    // pointing at the file without the close-on-exec flag that fd has, so the original descriptor
    // can be closed straight away. Nothing puts the old standard error back.
    CapturedLog() {
        path_ = folder_.path() / "log";
        int fd = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        ::dup2(fd, STDERR_FILENO);
        ::close(fd);
    }
    // Absent when lines go to the journal, where this test cannot read them.
    std::optional<std::string> text() const {
        // Callers test the result before looking at it, so on a machine with a journal the log
        // checks are skipped and the rest of the test still counts.
        if (std::filesystem::exists("/run/systemd/journal/socket"))
            return std::nullopt;
        return fileText(path_);
    }

private:
    TemporaryFolder folder_;
    std::filesystem::path path_;
};

// The search resumes one character after each match, so overlapping matches count: "aa" occurs
// twice in "aaa".
std::size_t occurrences(const std::string &text, const std::string &part) {
    std::size_t count = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

std::shared_ptr<CommandRunning> localRunner() {
    return std::make_shared<SystemCommandRunner>(500ms);
}

} // namespace

TEST(ShellEnvironmentTest, ParsesNulSeparatedEntries) {
    using namespace std::string_literals;
    // The s suffix keeps the text beyond the first NUL. Of the entries, those with no name, no
    // equals sign or no content are dropped; B keeps its empty value, C splits at the first equals
    // sign only, and the second A replaces the first. The last entry counts without a closing NUL,
    // and its invalid byte 0xFF becomes U+FFFD, which is EF BF BD in UTF-8.
    auto variables = ShellEnvironment::parse(
        bytesOf("A=1\0B=\0=nameless\0no equals\0\0C=a=b\nc\0A=2\0BAD=\xff!"s));
    ShellEnvironment::Variables expected{
        {"A", "2"}, {"B", ""}, {"C", "a=b\nc"}, {"BAD", "\xef\xbf\xbd!"}};
    EXPECT_EQ(variables, expected);
    EXPECT_TRUE(ShellEnvironment::parse({}).empty());
}

TEST(ShellEnvironmentTest, ReadsOnlyWhatStandsBetweenTheMarkers) {
    using namespace std::string_literals;
    struct Case {
        std::string output;
        std::optional<ShellEnvironment::Variables> variables;
    };
    // Text before the start marker and after the end marker is ignored, so C=3 never shows up.
    // Markers with nothing between them give an empty map, which is an answer; a missing marker
    // gives nullopt, which is none.
    const Case cases[] = {
        {"Welcome!\n__CORVANE_ENVIRONMENT__\0A=1\0B=2\0__CORVANE_ENVIRONMENT_END__bye\0C=3"s,
         ShellEnvironment::Variables{{"A", "1"}, {"B", "2"}}},
        {"__CORVANE_ENVIRONMENT__\0__CORVANE_ENVIRONMENT_END__"s, ShellEnvironment::Variables{}},
        // The start marker counts only with its NUL byte.
        {"__CORVANE_ENVIRONMENT__A=1\0__CORVANE_ENVIRONMENT_END__"s, std::nullopt},
        {"__CORVANE_ENVIRONMENT__\0A=1\0"s, std::nullopt},
        {"A=1\0__CORVANE_ENVIRONMENT_END__"s, std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ShellEnvironment::parseFenced(bytesOf(c.output)), c.variables) << c.output;
}

TEST(ShellEnvironmentTest, DefaultsToShellThenThePasswordDatabaseThenBinSh) {
    ::setenv("SHELL", "/opt/some/shell", 1);
    EXPECT_EQ(ShellEnvironment::defaultShell(), "/opt/some/shell");

    passwd *entry = ::getpwuid(::getuid());
    // Copied into a string at once, because getpwuid returns static storage that a later call may
    // overwrite. The fallback to /bin/sh mirrors the order being tested, so the check holds for
    // accounts without a shell entry.
    std::string databaseShell =
        entry && entry->pw_shell && *entry->pw_shell ? entry->pw_shell : "/bin/sh";
    ::setenv("SHELL", "", 1);
    // An empty SHELL counts as unset, so this and the next check expect the same shell.
    EXPECT_EQ(ShellEnvironment::defaultShell(), databaseShell);
    ::unsetenv("SHELL");
    EXPECT_EQ(ShellEnvironment::defaultShell(), databaseShell);
}

TEST(ShellEnvironmentTest, CapturesFromARealLoginShell) {
    // An empty home directory keeps the developer's own profile files from affecting the result.
    TemporaryFolder home;
    ::setenv("HOME", home.path().c_str(), 1);
    ::setenv("SHELL_ENVIRONMENT_TEST", "line one\nline=two", 1);
    ::setenv("LD_LIBRARY_PATH", "/opt/loader/path", 1);
    ShellEnvironment environment(localRunner(), "/bin/sh");
    auto values = environment.values();
    // A value with a line break and an equals sign would be torn apart by line-based parsing; it
    // survives because entries end in NUL.
    EXPECT_EQ(values["SHELL_ENVIRONMENT_TEST"], "line one\nline=two");
    EXPECT_EQ(values["LD_LIBRARY_PATH"], "/opt/loader/path");
    EXPECT_TRUE(values.contains("PATH"));
    EXPECT_EQ(environment.value("HOME"), home.path().string());
    EXPECT_EQ(environment.value("NOT_SET_ANYWHERE"), std::nullopt);
}

TEST(ShellEnvironmentTest, PrefersTheInteractiveShellAndIgnoresItsGreeting) {
    TemporaryFolder folder;
    // The greeting is printed before the script runs, so it comes ahead of the start marker. FROM
    // is exported according to the options received, and exec hands the script to a real sh, so
    // the captured value tells which of the two calls was used.
    auto shell = makeShell(folder, "echo 'Hello from the profile'\n"
                                   "if [ \"$1\" = -ilc ]; then export FROM=interactive; "
                                   "else export FROM=login; fi\n"
                                   "exec /bin/sh -c \"$2\"");
    ShellEnvironment environment(localRunner(), shell);
    EXPECT_EQ(environment.value("FROM"), "interactive");
}

TEST(ShellEnvironmentTest, FallsBackToTheLoginShellWhenTheInteractiveOneFails) {
    CapturedLog log;
    TemporaryFolder folder;
    // Only the interactive call fails, so "login" can come from nowhere but the second shell. The
    // exit status 7 is there to be recognised in the log.
    auto shell = makeShell(folder, "if [ \"$1\" = -ilc ]; then exit 7; fi\n"
                                   "export FROM=login; exec /bin/sh -c \"$2\"");
    ShellEnvironment environment(localRunner(), shell);
    EXPECT_EQ(environment.value("FROM"), "login");
    if (auto text = log.text()) {
        EXPECT_NE(text->find("interactive login shell exited 7"), std::string::npos) << *text;
    }
}

TEST(ShellEnvironmentTest, StopsTheLoginShellOnceTheInteractiveOneHasAnswered) {
    CapturedLog log;
    TemporaryFolder folder;
    auto pid = folder.path() / "login-pid";
    // The login shell writes its pid to a side file and renames it, so the waiting shell never
    // sees a half-written file. The interactive shell answers only once the file exists, which
    // guarantees that the login shell is already running and has to be stopped. Because exec keeps
    // the process id, the recorded pid is that of the sleep.
    auto shell = makeShell(folder, "if [ \"$1\" = -lc ]; then echo $$ > '" + pid.string() +
                                       ".part'; mv '" + pid.string() + ".part' '" + pid.string() +
                                       "'; exec sleep 30; fi\n"
                                       "while [ ! -e '" +
                                       pid.string() +
                                       "' ]; do sleep 0.01; done\n"
                                       "export FROM=interactive; exec /bin/sh -c \"$2\"");
    ShellEnvironment environment(localRunner(), shell);
    EXPECT_EQ(environment.value("FROM"), "interactive");
    // The login shell was stopped before the capture ended, not left to its five seconds.
    auto loginPid = std::stoi(fileText(pid));
    EXPECT_FALSE(isRunning(loginPid));
    // Stopping the slower way once the other answered is no failure: the log says so plainly.
    if (auto text = log.text()) {
        EXPECT_EQ(text->find("error:"), std::string::npos) << *text;
        EXPECT_NE(text->find("info: login shell stopped: the interactive login shell answered"),
                  std::string::npos)
            << *text;
    }
}

TEST(ShellEnvironmentTest, UsesTheProcessEnvironmentWhenNoShellAnswers) {
    CapturedLog log;
    TemporaryFolder folder;
    ::setenv("SHELL_ENVIRONMENT_OWN", "ours", 1);
    const std::pair<std::string, std::filesystem::path> shells[] = {
        {"failing", makeShell(folder, "exit 1")},
        {"silent", makeShell(folder, "exit 0")},
        {"missing", folder.path() / "no-such-shell"},
    };
    // Each pass builds a new ShellEnvironment and so makes a capture of its own, while all of them
    // log to the same file; that is why the fallback line is expected three times.
    for (const auto &[name, shell] : shells) {
        ShellEnvironment environment(localRunner(), shell);
        EXPECT_EQ(environment.value("SHELL_ENVIRONMENT_OWN"), "ours") << name;
    }
    if (auto text = log.text()) {
        EXPECT_EQ(occurrences(*text, "no shell answered; using the process environment"), 3u)
            << *text;
        EXPECT_NE(text->find("login shell returned no variables"), std::string::npos);
        EXPECT_NE(text->find("interactive login shell did not answer"), std::string::npos);
    }
}

TEST(ShellEnvironmentTest, AsksTheShellOnceForAllCallers) {
    TemporaryFolder folder;
    // The stamp is the pid of the shell that ran, so a second capture would bring a different
    // value; equal results mean that one capture served everyone.
    auto shell = makeShell(folder, "export STAMP=$$; exec /bin/sh -c \"$2\"");
    ShellEnvironment environment(localRunner(), shell);
    // launch::async forces real threads, so the two calls can overlap while the capture is still
    // under way. The third call, made after both have finished, checks that the result is kept.
    auto first = std::async(std::launch::async, [&] { return environment.values(); });
    auto second = std::async(std::launch::async, [&] { return environment.values(); });
    auto firstValues = first.get();
    EXPECT_EQ(firstValues, second.get());
    EXPECT_EQ(environment.values(), firstValues);
    // One capture: the interactive shell ran once, the login shell at most once beside it.
    auto calls = fileText(folder.path() / "calls");
    // The two patterns cannot match each other's lines, since "-ilc" has an i after the dash. The
    // login shell may be stopped before it writes its line, so its count may also be 0.
    EXPECT_EQ(occurrences(calls, "-ilc\n"), 1u) << calls;
    EXPECT_LE(occurrences(calls, "-lc\n"), 1u) << calls;
}
