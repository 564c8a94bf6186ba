#pragma once

#include "CorvaneCore/Execution/ExecutionHostContext.h"
#include "CorvaneCore/Execution/ExecutionTable.h"
#include "CorvaneCore/Execution/LaunchEnvironment.h"
#include "CorvaneCore/System/TmuxServer.h"
#include "model/Date.h"
#include "model/Execution.h"
#include "model/ExecutionID.h"
#include "model/LaunchSpec.h"
#include "model/ProviderID.h"
#include "model/SessionKey.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <unordered_set>

namespace corvane::core {

// The process manager's executions on this computer: their start, in the application's tmux or
// in the manager's own pseudo-terminals, and the sweep that finds the own panes that ended.
//
// It belongs to one owner (the manager), whose steps (holding a session, posting an event,
// starting a terminal, work for later) it calls through its context. The launches under way and
// the sweep's state are behind the owner's lock, which comes before the table's (the order is
// in ExecutionTable.h); neither is held while tmux runs or a process is spawned.
class LocalExecutionHost {
public:
    using Entry = ExecutionTable::Entry;
    using Hosted = ExecutionTable::Hosted;
    using Task = ExecutionTable::Task;
    using Environment = LaunchVariables;

    // `lock` is the owner's lock and `table` its table; all three outlive the host.
    LocalExecutionHost(ExecutionHostContext &context, std::mutex &lock, ExecutionTable &table);

    LocalExecutionHost(const LocalExecutionHost &) = delete;
    LocalExecutionHost &operator=(const LocalExecutionHost &) = delete;

    // --- Launching ---

    // The one start path of agents, shells and consoles on this computer; throws CorvaneError.
    Execution start(const LaunchSpec &spec, const Environment &variables, ProviderID provider,
                    const ExecutionID &execution, const std::optional<SessionKey> &session,
                    ExecutionRole role);
    // Whether the execution's tmux launch is under way, for a caller that holds the manager's
    // lock.
    bool isLaunchingLocked(const ExecutionID &id) const;

    // --- The sweep over own panes ---

    // Looks at the execution's own pane once, and records its end when it is dead.
    void checkPaneAlive(const ExecutionID &id);
    // Starts the sweep unless it runs; it stops by itself once no own session runs.
    void startHostedSweep();
    // One pass over the own panes; false when nothing was left to sweep and the sweep stopped.
    bool sweepHostedPanes();
    // The execution's pane (own, or the person's) was seen to end.
    void paneExited(const ExecutionID &id);
    // A pending sweep tick is due; one that a sooner tick replaced does nothing.
    void sweepTicked(std::uint64_t ticket);
    bool isSweeping() const;

private:
    // Keeps the ended pane's screen on its entry before the session that shows it goes.
    void keepLastScreen(const ExecutionID &id, const std::string &session,
                        std::optional<std::int32_t> pid);
    Execution launchHosted(const LaunchSpec &spec, const Environment &variables,
                           ProviderID provider, const ExecutionID &execution,
                           const std::optional<SessionKey> &session, ExecutionRole role,
                           const TmuxServer &server);
    // Makes the launch folder and writes the launch's support files into it; throws
    // CorvaneError::launchFailed("support files: ...").
    std::filesystem::path writeSupportFiles(const LaunchSpec &spec, ProviderID provider,
                                            const ExecutionID &execution) const;
    // Schedules the next sweep tick, unless one is due sooner.
    void scheduleSweep(std::chrono::nanoseconds delay);
    // Records the end of an own pane from one look at it (absent: no such pane); a look that
    // does not tell how it ended is made again later, for a bounded time.
    void concludePane(const ExecutionID &id, const std::optional<TmuxServer::Pane> &pane);

    ExecutionHostContext &context_;
    // The owner's lock: it guards every field below.
    std::mutex &lock_;
    ExecutionTable &table_;
    std::unordered_set<ExecutionID> launching_;
    // The pane sweep runs while own sessions run; the ticket names its one pending tick.
    bool sweeping_ = false;
    std::optional<Date> sweepDue_;
    std::uint64_t sweepTicket_ = 0;
};

} // namespace corvane::core
