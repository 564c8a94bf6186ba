#include "CorvaneCore/System/SystemError.h"
#include "CorvaneCore/System/SystemProcessInspector.h"
#include "Support/Eventually.h"
#include "Support/TemporaryFolder.h"
#include "model/StringWarnings.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace corvane;
using namespace corvane::core;
using namespace std::chrono_literals;
using namespace std::string_literals;
namespace fs = std::filesystem;

extern char **environ;

namespace {

using corvane::testing::eventually;

fs::path copyOfSleep(const fs::path &to) {
    fs::create_directories(to.parent_path());
    fs::copy_file("/bin/sleep", to);
    return to;
}

bool contains(const std::vector<std::int32_t> &pids, std::int32_t pid) {
    return std::find(pids.begin(), pids.end(), pid) != pids.end();
}

void touch(const fs::path &file) {
    std::ofstream(file) << "x";
}

// A program started in a process group of its own, returned once it runs. Before it starts, the
// child opens `files` in this order and then a folder and a pipe: descriptors that are not
// regular files. Killing the group and reaping the child on the way out leaves nothing behind.
class InspectedChild {
public:
    explicit InspectedChild(const std::vector<std::string> &arguments,
                            const fs::path &workingFolder = "/",
                            const std::vector<fs::path> &openFiles = {},
                            std::optional<rlim_t> stackLimit = std::nullopt,
                            std::optional<uid_t> user = std::nullopt) {
        std::vector<char *> argv;
        for (const std::string &argument : arguments)
            argv.push_back(const_cast<char *>(argument.c_str()));
        argv.push_back(nullptr);
        std::vector<std::string> files;
        for (const fs::path &file : openFiles)
            files.push_back(file.string());
        std::string folder = workingFolder.string();

        int status[2];
        if (::pipe2(status, O_CLOEXEC) != 0)
            throw std::runtime_error("pipe2 failed");
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(status[0]);
            ::setpgid(0, 0);
            int report = status[1];
            // Only what the test opens on purpose reaches the program: not the test's own
            // descriptors, nor the file its output may be going to.
            ::close_range(3, report - 1, 0);
            ::close_range(report + 1, ~0U, 0);
            if (const int nothing = ::open("/dev/null", O_RDWR); nothing > 2) {
                for (const int standard : {0, 1, 2})
                    ::dup2(nothing, standard);
                ::close(nothing);
            }
            int code = 0;
            if (stackLimit) {
                rlimit limit{*stackLimit, *stackLimit};
                if (::setrlimit(RLIMIT_STACK, &limit) != 0)
                    code = errno;
            }
            if (code == 0 && user && (::setgid(*user) != 0 || ::setuid(*user) != 0))
                code = errno;
            if (code == 0 && ::chdir(folder.c_str()) != 0)
                code = errno;
            for (const std::string &file : files)
                if (code == 0 && ::open(file.c_str(), O_RDONLY) < 0)
                    code = errno;
            int pipe[2];
            if (code == 0 && (::open(folder.c_str(), O_RDONLY | O_DIRECTORY) < 0 || ::pipe(pipe)))
                code = errno;
            if (code == 0) {
                ::execv(argv[0], argv.data());
                code = errno;
            }
            (void)!::write(report, &code, sizeof code);
            ::_exit(127);
        }
        ::close(status[1]);
        int code = 0;
        ssize_t got = ::read(status[0], &code, sizeof code);
        ::close(status[0]);
        if (pid_ < 0 || got != 0) {
            stop();
            startError_ = got > 0 ? code : errno;
            return;
        }
        // The exec closes the pipe before it lays out the new program's arguments; until then
        // the command line reads empty.
        eventually([this] { return hasCommandLine(); });
    }
    ~InspectedChild() { stop(); }

    pid_t pid() const { return pid_; }
    // The errno of a start that failed, 0 when the program runs.
    int startError() const { return startError_; }

