/*
 * Runs real shell processes in a pseudo-terminal, in tmux or outside the manager, and checks how
 * stop and stopExternal end them or leave them alone. The manager's waits run on the manual clock,
 * while the processes run in real time. A test therefore waits for a marker file before it
 * signals, and for a sleeper on the clock before it advances the clock. The live views are checked
 * on entries put straight into the manager's table, with no process behind them.
 */
#include "HeldExecutionFixture.h"

#include "CorvaneCore/System/SystemProcessInspector.h"

#include <csignal>
#include <fstream>
#include <spawn.h>
#include <sys/wait.h>

using namespace corvane;
using namespace corvane::core;
using namespace corvane::core::testing;
using namespace std::chrono_literals;

// POSIX leaves this declaration to the program. It is handed to posix_spawn so that a child gets
// this process's environment.
extern char **environ;

namespace {

using ProcessManagerStopping = HeldExecutionFixture;

// A script that ignores the hang-up and says so with a marker file once it does.
std::string ignoringHangUp(const std::filesystem::path &marker) {
    // The trap comes before the touch, so once the marker exists the hang-up is already ignored.
    // An ignored signal stays ignored across exec, so the inner sleep survives it too. The loop
    // has no end of its own: a signal has to finish it. The path stands in single quotes and must
    // not contain one.
    return "trap '' HUP; touch '" + marker.string() + "'; while :; do sleep 1; done";
}

std::optional<pid_t> readNumber(const std::filesystem::path &file) {
    // A missing or empty file makes the extraction fail, which gives no number rather than zero.
    std::ifstream stream(file);
    pid_t number = 0;
    if (stream >> number)
        return number;
    return std::nullopt;
}

// Waits until every task sleeping on the clock has woken.
bool nobodySleeps(const ManualClock &clock) {
    return eventually([&] { return clock.sleepers() == 0; });
}

// A process the manager does not hold, collected on the way out.
class OutsideProcess {
public:
    explicit OutsideProcess(const std::string &script) {
        std::vector<std::string> words{"sh", "-c", script};
        // These pointers lead into the strings of words, so words must stay unchanged and alive
        // until posix_spawn has returned. The null at the end is how the child finds the end of
        // its arguments.
        std::vector<char *> argv;
        for (auto &word : words)
            argv.push_back(word.data());
        argv.push_back(nullptr);
        // A group of its own, so that everything the script starts goes with it at the end.
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
        // Group 0 means a new group numbered like the child's own pid. The destructor relies on
        // this when it signals the negative pid.
        posix_spawnattr_setpgroup(&attributes, 0);
        const int failed =
            posix_spawn(&pid_, "/bin/sh", nullptr, &attributes, argv.data(), environ);
        posix_spawnattr_destroy(&attributes);
        // posix_spawn returns its error instead of setting errno. Throwing here also means the
        // destructor does not run, which matters while pid_ may still be 0: a kill to group 0
        // would hit the test's own group.
        if (failed != 0)
            throw std::runtime_error("posix_spawn");
    }
    // The negative pid reaches the whole group, and SIGKILL cannot be ignored, so the wait that
    // follows comes to an end. Only the script itself is a child of this process and is collected
    // here.
    ~OutsideProcess() {
        ::kill(-pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    pid_t pid() const { return pid_; }
    // Asks whether the child has exited without collecting it. WNOWAIT leaves the ended child in
    // place, so its pid cannot go to another process before the destructor signals and waits for
    // it.
    bool isRunning() const {
        siginfo_t info{};
        // With WNOHANG, waitid also returns 0 when there is nothing to report. A pid that is still
        // 0 afterwards is what tells a running child from an ended one.
        info.si_pid = 0;
        return ::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
               info.si_pid == 0;
    }

private:
    pid_t pid_ = 0;
};

// Answers the real start time, shifted once the first `honest` answers have been given: the
// pid then seems to name another process.
class ShiftingInspector final : public ProcessInspecting {
public:
    explicit ShiftingInspector(int honest) : honest_(honest) {}
    std::vector<RunningProcess> processes(const std::set<std::string> &names) override {
        return real_.processes(names);
    }
    std::vector<std::filesystem::path> openFiles(std::int32_t pid, bool all) override {
        return real_.openFiles(pid, all);
    }
    std::vector<std::int32_t> descendants(std::int32_t pid) override {
        return real_.descendants(pid);
    }
    std::vector<std::int32_t> descendantsOfAny(const std::set<std::int32_t> &pids) override {
        return real_.descendantsOfAny(pids);
    }
    // With honest_ at 1, the first answer is the real start and later ones lie an hour after it. A
    // process without a start time gives nothing and does not use up an honest answer, because the
    // counter is reached only when a start was found. The count is shared by the pids asked about.
    std::optional<Date> startTime(std::int32_t pid) override {
        auto start = real_.startTime(pid);
        if (start && answers_++ >= honest_)
            *start += std::chrono::hours(1);
        return start;
    }
    std::optional<std::vector<std::string>> arguments(std::int32_t pid) override {
        return real_.arguments(pid);
    }

private:
    SystemProcessInspector real_;
    int honest_;
    int answers_ = 0;
};

} // namespace

TEST_F(ProcessManagerStopping, AHangUpIgnoredForTheGraceIsFollowedByTheRolesSignal) {
    // Pairs a role with the signal that must end its process once the hang-up has been ignored: a
    // shell is killed outright, while an agent or a console is terminated.
    struct Case {
        ExecutionRole role;
        int expected;
    };
    for (const Case &c :
         {Case{ExecutionRole::agent, SIGTERM}, Case{ExecutionRole::console, SIGTERM},
          Case{ExecutionRole::shell, SIGKILL}}) {
        SCOPED_TRACE(rawValue(c.role));
        // The marker carries the role's name, since one left by an earlier round would let the
        // wait below pass before the new script has set its trap.
        const std::string ready = "ready-" + std::string(rawValue(c.role));
        auto ended = std::make_shared<Ended>();
        const ExecutionID id = holdInTerminal(ignoringHangUp(marker(ready)), c.role, ended);
        ASSERT_TRUE(reached(ready));

        manager->stop(id, StopMode::hangUp);
        // The escalation must be asleep on the clock before time moves; if it began its wait after
        // the advance, its five seconds would end later than the test expects.
        clock->waitForSleepers(1);
        // The grace is five seconds: after four the escalation still sleeps and the process lives,
        // and the fifth brings the signal.
        clock->advance(4s);
        EXPECT_EQ(clock->sleepers(), 1u);
        EXPECT_FALSE(ended->get());
        clock->advance(1s);
        ASSERT_TRUE(eventually([&] { return ended->get().has_value(); }));
        EXPECT_EQ(ended->get(), PseudoTerminal::Ending::signalled(c.expected));
        EXPECT_TRUE(manager->execution(id)->isLive()) << "the ending is recorded apart";
    }
}

// The first hang-up comes at 0 s and the second at 3 s, so the graces would end at 5 s and 8 s.
// The clock stops at 5 s, where a grace counted from the first hang-up would already have sent
// SIGTERM.
TEST_F(ProcessManagerStopping, TheGraceCountsFromTheLatestHangUpAndAKillCancelsIt) {
    auto ended = std::make_shared<Ended>();
    const ExecutionID id =
        holdInTerminal(ignoringHangUp(marker("ready")), ExecutionRole::agent, ended);
    ASSERT_TRUE(reached("ready"));

    manager->stop(id, StopMode::hangUp);
    clock->waitForSleepers(1);
    clock->advance(3s);
    const auto first = ProcessManagerTesting::escalation(*manager, id);
    manager->stop(id, StopMode::hangUp);
    // A different escalation shows that the second hang-up replaced the pending one instead of
    // leaving it to run.
    ASSERT_NE(ProcessManagerTesting::escalation(*manager, id), first);
    clock->waitForSleepers(1);
    // The replaced task and the new one may be asleep together for a moment. Waiting for exactly
    // one keeps the old one out of the count taken after the advance.
    ASSERT_TRUE(eventually([&] { return clock->sleepers() == 1; }));
    clock->advance(2s); // the first grace ends here, unheeded
    EXPECT_EQ(clock->sleepers(), 1u);
    EXPECT_FALSE(ended->get());

    manager->stop(id, StopMode::kill);
    // The kill clears the escalation before stop returns. The sleeper is then seen to leave
    // although the clock does not move, so it was cancelled and did not run out.
    EXPECT_EQ(ProcessManagerTesting::escalation(*manager, id), nullptr);
    ASSERT_TRUE(nobodySleeps(*clock));
    ASSERT_TRUE(eventually([&] { return ended->get().has_value(); }));
    EXPECT_EQ(ended->get(), PseudoTerminal::Ending::signalled(SIGKILL));
}

TEST_F(ProcessManagerStopping, AnEndingWithinTheGraceCancelsTheEscalation) {
    auto ended = std::make_shared<Ended>();
    const ExecutionID id = holdInTerminal("touch '" + marker("ready").string() + "'; sleep 30",
                                          ExecutionRole::agent, ended);
    ASSERT_TRUE(reached("ready"));
    manager->stop(id, StopMode::hangUp);
    ASSERT_TRUE(eventually([&] { return ended->get().has_value(); }));
    // The test records the ending by hand. The grace has not run out, as the clock was never
    // advanced, so the escalation can only have gone by being cancelled.
    manager->recordEnding(id, *ended->get());
    EXPECT_EQ(ProcessManagerTesting::escalation(*manager, id), nullptr);
    ASSERT_TRUE(nobodySleeps(*clock));

    // Stopping what has ended, or what is not held, does nothing.
    manager->stop(id, StopMode::hangUp);
    // A newly made id matches no entry in the manager's table.
    manager->stop(ExecutionID(), StopMode::kill);
    EXPECT_EQ(ProcessManagerTesting::escalation(*manager, id), nullptr);
    EXPECT_EQ(clock->sleepers(), 0u);
}

TEST_F(ProcessManagerStopping, AHeldPaneIsHungUpAndThenTerminatedThroughItsGroup) {
    // The background sleep starts before the trap, so it takes the hang-up like any process.
    const ExecutionID id =
        holdInTmux("sleep 300 & echo $! > '" + marker("bg").string() + "'; trap '' HUP; touch '" +
                       marker("ready").string() + "'; wait; sleep 300",
                   ExecutionRole::agent);
    // The script writes the background pid before it touches this marker, so the number can be
    // read in full from here on.
    ASSERT_TRUE(reached("ready"));
    const auto background = readNumber(marker("bg"));
    ASSERT_TRUE(background);

    manager->stop(id, StopMode::hangUp);
    clock->waitForSleepers(1);
    // The disappearance of the background sleep shows that the hang-up went to the whole group and
    // not just to the shell. The pane lives on: the shell ignores the signal, leaves its wait and
    // goes on to the last sleep, which inherits the ignoring.
    ASSERT_TRUE(eventually([&] { return !SystemProcessInspector().startTime(*background); }));
    EXPECT_FALSE(paneOf(id)->isDead);

    clock->advance(5s);
    EXPECT_TRUE(paneEnded(id, ExitStatus::signalled(SIGTERM)));
}

TEST_F(ProcessManagerStopping, NeverSignalsAProcessTmuxDoesNotNameAsThePanes) {
    // A pane held without a pid is never signalled, in either mode.
    const ExecutionID withoutPid = holdInTmux("sleep 300", ExecutionRole::agent, false);
    for (StopMode mode : {StopMode::hangUp, StopMode::kill})
        manager->stop(withoutPid, mode);
    EXPECT_EQ(ProcessManagerTesting::escalation(*manager, withoutPid), nullptr);

    // A pid that is not the pane's (as after the pane's process ended and the pid went to
    // another) is left alone.
    OutsideProcess stranger("exec sleep 300");
    const ExecutionID id;
    const std::string session = TmuxServer::sessionName(id);
    // The session runs a sleep of its own, while the entry below claims the stranger's pid for it.
    // What tmux reports and what the manager holds therefore disagree.
    server->createSession(session, folder.folder, {"sleep", "300"}, {}, 80, 24);
    auto held =
        entry(Execution(id, ProviderID::claudeCode, "/", clock->now(), ExecutionOrigin::corvane,
                        ProcessRef::local(stranger.pid()), std::nullopt,
                        ExecutionHost::tmux(server->socket().string(), session),
                        ExecutionRole::agent, std::nullopt, std::nullopt, true));
    held.hosted = hostedHere(session);
    ProcessManagerTesting::insert(*manager, std::move(held));

    // Nothing was signalled, so no escalation follows a hang-up either.
    manager->stop(id, StopMode::hangUp);
    EXPECT_EQ(ProcessManagerTesting::escalation(*manager, id), nullptr);
    manager->stop(id, StopMode::kill);
    // What must not happen has no event to wait for: give a wrong kill the time to land.
    std::this_thread::sleep_for(100ms);
    EXPECT_TRUE(stranger.isRunning());
    EXPECT_FALSE(paneOf(id)->isDead);
    EXPECT_FALSE(paneOf(withoutPid)->isDead);
}

// An entry counts as live here when it has a pid, has not ended and sits on a host the application
// runs. Agents and consoles have separate views, and shells appear in neither. The pids 11 to 19
// are made-up labels that tell the entries apart.
TEST_F(ProcessManagerStopping, LiveViewsKeepTheProcessesThatTheApplicationRuns) {
    const MachineID machine = *MachineID::fromRawValue("ba7816bf8f01");
    auto insert = [&](ExecutionHost host, ExecutionRole role, std::optional<ProcessRef> pid,
                      bool ended = false) {
        auto held = entry(execution(std::move(host), role, std::move(pid)));
        if (ended)
            held.execution = held.execution.ended(ExitStatus::exited(0));
        // Read before the entry is moved into the table, as the moved-from entry can no longer be
        // relied on.
        const ExecutionID id = held.execution.id();
        ProcessManagerTesting::insert(*manager, std::move(held));
        return id;
    };
    const auto here =
        insert(ExecutionHost::inProcess(), ExecutionRole::agent, ProcessRef::local(11));
    const auto tmux =
        insert(ExecutionHost::tmux("s", "cv-a"), ExecutionRole::agent, ProcessRef::local(12));
    const auto remote = insert(ExecutionHost::remoteTmux(machine, "s", "cv-b"),
                               ExecutionRole::agent, ProcessRef::remote(machine, 13));
    // The next four must stay out of the agent view: one in a foreign tmux, one without a pid, one
    // that has ended and one that is a shell.
    insert(ExecutionHost::foreignTmux("main:@1.%1"), ExecutionRole::agent, ProcessRef::local(14));
    insert(ExecutionHost::inProcess(), ExecutionRole::agent, std::nullopt);
    insert(ExecutionHost::inProcess(), ExecutionRole::agent, ProcessRef::local(15), true);
    insert(ExecutionHost::inProcess(), ExecutionRole::shell, ProcessRef::local(16));
    const auto console =
        insert(ExecutionHost::tmux("s", "cv-c"), ExecutionRole::console, ProcessRef::local(17));
    // A console reached directly on another machine and one in a foreign tmux are both left out,
    // so only pid 17 remains.
    insert(ExecutionHost::remoteDirect(machine), ExecutionRole::console,
           ProcessRef::remote(machine, 18));
    insert(ExecutionHost::foreignTmux("main:@1.%2"), ExecutionRole::console, ProcessRef::local(19));

    const std::unordered_map<ProcessRef, ExecutionID> agents{
        {ProcessRef::local(11), here},
        {ProcessRef::local(12), tmux},
        {ProcessRef::remote(machine, 13), remote}};
    EXPECT_EQ(manager->liveProcesses(), agents);
    EXPECT_EQ(manager->livePIDs(),
              (std::unordered_set<ProcessRef>{ProcessRef::local(11), ProcessRef::local(12),
                                              ProcessRef::remote(machine, 13)}));
    EXPECT_EQ(manager->liveConsoleProcesses(),
              (std::unordered_map<ProcessRef, ExecutionID>{{ProcessRef::local(17), console}}));
}

// The remote reference carries this test's own pid, so a manager that overlooked the machine would
// hang up the test process. The last argument of stopExternal is the tolerance in seconds: with 2,
// a start 2001 ms away is refused and one exactly 2 s away is accepted.
TEST_F(ProcessManagerStopping, AnOutsideProcessIsHungUpOnlyWhenItIsTheOneThatWasSeen) {
    SystemProcessInspector inspector;
    // On another machine: nothing is sent.
    EXPECT_FALSE(manager->stopExternal(
        ProcessRef::remote(*MachineID::fromRawValue("ba7816bf8f01"), ::getpid()), clock->now(),
        inspector, 1));

    OutsideProcess process("exec sleep 300");
    const auto start = *inspector.startTime(process.pid());
    // Further from the start seen than the tolerance: another process; nothing is sent.
    EXPECT_FALSE(
        manager->stopExternal(ProcessRef::local(process.pid()), start + 2001ms, inspector, 2));
    EXPECT_TRUE(process.isRunning());

    // Exactly at the tolerance it is the same process, and it ends on the hang-up.
    ClockDriver driver(clock, 100ms);
    EXPECT_TRUE(manager->stopExternal(ProcessRef::local(process.pid()), start - 2s, inspector, 2));
    EXPECT_FALSE(process.isRunning());
}

TEST_F(ProcessManagerStopping, AnOutsideProcessThatStaysIsLeftRunningAndAReusedPidCountsAsGone) {
    SystemProcessInspector inspector;
    OutsideProcess stubborn(ignoringHangUp(marker("ready")));
    ASSERT_TRUE(reached("ready"));
    const auto start = *inspector.startTime(stubborn.pid());
    {
        // stopExternal waits on the manual clock and returns only with its answer, so the driver
        // has to move the clock meanwhile. The block ends this driver before a second one starts
        // on the same clock.
        ClockDriver driver(clock, 100ms);
        // False means the process was still there when the wait ran out. Unlike a held execution,
        // it is not sent a stronger signal.
        EXPECT_FALSE(manager->stopExternal(ProcessRef::local(stubborn.pid()), start, inspector, 0));
    }
    EXPECT_TRUE(stubborn.isRunning());

    // The pid names another process after the hang-up: the one seen has gone.
    ShiftingInspector shifting(1);
    ClockDriver driver(clock, 100ms);
    // The first start time agrees even with a tolerance of 0, so the hang-up goes out. The next
    // one is an hour off, so the pid counts as reused and the result is true, although the
    // stubborn script is still running.
    EXPECT_TRUE(manager->stopExternal(ProcessRef::local(stubborn.pid()), start, shifting, 0));
}
