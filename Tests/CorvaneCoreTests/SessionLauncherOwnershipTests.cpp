/*
 * Tests the function that SessionLauncher::ownership returns, which tells the execution a process
 * belongs to. It looks the process up in the given tables and climbs from parent to parent until
 * one is listed or the walk ends. The process trees are written down in the tests, so the limits
 * of the walk can be hit exactly; only the last test asks the real system about a forked child.
 */
#include "CorvaneCore/Execution/SessionLauncher.h"
#include "CorvaneCore/System/SystemProcessInspector.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace corvane::core {
namespace {

// An inspector whose process tree the test writes down.
class TreeInspector final : public ProcessInspecting {
public:
    explicit TreeInspector(std::unordered_map<std::int32_t, std::int32_t> parents)
        : parents_(std::move(parents)) {}

    // Of these methods only parent gives real answers. The others return nothing, so the expected
    // owners have to come from parent links alone.
    std::vector<RunningProcess> processes(const std::set<std::string> &) override { return {}; }
    std::vector<std::filesystem::path> openFiles(std::int32_t, bool) override { return {}; }
    std::vector<std::int32_t> descendants(std::int32_t) override { return {}; }
    std::vector<std::int32_t> descendantsOfAny(const std::set<std::int32_t> &) override {
        return {};
    }
    std::optional<Date> startTime(std::int32_t) override { return std::nullopt; }
    // A process missing from the table has no parent, which ends the walk there.
    std::optional<std::int32_t> parent(std::int32_t pid) override {
        auto found = parents_.find(pid);
        return found == parents_.end() ? std::nullopt : std::optional(found->second);
    }

private:
    std::unordered_map<std::int32_t, std::int32_t> parents_;
};

// A chain of processes 1000 → 1001 → … → 1000 + length, each the parent of the next.
std::shared_ptr<TreeInspector> chain(int length) {
    // chain(3) gives 1003 → 1002 → 1001 → 1000 → 1, with each arrow pointing to the parent, so
    // process 1000 is the top of the chain right below process 1.
    std::unordered_map<std::int32_t, std::int32_t> parents;
    for (int i = 1; i <= length; ++i)
        parents[1000 + i] = 1000 + i - 1;
    parents[1000] = 1;
    return std::make_shared<TreeInspector>(std::move(parents));
}

// Two different computers, used to show that equal process numbers on them are kept apart.
const MachineID kMachine = *MachineID::fromRawValue("ba7816bf8f01");
const MachineID kOtherMachine = *MachineID::fromRawValue("0123456789ab");

TEST(SessionLauncherOwnership, ALocalProcessBelongsToTheNearestLiveExecutionAbove) {
    const ExecutionID agent;
    const std::unordered_map<ProcessRef, ExecutionID> processes{{ProcessRef::local(1000), agent}};
    // The chain is longer than the walk, so the missing owner of 1064 is due to the limit and not
    // to the chain's end. From 1063 the walk examines 1063 down to 1000, which makes 64 processes;
    // 1064 would need a 65th.
    const auto owner = SessionLauncher::ownership(processes, {}, {}, chain(80));

    struct Case {
        std::int32_t pid;
        std::optional<ExecutionID> owner;
    };
    // The agent itself, a grandchild, the deepest process the walk reaches (63 generations
    // below, the 64th examined), and the first it does not.
    for (const auto &[pid, expected] : std::vector<Case>{{1000, agent},
                                                         {1002, agent},
                                                         {1063, agent},
                                                         {1064, std::nullopt},
                                                         {5, std::nullopt}}) {
        SCOPED_TRACE(pid);
        EXPECT_EQ(owner(ProcessRef::local(pid)), expected);
    }
}

TEST(SessionLauncherOwnership, TheWalkStopsAtTheFirstProcessAndAtAnEmptyTable) {
    const ExecutionID agent;
    // The chain passes process 1 before it would reach process 1000.
    auto inspector = std::make_shared<TreeInspector>(
        std::unordered_map<std::int32_t, std::int32_t>{{7, 1}, {1, 1000}, {1000, 0}});
    // The table would lead 7 → 1 → 1000 and so to the agent. No owner is expected, which shows
    // that the walk does not climb past process 1.
    auto owner = SessionLauncher::ownership({{ProcessRef::local(1000), agent}}, {}, {}, inspector);
    EXPECT_EQ(owner(ProcessRef::local(7)), std::nullopt);

    // A parent cycle ends with the walk's limit.
    auto cycle = std::make_shared<TreeInspector>(
        std::unordered_map<std::int32_t, std::int32_t>{{10, 11}, {11, 10}});
    // 10 and 11 are each other's parent and neither is listed, so without a limit this walk would
    // never end.
    owner = SessionLauncher::ownership({{ProcessRef::local(1000), agent}}, {}, {}, cycle);
    EXPECT_EQ(owner(ProcessRef::local(10)), std::nullopt);

    // The chain holds process 1000, but with no process listed there is nobody it could belong to.
    owner = SessionLauncher::ownership({}, {}, {}, chain(3));
    EXPECT_EQ(owner(ProcessRef::local(1000)), std::nullopt);
}

TEST(SessionLauncherOwnership, AnAgentProcessThatIsAlsoAConsoleBelongsToTheAgent) {
    // The assertions rely on each default-constructed id being different from the others.
    const ExecutionID agent, console, otherConsole;
    const auto owner = SessionLauncher::ownership(
        {{ProcessRef::local(1000), agent}},
        {{ProcessRef::local(1000), console}, {ProcessRef::local(1002), otherConsole}}, {},
        chain(5));
    // Process 1001 is not listed and its parent 1000 is in both tables, where the agent wins. From
    // 1003 the walk meets the console at 1002 before it gets to 1000, so the nearer entry beats
    // the agent further up.
    EXPECT_EQ(owner(ProcessRef::local(1001)), agent);
    EXPECT_EQ(owner(ProcessRef::local(1003)), otherConsole);
}

TEST(SessionLauncherOwnership, ARemoteProcessIsTracedOnlyWithItsComputersInspector) {
    const ExecutionID remoteAgent, localAgent;
    // The number 1000 appears three times, so a lookup that ignored the computer would mix up the
    // remote and the local agent.
    const std::unordered_map<ProcessRef, ExecutionID> processes{
        {ProcessRef::remote(kMachine, 1000), remoteAgent},
        {ProcessRef::remote(kOtherMachine, 1000), remoteAgent},
        {ProcessRef::local(1000), localAgent},
    };
    // Only the first machine has an inspector; this computer's entry in the map is not used.
    std::unordered_map<std::optional<MachineID>, std::shared_ptr<ProcessInspecting>> inspectors{
        {kMachine, chain(5)}, {std::nullopt, chain(5)}};
    // Without an inspector for this computer no local parent can be found. Listed processes are
    // still recognised directly, as local 1000 is below, but local 1003 has no owner.
    const auto owner = SessionLauncher::ownership(processes, {}, inspectors, nullptr);

    EXPECT_EQ(owner(ProcessRef::remote(kMachine, 1003)), remoteAgent);
    EXPECT_EQ(owner(ProcessRef::remote(kOtherMachine, 1000)), remoteAgent);
    // The listed process 1000 on this machine was found directly one line above; 1003 would need a
    // walk, and there is no inspector to make it with.
    EXPECT_EQ(owner(ProcessRef::remote(kOtherMachine, 1003)), std::nullopt);
    EXPECT_EQ(owner(ProcessRef::local(1000)), localAgent);
    EXPECT_EQ(owner(ProcessRef::local(1003)), std::nullopt);
}

TEST(SessionLauncherOwnership, AChildOfARealProcessBelongsToItsExecution) {
    // The child does nothing but wait, so it is still alive when its parent is looked up. It would
    // leave through _exit, which skips the exit handlers copied from the test process. At the end
    // it is killed and waited for, so no zombie remains.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::pause();
        ::_exit(0);
    }
    const ExecutionID agent;
    // The test process itself plays the agent, which makes the forked child its direct descendant
    // in the real process table.
    const auto owner = SessionLauncher::ownership({{ProcessRef::local(::getpid()), agent}}, {}, {},
                                                  std::make_shared<SystemProcessInspector>());
    EXPECT_EQ(owner(ProcessRef::local(child)), agent);
    // Ownership passes down only: the process that started the test lies above the agent and has
    // no owner.
    EXPECT_EQ(owner(ProcessRef::local(::getppid())), std::nullopt);
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
}

} // namespace
} // namespace corvane::core
