#include "CorvaneCore/Execution/ExternalStopScript.h"
#include "CorvaneCore/Remote/Hosting/RemoteHostingScripts.h"
#include "CorvaneCore/Remote/Scripts/RemoteProcessLiveness.h"
#include "CorvaneCore/System/ProcessHandle.h"
#include "ProcessLiveness.h"
#include "Support/LocalShellRunner.h"
#include "Support/TemporaryFolder.h"
#include "TestText.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

// A process that has ended but that its parent has not collected (a zombie) has ended, wherever
// the application asks: here and, through the scripts it runs there, on another computer (played
// by this one's /bin/sh). Each zombie is a real one: an ended child the test has not collected.
namespace corvane::core {
namespace {

using namespace std::chrono_literals;
using corvane::testing::Zombie;
using testing::LocalShellRunner;
namespace Scripts = RemoteHostingScripts;

// A process of the test's own that runs until the object goes.
class Running {
public:
    Running() {
        pid_ = ::fork();
        if (pid_ == 0) {
            ::pause();
            ::_exit(0);
        }
    }
    ~Running() {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    pid_t pid() const { return pid_; }

private:
    pid_t pid_ = -1;
};

// A pid that names no process: one the test had and collected.
pid_t collectedPid() {
    const pid_t pid = ::fork();
    if (pid == 0)
        ::_exit(0);
    ::waitpid(pid, nullptr, 0);
    return pid;
}

// The start ticks of a process as the scripts read them, field 22 of its stat line.
std::string startTicks(pid_t pid) {
    std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(file, line);
    std::istringstream fields(line.substr(line.rfind(')') + 2));
    std::string field;
    for (int index = 3; index <= 22 && fields >> field; ++index) {
    }
    return field;
}

std::string answerOf(const RemoteScript &script) {
    return corvane::testing::text(LocalShellRunner().run(script, 20s, 65536).output);
}

TEST(ZombieProcess, HasEndedForTheProcessHandle) {
    const Running running;
    const Zombie zombie;
    EXPECT_TRUE(ProcessHandle::runs(running.pid()));
    EXPECT_FALSE(ProcessHandle::runs(zombie.pid()));
    EXPECT_FALSE(ProcessHandle::runs(collectedPid()));
}

// The shared sh functions, through /proc and, without it (as on a Mac), through ps.
TEST(ZombieProcess, HasEndedForTheScriptsLivenessFunctions) {
    const Running running;
    const Zombie zombie;
    Zombie leader(true);
    const pid_t gone = collectedPid();
    const auto ask = [](std::string_view procRoot, const std::string &question) {
        return answerOf(RemoteScript(RemoteProcessLiveness::functions(procRoot) + question +
                                         " && echo runs || echo ended\n",
                                     "CORVANE_TEST"));
    };
    const auto number = [](pid_t pid) { return std::to_string(pid); };
    struct Case {
        std::string what;
        std::string question;
        std::string answer;
    };
    const std::vector<Case> cases{
        {"a running process", "cv_runs " + number(running.pid()), "runs\n"},
        {"a zombie", "cv_runs " + number(zombie.pid()), "ended\n"},
        {"a collected process", "cv_runs " + number(gone), "ended\n"},
        {"no pid", "cv_runs ''", "ended\n"},
        {"a zombie's group with a member running", "cv_group_runs " + number(leader.pid()),
         "runs\n"},
        {"a group that is not one", "cv_group_runs " + number(running.pid()), "ended\n"},
    };
    for (const std::string procRoot : {"/proc", "/nowhere"})
        for (const auto &example : cases)
            EXPECT_EQ(ask(procRoot, example.question), example.answer)
                << example.what << " under " << procRoot;

    leader.endMember();
    for (const std::string procRoot : {"/proc", "/nowhere"})
        EXPECT_EQ(ask(procRoot, "cv_group_runs " + number(leader.pid())), "ended\n")
            << "a group of only a zombie, under " << procRoot;
}

// How a session held by its own connection ended, and which of its launch folders a sweep
// keeps, by the pid the session wrote there.
TEST(ZombieProcess, HasEndedForADirectSessionAndItsLaunchFolder) {
    const Running running;
    const Zombie zombie;
    EXPECT_EQ(Scripts::aliveAnswer(
                  LocalShellRunner().run(Scripts::alive(running.pid(), ""), 20s, 4096).output),
              std::optional(true));
    EXPECT_EQ(Scripts::aliveAnswer(
                  LocalShellRunner().run(Scripts::alive(zombie.pid(), ""), 20s, 4096).output),
              std::optional(false));

    corvane::testing::TemporaryFolder runtime;
    const auto launch = [&](pid_t pid) {
        const auto folder = runtime / "launches" / ExecutionID().description();
        std::filesystem::create_directories(folder);
        std::ofstream(folder / "pid") << pid << "\n";
        return folder;
    };
    const auto ofRunning = launch(running.pid());
    const auto ofZombie = launch(zombie.pid());
    EXPECT_EQ(answerOf(Scripts::sweep(runtime.path().string(), {})), "swept\t1\nend\n");
    EXPECT_TRUE(std::filesystem::exists(ofRunning));
    EXPECT_FALSE(std::filesystem::exists(ofZombie));

    // A computer's removal lists only the live one as still held there.
    const auto removal = Scripts::removalAnswer(
        LocalShellRunner()
            .run(Scripts::removal(Scripts::RemovalStep::look({}),
                                  Scripts::RuntimeFolder::path(runtime.path().string()),
                                  std::nullopt, {}, "/proc"),
                 20s, 65536)
            .output);
    ASSERT_TRUE(removal);
    EXPECT_EQ(removal->bound, (std::vector<Scripts::RemovalAnswer::Bound>{
                                  {ofRunning.filename().string(), running.pid()}}));
}

TEST(ZombieProcess, IsGoneForTheHostingTickAndTheStopOfAnAgentElsewhere) {
    const Running running;
    const Zombie zombie;
    for (const auto system : {RemoteSystem::linux, RemoteSystem::darwin}) {
        const auto start = [&](pid_t pid) {
            return Scripts::processStartAnswer(
                LocalShellRunner().run(Scripts::processStart(pid, system), 20s, 4096).output);
        };
        ASSERT_TRUE(start(running.pid()));
        EXPECT_TRUE(start(running.pid())->isAlive());
        EXPECT_EQ(start(zombie.pid()), std::optional(Scripts::ProcessStartAnswer{}));
    }

    // Proved by its start, a zombie is not hung up but answered gone.
    const auto stop = [](pid_t pid, const ExternalStopScript::Proof &proof) {
        return ExternalStopScript::answer(corvane::testing::bytesOf(
            answerOf(ExternalStopScript::script(pid, proof, "/proc", true))));
    };
    const auto ticks = [](pid_t pid) {
        return ExternalStopScript::StartTicks{std::stoull(startTicks(pid))};
    };
    // Where there are no ticks (on a Mac), by its start as ps prints it.
    const auto text = [](pid_t pid) {
        std::istringstream words(answerOf(RemoteScript(
            "TZ=UTC LC_ALL=C ps -o lstart= -p " + std::to_string(pid) + "\n", "CORVANE_TEST")));
        std::string word;
        std::string joined;
        while (words >> word)
            joined += (joined.empty() ? "" : " ") + word;
        return ExternalStopScript::StartText{joined};
    };
    EXPECT_EQ(stop(zombie.pid(), ticks(zombie.pid())), ExternalStopScript::Answer::gone);
    EXPECT_EQ(stop(zombie.pid(), text(zombie.pid())), ExternalStopScript::Answer::gone);
    EXPECT_EQ(stop(running.pid(), text(running.pid())), ExternalStopScript::Answer::sent);
}

} // namespace
} // namespace corvane::core
