/*
 * Builds the function that tells which execution a process belongs to. The given tables are merged
 * and split by computer, then moved into the returned closure, which needs neither the launcher
 * nor its lock. A query picks the table of the process's computer and, where an inspector is at
 * hand, climbs from parent to parent until it meets a known process.
 */
#include "CorvaneCore/Execution/SessionLauncher.h"

namespace corvane::core {

namespace {

using PidTable = std::unordered_map<std::int32_t, ExecutionID>;

// An agent's own children (a shell it runs, a tool) count as the agent's; the walk gives up
// after this many processes, so a broken parent chain cannot keep it going.
constexpr int ancestorLimit = 64;

// The process itself is tested first, then its ancestors. With agent 200 in the table, a tool 320
// started by shell 310 is followed 320, 310, 200 and belongs to the agent's execution.
std::optional<ExecutionID> walkUp(std::int32_t pid, const PidTable &table,
                                  ProcessInspecting &inspector) {
    for (int examined = 0; examined < ancestorLimit; ++examined) {
        // Process 1 is the root of the tree and 0 is no ordinary process, so the climb ends
        // without an owner.
        if (pid < 2)
            return std::nullopt;
        if (auto owner = table.find(pid); owner != table.end())
            return owner->second;
        auto parent = inspector.parent(pid);
        if (!parent)
            return std::nullopt;
        pid = *parent;
    }
    return std::nullopt;
}

} // namespace

SessionLauncher::Ownership SessionLauncher::ownership(
    const std::unordered_map<ProcessRef, ExecutionID> &processes,
    const std::unordered_map<ProcessRef, ExecutionID> &consoles,
    const std::unordered_map<std::optional<MachineID>, std::shared_ptr<ProcessInspecting>>
        &inspectors,
    std::shared_ptr<ProcessInspecting> localInspector) {
    // An agent's process that is also known as a console's keeps the agent's execution.
    auto owners = processes;
    // emplace leaves an existing key as it is, which gives the agent's table its precedence.
    for (const auto &[process, execution] : consoles)
        owners.emplace(process, execution);

    PidTable local;
    std::unordered_map<MachineID, PidTable> remote;
    for (const auto &[process, execution] : owners) {
        // Process numbers are unique only within one computer: 500 here and 500 on a remote one
        // may belong to different executions, hence a table for each.
        if (process.machine())
            remote[*process.machine()].emplace(process.number(), execution);
        else
            local.emplace(process.number(), execution);
    }
    auto remoteInspectors = inspectors;
    // Local processes go through localInspector, so an entry without a computer has no use here.
    remoteInspectors.erase(std::nullopt);

    return [local = std::move(local), remote = std::move(remote),
            remoteInspectors = std::move(remoteInspectors),
            localInspector = std::move(localInspector)](
               const ProcessRef &process) -> std::optional<ExecutionID> {
        if (!process.machine()) {
            if (local.empty())
                return std::nullopt;
            // Without an inspector only an exact match counts, and children of an agent are not
            // recognised.
            if (!localInspector) {
                auto owner = local.find(process.number());
                return owner == local.end() ? std::nullopt
                                            : std::optional<ExecutionID>(owner->second);
            }
            return walkUp(process.number(), local, *localInspector);
        }
        static const PidTable none;
        auto table = remote.find(*process.machine());
        const PidTable &machineTable = table == remote.end() ? none : table->second;
        auto inspector = remoteInspectors.find(process.machine());
        if (inspector != remoteInspectors.end() && inspector->second) {
            // With nothing to find, the inspector is spared up to 64 questions about parents.
            if (machineTable.empty())
                return std::nullopt;
            return walkUp(process.number(), machineTable, *inspector->second);
        }
        auto owner = machineTable.find(process.number());
        return owner == machineTable.end() ? std::nullopt
                                           : std::optional<ExecutionID>(owner->second);
    };
}

} // namespace corvane::core