    void stop() {
        if (pid_ <= 0)
            return;
        ::kill(-pid_, SIGKILL);
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

private:
    bool hasCommandLine() const {
        std::ifstream file("/proc/" + std::to_string(pid_) + "/cmdline", std::ios::binary);
        char first = 0;
        return file.get(first).good();
    }

    pid_t pid_ = -1;
    int startError_ = 0;
};

// The child among the processes the name finds, when it is found there once. Another run of
// the same test at the same time has processes of the same names.
std::optional<RunningProcess> childNamed(SystemProcessInspector &inspector, const std::string &name,
                                         pid_t child) {
    std::optional<RunningProcess> found;
    for (RunningProcess &process : inspector.processes({name})) {
        if (process.pid != child)
            continue;
        if (found)
            return std::nullopt;
        found = std::move(process);
    }
    return found;
}

} // namespace

TEST(SystemProcessInspectorTest, FindsItselfWithItsParentProgramFolderAndStart) {
    SystemProcessInspector inspector;
    fs::path program = fs::read_symlink("/proc/self/exe");
    auto found = inspector.processes({"no-such-program", program.filename().string()});
    auto self = std::find_if(found.begin(), found.end(),
                             [](const RunningProcess &process) { return process.pid == getpid(); });
    ASSERT_NE(self, found.end());
    EXPECT_EQ(self->parentPID, getppid());
    EXPECT_EQ(self->executablePath, program);
    EXPECT_EQ(self->workingDirectory, fs::current_path());
    ASSERT_TRUE(self->startedAt.has_value());
    // The same process is the same start every time it is asked about.
    EXPECT_EQ(inspector.startTime(getpid()), self->startedAt);
    EXPECT_EQ(inspector.startTime(getpid()), inspector.startTime(getpid()));
    EXPECT_EQ(inspector.parent(getpid()), getppid());

    EXPECT_TRUE(inspector.processes({}).empty());
    EXPECT_FALSE(inspector.startTicks(getpid()).has_value());
    EXPECT_TRUE(inspector.isAnswering());
}

TEST(SystemProcessInspectorTest, ReadsAChildsArgumentsFolderFilesAndDescendants) {
    corvane::testing::TemporaryFolder temp;
    const fs::path first = temp.path() / "first.txt", second = temp.path() / "second.txt",
                   grandchilds = temp.path() / "grandchild's.txt";
    for (const fs::path &file : {first, second, grandchilds})
        touch(file);
    // The shell stays (it has more to do after sleep), and sleep holds one more file of its own.
    const std::vector<std::string> arguments = {
        "/bin/sh",      "-c",        "(exec 7<\"grandchild's.txt\"; exec sleep 100); :",
        "corvane-test", "two words", "",
        "caf\xC3\xA9",  "bad\xFF"};
    SystemProcessInspector inspector;
    auto before = std::chrono::system_clock::now();
    InspectedChild shell(arguments, temp.path(), {first, second});
    ASSERT_EQ(shell.startError(), 0);
    auto after = std::chrono::system_clock::now();
    // The subshell shows before it has opened its file and become sleep: wait for both.
    ASSERT_TRUE(eventually([&] {
        const auto descendants = inspector.descendants(shell.pid());
        if (descendants.size() != 1)
            return false;
        const auto files = inspector.openFiles(descendants.front(), false);
        return std::find(files.begin(), files.end(), grandchilds) != files.end();
    }));
    std::int32_t sleep = inspector.descendants(shell.pid()).front();

    auto expected = arguments;
    expected.back() = "bad\xEF\xBF\xBD";
    EXPECT_EQ(inspector.arguments(shell.pid()), expected);
    EXPECT_EQ(SystemProcessInspector::workingDirectory(shell.pid()), temp.path());
    auto started = inspector.startTime(shell.pid());
    ASSERT_TRUE(started.has_value());
    // The kernel keeps the boot time in whole seconds and starts in clock ticks.
    EXPECT_GE(*started, before - 2s);
    EXPECT_LE(*started, after + 2s);

    EXPECT_EQ(inspector.parent(shell.pid()), getpid());
    EXPECT_EQ(inspector.parent(sleep), shell.pid());
    auto ours = inspector.descendants(getpid());
    EXPECT_TRUE(contains(ours, shell.pid()) && contains(ours, sleep));
    EXPECT_EQ(inspector.descendantsOfAny({shell.pid(), sleep}), std::vector<std::int32_t>{sleep});
    EXPECT_TRUE(inspector.descendantsOfAny({}).empty());
    EXPECT_TRUE(inspector.descendants(sleep).empty());

    // Sleep holds the shell's files too: each is listed once, where the shell listed it. The
    // folder and the pipe both hold open are not regular files.
    EXPECT_EQ(inspector.openFiles(shell.pid(), false), (std::vector<fs::path>{first, second}));
    EXPECT_EQ(inspector.openFiles(shell.pid(), true),
              (std::vector<fs::path>{first, second, grandchilds}));
    EXPECT_EQ(inspector.openFiles(sleep, false),
              (std::vector<fs::path>{first, second, grandchilds}));

    // A file removed while held open is still reported where it was opened from.
    fs::remove(second);
    EXPECT_EQ(inspector.openFiles(shell.pid(), false), (std::vector<fs::path>{first, second}));
}

