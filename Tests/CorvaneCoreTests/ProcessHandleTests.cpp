#include "CorvaneCore/System/ProcessHandle.h"
#include "CorvaneCore/System/SystemProcessInspector.h"
#include "Support/Eventually.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace corvane;
using namespace corvane::core;
using namespace std::chrono_literals;

extern char **environ;

namespace {

// A /bin/sh script in a process group of its own; killed and collected on the way out.
class Child {
public:
    explicit Child(const std::string &script) {
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
        posix_spawnattr_setpgroup(&attributes, 0);
        std::vector<std::string> words{"sh", "-c", script};
        std::vector<char *> argv;
        for (auto &word : words)
            argv.push_back(word.data());
        argv.push_back(nullptr);
        const int failed =
            posix_spawn(&pid_, "/bin/sh", nullptr, &attributes, argv.data(), environ);
        posix_spawnattr_destroy(&attributes);
        if (failed != 0)
            throw std::runtime_error("posix_spawn failed");
    }
    ~Child() {
        ::kill(-pid_, SIGKILL);
        if (!collected_)
            collect();
    }
    pid_t pid() const { return pid_; }
    // How the child ended, waiting for it.
    int collect() {
        int status = 0;
        ::waitpid(pid_, &status, 0);
        collected_ = true;
        return status;
    }
    // Waits for the child to end without collecting it.
    void waitForEnd() {
        siginfo_t info{};
        ::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOWAIT);
    }

private:
    pid_t pid_ = 0;
    bool collected_ = false;
};

bool gone(pid_t pid) {
    return corvane::testing::eventually([&] { return ::kill(pid, 0) != 0; }, 10s);
}

} // namespace

TEST(ProcessHandle, OpensOnlyAProcessThatExists) {
    EXPECT_FALSE(ProcessHandle::open(0));
    EXPECT_FALSE(ProcessHandle::open(-1));
    pid_t collectedPid;
    {
        Child child("exit 0");
        collectedPid = child.pid();
        child.collect();
    }
    // Reuse of the pid this soon is out of the question: the pid space wraps first.
    EXPECT_FALSE(ProcessHandle::open(collectedPid));
    EXPECT_TRUE(ProcessHandle::open(::getpid()));
}

TEST(ProcessHandle, SignalsTheProcessItselfAndTellsWhenItHasEnded) {
    Child child("sleep 30");
    auto handle = ProcessHandle::open(child.pid());
    ASSERT_TRUE(handle);
    EXPECT_FALSE(handle->hasEnded());
    EXPECT_TRUE(handle->signal(SIGTERM));
    const int status = child.collect();
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGTERM);

    // Collected: the pid is free for anyone, and the handle sends nothing more.
    EXPECT_TRUE(handle->hasEnded());
    EXPECT_FALSE(handle->signal(SIGTERM));
    EXPECT_FALSE(handle->signalGroup(SIGTERM));
    EXPECT_FALSE(handle->signalGroupOrProcess(SIGTERM));
}

TEST(ProcessHandle, SignalsTheWholeGroupButNeverTheGroupOfAnEndedProcess) {
    int pipe[2];
    ASSERT_EQ(::pipe(pipe), 0);
    Child child("sleep 30 & echo $! >&" + std::to_string(pipe[1]) + "; wait");
    ::close(pipe[1]);
    char text[32] = {};
    ASSERT_GT(::read(pipe[0], text, sizeof text - 1), 0);
    ::close(pipe[0]);
    const pid_t sleeper = std::stoi(text);

    auto handle = ProcessHandle::open(child.pid());
    ASSERT_TRUE(handle);
    EXPECT_TRUE(handle->signalGroupOrProcess(SIGKILL));
    EXPECT_TRUE(gone(sleeper));
    child.waitForEnd();

    // Ended but not collected: the group may live on in other processes, yet it is no longer
    // certain to be this process's, so it is left alone.
    Child survivor("trap '' HUP; sleep 30 & wait");
    auto leader = ProcessHandle::open(survivor.pid());
    ASSERT_TRUE(leader);
    EXPECT_TRUE(leader->signal(SIGKILL));
    survivor.waitForEnd();
    EXPECT_TRUE(leader->hasEnded());
    EXPECT_FALSE(leader->signalGroup(SIGHUP));
}

TEST(ProcessHandle, ReadsTheStartTimeOnlyWhileTheProcessLives) {
    SystemProcessInspector inspector;
    Child child("sleep 30");
    auto handle = ProcessHandle::open(child.pid());
    ASSERT_TRUE(handle);
    const auto start = handle->startTime(inspector);
    ASSERT_TRUE(start);
    EXPECT_EQ(start, inspector.startTime(child.pid()));

    ASSERT_TRUE(handle->signal(SIGKILL));
    child.waitForEnd();
    EXPECT_FALSE(handle->startTime(inspector));
}

// The wait for an end gives up at its limit on a process that lives on, and returns once the
// process ends, as soon as it does: a process that ends from elsewhere wakes it long before the
// limit.
TEST(ProcessHandle, WaitsForTheEndAtMostItsLimit) {
    Child child("sleep 30");
    auto handle = ProcessHandle::open(child.pid());
    ASSERT_TRUE(handle);
    EXPECT_FALSE(handle->waitForEnd(20ms));

    std::jthread ending([&] { ::kill(child.pid(), SIGKILL); });
    const auto before = std::chrono::steady_clock::now();
    EXPECT_TRUE(handle->waitForEnd(std::chrono::milliseconds(60s)));
    EXPECT_LT(std::chrono::steady_clock::now() - before, 30s) << "the wait outlived the process";
    EXPECT_TRUE(handle->waitForEnd(0ms));
}
