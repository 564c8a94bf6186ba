#include "CorvaneCore/Execution/HangUpEscalation.h"
#include "CorvaneCore/Execution/ProcessManager.h"
#include "CorvaneCore/Execution/TmuxNavigator.h"
#include "CorvaneCore/System/ProcessHandle.h"
#include "CorvaneCore/System/SystemProcessInspector.h"
#include "model/Log.h"

#include <signal.h>

#include <chrono>
#include <cmath>
#include <thread>
#include <utility>
#include <vector>

namespace corvane::core {

namespace {

constexpr std::chrono::milliseconds externalPollInterval{100};
constexpr std::chrono::seconds externalWait{5};

const char *signalName(int number) {
    return number == SIGKILL ? "SIGKILL" : "SIGTERM";
}

bool isLocal(const Execution &execution) {
    return execution.pid() && execution.pid()->isLocal();
}

} // namespace

// --- Live views ---

std::unordered_map<ProcessRef, ExecutionID> ProcessManager::liveProcesses() const {
    std::unordered_map<ProcessRef, ExecutionID> result;
    for (const Execution &execution : liveExecutions()) {
        switch (execution.host().kind()) {
        case ExecutionHost::Kind::tmux:
        case ExecutionHost::Kind::inProcess:
        case ExecutionHost::Kind::remoteTmux:
        case ExecutionHost::Kind::remoteDirect:
            break;
        case ExecutionHost::Kind::foreignTmux:
        case ExecutionHost::Kind::remoteForeignTmux:
            continue;
        }
        if (execution.pid())
            result.insert_or_assign(*execution.pid(), execution.id());
    }
    return result;
}

std::unordered_set<ProcessRef> ProcessManager::livePIDs() const {
    std::unordered_set<ProcessRef> result;
    for (const auto &[process, id] : liveProcesses())
        result.insert(process);
    return result;
}

std::unordered_map<ProcessRef, ExecutionID> ProcessManager::liveConsoleProcesses() const {
    std::unordered_map<ProcessRef, ExecutionID> result;
    for (const Execution &execution : live()) {
        if (execution.role() != ExecutionRole::console)
            continue;
        switch (execution.host().kind()) {
        case ExecutionHost::Kind::tmux:
        case ExecutionHost::Kind::remoteTmux:
        case ExecutionHost::Kind::remoteDirect:
        case ExecutionHost::Kind::inProcess:
            if (isLocal(execution))
                result.insert_or_assign(*execution.pid(), execution.id());
            break;
        case ExecutionHost::Kind::foreignTmux:
        case ExecutionHost::Kind::remoteForeignTmux:
            break;
        }
    }
    return result;
}

// --- Stopping one execution ---

void ProcessManager::stop(const ExecutionID &id, StopMode mode) {
    // A held execution is stopped on a copy of its entry; a terminal of the application's own
    // gets a new escalation, the pending one taken out in the same step.
    std::optional<Hosted::Kind> held;
    std::optional<Entry> copy;
    std::shared_ptr<PseudoTerminal> terminal;
    std::shared_ptr<Task> previous;
    const bool live = table_.update(id, [&](Entry &entry) {
        if (!entry.execution.isLive())
            return false;
        if (entry.hosted) {
            held = entry.hosted->kind;
            const auto kase = held->kase();
            if (kase == Hosted::Kind::Case::own || kase == Hosted::Kind::Case::foreign)
                copy = entry;
        } else if (entry.terminal) {
            terminal = entry.terminal;
            previous = std::move(entry.escalation);
        }
        return true;
    });
    if (!live)
        return;

    if (held) {
        const auto &kind = *held;
        switch (kind.kase()) {
        case Hosted::Kind::Case::remoteForeign: {
            const std::string machine = kind.machine() ? kind.machine()->rawValue() : std::string();
            Log::process().notice("declined to stop {} on {}: Corvane only shows it",
                                  Log::pub(id.description()), Log::pub(machine));
            return;
        }
        case Hosted::Kind::Case::remote: {
            // Sessions on machines are stopped over the machine's connection.
            const MachineID machine = *kind.machine();
            remote_.stopRemote(id, machine, mode);
            return;
        }
        case Hosted::Kind::Case::own:
        case Hosted::Kind::Case::foreign: {
            stopHosted(*copy, mode);
            storeEscalation(id, std::move(copy->escalation));
            return;
        }
        }
    }

    if (!terminal)
        return;
    if (previous)
        previous->cancel();
    if (mode == StopMode::kill) {
        terminal->signal(SIGKILL);
        Log::process().info("killed {}", Log::pub(id.description()));
        return;
    }
    terminal->signal(SIGHUP);
    storeEscalation(id, armEscalation(id));
    Log::process().info("hung up {}", Log::pub(id.description()));
}

void ProcessManager::storeEscalation(const ExecutionID &id, std::shared_ptr<Task> escalation) {
    std::shared_ptr<Task> replaced;
    bool stored = false;
    table_.update(id, [&](Entry &entry) {
        if (!entry.execution.isLive())
            return;
        replaced = std::exchange(entry.escalation, escalation);
        stored = true;
    });
    // The execution ended while it was being stopped: its ending already cleared the field.
    if (!stored && escalation)
        escalation->cancel();
    if (replaced && replaced != escalation)
        replaced->cancel();
}

std::shared_ptr<ProcessManager::Task> ProcessManager::armEscalation(const ExecutionID &id) {
    return HangUpEscalation::arm(clock_, [manager = weak_from_this(), id] {
        later(manager, id, [id](ProcessManager &self) { self.escalate(id); });
    });
}

std::optional<ProcessHandle> ProcessManager::heldProcess(const Execution &execution,
                                                         const Hosted &hosted) const {
    if (!isLocal(execution))
        return std::nullopt;
    const std::int32_t pid = *execution.pid()->localPID();
    // Opened before tmux is asked: when tmux then names this pid as the pane's live process,
    // the handle can only be that process, whatever happens to the pid afterwards.
    auto handle = ProcessHandle::open(pid);
    if (!handle)
        return std::nullopt;
    switch (hosted.kind.kase()) {
    case Hosted::Kind::Case::own: {
        if (!tmux_)
            return std::nullopt;
        const auto pane = tmux_->pane(hosted.session, pid);
        if (!pane || pane->isDead)
            return std::nullopt;
        return handle;
    }
    case Hosted::Kind::Case::foreign: {
        // The person's tmux must still place the process (or its nearest ancestor) in the
        // shown pane.
        const auto &navigator = hosted.kind.navigator();
        if (!navigator)
            return std::nullopt;
        const auto address = navigator->paneAddress(
            pid, [](std::int32_t child) { return SystemProcessInspector().parent(child); });
        const auto &shown = hosted.kind.target();
        if (!address || !shown || TmuxNavigator::Target::fromAddress(*address) != shown)
            return std::nullopt;
        return handle;
    }
    case Hosted::Kind::Case::remote:
    case Hosted::Kind::Case::remoteForeign:
        return std::nullopt;
    }
    return std::nullopt;
}

void ProcessManager::stopHosted(Entry &entry, StopMode mode) {
    const Execution &execution = entry.execution;
    if (!isLocal(execution) || !entry.hosted)
        return;
    const std::int32_t pid = *execution.pid()->localPID();
    if (entry.hosted->kind.kase() == Hosted::Kind::Case::foreign) {
        SystemProcessInspector inspector;
        if (isCodexService(pid, inspector))
            return;
    }
    const std::string id = execution.id().description();
    const auto process = heldProcess(execution, *entry.hosted);
    if (entry.escalation)
        entry.escalation->cancel();
    entry.escalation.reset();
    // Nothing was signalled, so there is nothing to follow up: the pane's process has ended, or
    // the pid now names another one.
    if (!process) {
        Log::process().info("left {} in tmux alone: no live pane holds its process", Log::pub(id));
        return;
    }
    if (mode == StopMode::kill) {
        process->signalGroupOrProcess(SIGKILL);
        Log::process().info("killed {} in tmux", Log::pub(id));
        return;
    }
    process->signalGroupOrProcess(SIGHUP);
    entry.escalation = armEscalation(execution.id());
    Log::process().info("hung up {} in tmux", Log::pub(id));
}

void ProcessManager::escalate(const ExecutionID &id) {
    std::optional<Execution> execution;
    std::optional<Hosted> hosted;
    std::shared_ptr<PseudoTerminal> terminal;
    table_.read(id, [&](const Entry &entry) {
        if (!entry.execution.isLive())
            return;
        execution = entry.execution;
        hosted = entry.hosted;
        terminal = entry.terminal;
    });
    if (!execution)
        return;
    const int number = execution->role() == ExecutionRole::shell ? SIGKILL : SIGTERM;
    Log::process().info("{} ignored SIGHUP; sending {}", Log::pub(id.description()),
                        Log::pub(signalName(number)));
    if (hosted && isLocal(*execution)) {
        if (const auto process = heldProcess(*execution, *hosted))
            process->signalGroupOrProcess(number);
        return;
    }
    if (terminal)
        terminal->signal(number);
}

// --- Stopping outside processes, and everything ---

bool ProcessManager::stopExternal(const ProcessRef &process, Date startedAt,
                                  ProcessInspecting &inspector, double tolerance) {
    if (!process.isLocal()) {
        Log::process().notice("declined to stop {}: it is on another machine",
                              Log::pub(process.description()));
        return false;
    }
    const std::int32_t pid = process.number();
    const auto isTheOneSeen = [&](const std::optional<Date> &start) {
        if (!start)
            return false;
        const double apart = std::chrono::duration<double>(*start - startedAt).count();
        return std::fabs(apart) <= tolerance;
    };
    // The handle keeps naming the process that had the pid when it was opened, so the start
    // time read while it lives is that process's, and the hang-up reaches that process only.
    const auto handle = ProcessHandle::open(pid);
    if (!handle || !isTheOneSeen(handle->startTime(inspector))) {
        Log::process().notice("declined to stop pid {}: it is not the process that was seen",
                              Log::pub(pid));
        return false;
    }
    if (isCodexService(pid, inspector))
        return false;
    if (!handle->signal(SIGHUP)) {
        Log::process().notice("could not hang up pid {}", Log::pub(pid));
        return false;
    }
    Log::process().info("hung up external pid {}", Log::pub(pid));

    const Date deadline = clock_->now() + externalWait;
    while (clock_->now() < deadline) {
        clock_->sleep(externalPollInterval, {});
        // Ended, or the pid now names another process: either way the one seen is gone.
        if (!isTheOneSeen(handle->startTime(inspector)))
            return true;
    }
    return false;
}

std::vector<Execution> ProcessManager::stopAll(bool includingHosted) {
    std::vector<Execution> kept;
    for (const Execution &execution : live()) {
        const auto host = execution.host().kind();
        const bool direct =
            host == ExecutionHost::Kind::remoteDirect || host == ExecutionHost::Kind::inProcess;
        const bool tmux =
            host == ExecutionHost::Kind::tmux || host == ExecutionHost::Kind::remoteTmux;
        // A console held in tmux always survives: the phone reaches the computer through it.
        if (execution.role() == ExecutionRole::console ? direct
                                                       : direct || (tmux && includingHosted))
            kept.push_back(execution);
    }

    std::vector<Execution> unreachable;
    std::vector<ExecutionID> onMachines;
    for (const Execution &execution : kept) {
        if (execution.host().kind() != ExecutionHost::Kind::remoteTmux) {
            stop(execution.id(), StopMode::hangUp);
            continue;
        }
        // Sessions on machines are stopped over the machine's connection, which the remote
        // hosting keeps; without it this computer cannot reach them.
        const auto machine = execution.host().machine();
        bool linked = false;
        if (machine) {
            std::lock_guard guard(lock_);
            linked = remote_.currentLink(*machine) != nullptr;
        }
        if (linked)
            onMachines.push_back(execution.id());
        else
            unreachable.push_back(execution);
    }
    {
        // Each hang-up there waits for its machine's answer: they go out together, and all
        // of them have been asked for when the block ends.
        std::vector<std::jthread> hangingUp;
        hangingUp.reserve(onMachines.size());
        for (const ExecutionID &id : onMachines)
            hangingUp.emplace_back([this, id] { stop(id, StopMode::hangUp); });
    }

    std::vector<StoppedTerminal> terminals;
    std::vector<Execution> hosted;
    for (const Execution &execution : kept) {
        table_.read(execution.id(), [&](const Entry &entry) {
            if (entry.hosted)
                hosted.push_back(entry.execution);
            else if (entry.terminal)
                terminals.push_back({execution.id(), entry.terminal});
        });
    }
    for (const auto &stopped : terminals)
        stopped.terminal->settle();
    settleStopped(hosted, terminals);
    return unreachable;
}

} // namespace corvane::core