TEST(SystemProcessInspectorTest, FindsProgramsByAnyPieceOfTheirPath) {
    corvane::testing::TemporaryFolder temp;
    const std::string folderName = temp.path().filename().string();
    struct Case {
        fs::path program;
        std::string name;
    };
    // A name with spaces and parentheses also tests that the status line is read from its
    // last ")"; a name that ends like the kernel's mark of a removed file is kept whole.
    const Case cases[] = {
        {temp.path() / "a (b) c", "a (b) c"},
        {temp.path() / "kept (deleted)", "kept (deleted)"},
        {temp.path() / "versions" / "2.1.0", folderName},
    };
    SystemProcessInspector inspector;
    for (const Case &test : cases) {
        SCOPED_TRACE(test.program);
        copyOfSleep(test.program);
        InspectedChild child({test.program.string(), "100"});
        ASSERT_EQ(child.startError(), 0);
        auto found = childNamed(inspector, test.name, child.pid());
        ASSERT_TRUE(found.has_value());
        EXPECT_EQ(found->executablePath, test.program);
        EXPECT_EQ(found->parentPID, getpid());
        EXPECT_EQ(found->workingDirectory, fs::path("/"));
        EXPECT_TRUE(found->startedAt.has_value());
        EXPECT_EQ(found->startedAt, inspector.startTime(child.pid()));
        EXPECT_EQ(inspector.parent(child.pid()), getpid());
        EXPECT_EQ(inspector.arguments(child.pid()),
                  (std::vector<std::string>{test.program.string(), "100"}));
    }
    EXPECT_TRUE(inspector.processes({folderName + "-other", "a (b)"}).empty());
}

// A colleague's agent on a shared computer cannot write this account's conversations, so it
// is never taken for one that runs them.
TEST(SystemProcessInspectorTest, FindsOnlyTheProcessesOfThisAccount) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs to run as root to start a process of another account";
    corvane::testing::TemporaryFolder temp;
    // The other account runs the same program, so the folder must let it in.
    ::chmod(temp.path().c_str(), 0755);
    const fs::path program = copyOfSleep(temp.path() / "codex" / "codex");
    ::chmod(program.parent_path().c_str(), 0755);
    InspectedChild ours({program.string(), "100"});
    InspectedChild theirs({program.string(), "100"}, "/", {}, std::nullopt, 65534);
    ASSERT_EQ(ours.startError(), 0);
    if (theirs.startError() != 0)
        GTEST_SKIP() << "cannot start a process of another account here";

    SystemProcessInspector inspector;
    std::vector<std::int32_t> found;
    for (const RunningProcess &process : inspector.processes({"codex"}))
        found.push_back(process.pid);
    EXPECT_TRUE(contains(found, ours.pid()));
    EXPECT_FALSE(contains(found, theirs.pid()));
    // What anyone may learn of the other process still answers.
    EXPECT_EQ(inspector.parent(theirs.pid()), ::getpid());
}

TEST(SystemProcessInspectorTest, FindsAProgramRemovedSinceItStarted) {
    corvane::testing::TemporaryFolder temp;
    fs::path program = copyOfSleep(temp.path() / "removed-agent");
    InspectedChild child({program.string(), "100"});
    ASSERT_EQ(child.startError(), 0);
    fs::remove(program);

    SystemProcessInspector inspector;
    auto found = childNamed(inspector, temp.path().filename().string(), child.pid());
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->executablePath, program);
    EXPECT_TRUE(childNamed(inspector, "removed-agent", child.pid()).has_value());
}

TEST(SystemProcessInspectorTest, AnEndedProcessAndAnUnknownPidAnswerNothing) {
    SystemProcessInspector inspector;
    pid_t child = ::fork();
    if (child == 0)
        ::_exit(0);
    ASSERT_GT(child, 0);
    siginfo_t info{};
    ASSERT_EQ(::waitid(P_PID, child, &info, WEXITED | WNOWAIT), 0);

    // Ended but not yet reaped: it keeps its parent, but it has no start and no arguments left.
    EXPECT_FALSE(inspector.startTime(child).has_value());
    EXPECT_FALSE(inspector.arguments(child).has_value());
    EXPECT_EQ(inspector.parent(child), getpid());
    EXPECT_TRUE(inspector.openFiles(child, true).empty());
    EXPECT_TRUE(contains(inspector.descendants(getpid()), child));

    ASSERT_EQ(::waitpid(child, nullptr, 0), child);
    for (std::int32_t pid : {std::int32_t(child), 0, -1, INT32_MAX}) {
        SCOPED_TRACE(pid);
        EXPECT_FALSE(inspector.startTime(pid).has_value());
        EXPECT_FALSE(inspector.parent(pid).has_value());
        EXPECT_FALSE(inspector.arguments(pid).has_value());
        EXPECT_FALSE(SystemProcessInspector::workingDirectory(pid).has_value());
        EXPECT_TRUE(inspector.openFiles(pid, false).empty());
    }
    EXPECT_TRUE(inspector.openFiles(child, true).empty());
    EXPECT_TRUE(inspector.descendants(child).empty());
}

TEST(SystemProcessInspectorTest, ListsDescendantsBreadthFirst) {
    corvane::testing::TemporaryFolder temp;
    // The first child starts a grandchild before the second child starts, so the grandchild's
    // pid lies between the two children's: an order by pid would put it before the second.
    const std::vector<std::string> arguments = {
        "/bin/sh", "-c",
        "sh -c 'sleep 300 & touch grandchild; wait' & "
        "while [ ! -e grandchild ]; do sleep 0.01; done; sleep 300 & touch second; wait"};
    SystemProcessInspector inspector;
    InspectedChild root(arguments, temp.path());
    ASSERT_EQ(root.startError(), 0);
    ASSERT_TRUE(eventually([&] { return fs::exists(temp.path() / "second"); }));
    std::vector<std::int32_t> tree;
    ASSERT_TRUE(eventually([&] {
        tree = inspector.descendants(root.pid());
        return tree.size() == 3;
    }));
    const std::int32_t first = tree[0];
    const std::int32_t second = tree[1];
    const std::int32_t grandchild = tree[2];
    EXPECT_EQ(inspector.parent(first), root.pid());
    EXPECT_EQ(inspector.parent(second), root.pid());
    EXPECT_EQ(inspector.parent(grandchild), first);
    EXPECT_EQ(inspector.descendantsOfAny({root.pid(), first}),
              (std::vector<std::int32_t>{first, second, grandchild}));
}

TEST(SystemProcessInspectorTest, KeepsAnsweringWhileProcessesComeAndGo) {
    SystemProcessInspector inspector;
    std::atomic<bool> done = false;
    std::thread spawner([&] {
        char program[] = "/bin/true";
        char *argv[] = {program, nullptr};
        for (int round = 0; round < 300; ++round) {
            pid_t pid = 0;
            if (::posix_spawn(&pid, program, nullptr, nullptr, argv, environ) == 0)
                ::waitpid(pid, nullptr, 0);
        }
        done = true;
    });
    while (!done) {
        EXPECT_NO_THROW({
            for (const RunningProcess &process : inspector.processes({"true"})) {
                (void)inspector.startTime(process.pid);
                (void)inspector.arguments(process.pid);
                (void)inspector.parent(process.pid);
                (void)inspector.openFiles(process.pid, false);
            }
            for (std::int32_t pid : inspector.descendants(getpid())) {
                (void)inspector.arguments(pid);
                (void)inspector.openFiles(pid, true);
            }
            (void)inspector.openFiles(getpid(), true);
        });
    }
    spawner.join();
}

TEST(SystemProcessInspectorTest, RefusesToListAnotherUsersDescriptors) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs to run as root to become another user";
    pid_t child = ::fork();
    if (child == 0) {
        if (::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(77);
        SystemProcessInspector inspector;
        // What everyone may read still answers; the descriptors are refused with the kernel's
        // error number.
        if (!inspector.startTime(::getppid()))
            ::_exit(3);
        try {
            (void)inspector.openFiles(::getppid(), false);
            ::_exit(1);
        } catch (const SystemError &error) {
            bool expected = error.operation() == "proc_pidinfo(PROC_PIDLISTFDS)" &&
                            (error.code() == EACCES || error.code() == EPERM);
            ::_exit(expected ? 0 : 2);
        }
    }
    ASSERT_GT(child, 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 77)
        GTEST_SKIP() << "cannot change user here";
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

CORVANE_STRING_WARNINGS_OFF
TEST(SystemProcessInspectorTest, LeavesACommandLineOverTheCapUnread) {
    // Forty arguments of 120 KB each come to about 4.8 MB; the stack limit bounds how much a
    // program may be handed, so the child raises it first.
    std::vector<std::string> arguments = {"/bin/sh", "-c", "sleep 100; :", "sh"};
    for (int index = 0; index < 40; ++index)
        arguments.push_back(std::string(120'000, 'x'));
    InspectedChild child(arguments, "/", {}, rlim_t(256) * 1024 * 1024);
    if (child.startError() == E2BIG || child.startError() == EPERM)
        GTEST_SKIP() << "this system does not allow such a command line";
    ASSERT_EQ(child.startError(), 0);
    SystemProcessInspector inspector;
    EXPECT_FALSE(inspector.arguments(child.pid()).has_value());
    EXPECT_EQ(inspector.parent(child.pid()), getpid());
}
CORVANE_STRING_WARNINGS_ON

TEST(SystemProcessInspectorTest, MatchesNamesAgainstEveryPieceOfAPath) {
    struct Case {
        const char *path;
        std::set<std::string> names;
        bool matches;
    };
    const Case cases[] = {
        {"/a/claude/versions/2.1.0", {"claude"}, true},
        {"/opt/claude/bin/node", {"codex", "claude"}, true},
        {"//x//claude//", {"claude"}, true},
        {"/usr/bin/claude-code", {"claude"}, false},
        {"/usr/bin/Claude", {"claude"}, false},
        {"/usr/bin/claude", {}, false},
        {"/a//b", {""}, false},
        {"", {"claude"}, false},
    };
    for (const Case &test : cases)
        EXPECT_EQ(SystemProcessInspector::nameMatches(test.path, test.names), test.matches)
            << test.path;
}

TEST(SystemProcessInspectorTest, SplitsACommandLineIntoItsArguments) {
    using Arguments = std::vector<std::string>;
    const std::pair<std::string, Arguments> cases[] = {
        {"", {}},
        {"/bin/sleep\0"s
         "5\0"s,
         {"/bin/sleep", "5"}},
        {"a\0\0"s, {"a", ""}},
        // A process that rewrote its title may leave the last argument without its NUL.
        {"title of its own", {"title of its own"}},
        {"x\xFF\0"s, {"x\xEF\xBF\xBD"}},
    };
    for (const auto &[bytes, arguments] : cases)
        EXPECT_EQ(SystemProcessInspector::argumentsInCommandLine(bytes), arguments) << bytes;

    const std::pair<std::string, std::optional<std::string>> launched[] = {
        {"/bin/sleep\0"s
         "5\0"s,
         "/bin/sleep"},
        {"/no-nul", "/no-nul"},
        {"sleep\0"s
         "5\0"s,
         std::nullopt},
        {"", std::nullopt},
        {"\0/bin/sleep\0"s, std::nullopt},
    };
    for (const auto &[bytes, path] : launched)
        EXPECT_EQ(SystemProcessInspector::launchedPathInCommandLine(bytes), path) << bytes;
}
