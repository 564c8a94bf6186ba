/*
 * Puts a session into the table as a held execution and prepares it for a viewer. The hold
 * overloads and holdOwn settle the kind, the history calls and the first size; holdAt then builds
 * buffer, slot and io, inserts the entry, attaches and arms the exit watch. That order matters,
 * because attach and armExitWatch are given only the id. Callbacks refer to the manager weakly and
 * reach it through later, so neither a buffer nor a watch keeps it alive.
 */
#include "CorvaneCore/Execution/ProcessManager.h"

#include "CorvaneCore/System/ProcessExitQueue.h"
#include "CorvaneCore/System/ProcessHandle.h"
#include "model/Log.h"

namespace corvane::core {

void ProcessManager::hold(const Execution &execution, const std::string &session,
                          const std::optional<std::filesystem::path> &supportDirectory,
                          const TmuxServer &server, const std::optional<SessionKey> &key) {
    holdOwn(execution, session, supportDirectory, server, key, {initialColumns, initialRows});
}

void ProcessManager::holdOwn(const Execution &execution, const std::string &session,
                             const std::optional<std::filesystem::path> &supportDirectory,
                             const TmuxServer &server, const std::optional<SessionKey> &key,
                             std::pair<int, int> size) {
    // Server and session name are captured by value, because these calls outlive the references
    // passed in.
    HistoryControl history{
        [server, session](int lines) { server.scrollHistory(session, lines); },
        [server, session] { server.leaveHistory(session); },
        [server, session] { return server.programTracksMouse(session); },
    };
    holdAt(execution, Hosted::Kind::own(), session, supportDirectory, std::move(history), key,
           size);
}

void ProcessManager::hold(const Execution &execution, Hosted::Kind kind, const std::string &session,
                          const std::optional<std::filesystem::path> &supportDirectory,
                          std::optional<HistoryControl> history,
                          const std::optional<SessionKey> &key) {
    holdAt(execution, std::move(kind), session, supportDirectory, std::move(history), key,
           {initialColumns, initialRows});
}

void ProcessManager::holdAt(const Execution &execution, Hosted::Kind kind,
                            const std::string &session,
                            const std::optional<std::filesystem::path> &supportDirectory,
                            std::optional<HistoryControl> history,
                            const std::optional<SessionKey> &key, std::pair<int, int> size) {
    const ExecutionID id = execution.id();
    auto buffer =
        std::make_shared<OutputBuffer>(outputHighWaterMark, outputLowWaterMark, id.description());
    // Its first viewer attaches at this size: a session's window takes the size of the viewer
    // that attached last.
    auto slot = std::make_shared<TerminalSlot>(nullptr, size.first, size.second);

    // The viewer in the slot holds the buffer through its output path, so the buffer holds the
    // slot weakly.
    buffer->setResumeReading(
        [weakSlot = std::weak_ptr<TerminalSlot>(slot), weak = weak_from_this(), id] {
            if (const auto slot = weakSlot.lock()) {
                if (const auto terminal = slot->current())
                    terminal->resumeReading();
            }
            later(weak, id, [id](ProcessManager &manager) { manager.viewCaughtUp(id); });
        });
    buffer->setPausing([weak = weak_from_this(), id](std::uint64_t pause) {
        later(weak, id, [id, pause](ProcessManager &manager) { manager.readerPaused(id, pause); });
    });

    auto io = std::make_shared<PseudoTerminalIO>(slot, buffer, std::move(history));
    Hosted hosted{std::move(kind), session, nullptr, 0,     0,
                  std::nullopt,    false,   false,   false, std::nullopt};
    table_.insert(Entry{execution, io, buffer, slot, supportDirectory, nullptr, nullptr,
                        std::move(hosted), key, std::nullopt, std::nullopt});
    // A session whose first viewer does not start stays held without one.
    (void)attach(id);
    armExitWatch(id);
    local_.startHostedSweep();
}

// Learns of the exit of the session's process by its pid. The watch is armed first and the process
// probed afterwards: an exit before the arming is found by the probe and a later one by the watch,
// so none falls between. An execution without a local pid gets no watch.
void ProcessManager::armExitWatch(const ExecutionID &id) {
    std::optional<std::int32_t> pid;
    table_.read(id, [&pid](const Entry &entry) {
        if (entry.hosted && entry.execution.pid())
            pid = entry.execution.pid()->localPID();
    });
    if (!pid)
        return;

    std::shared_ptr<ProcessExitWatch> watch;
    try {
        watch = exitQueue_->watch(*pid, [weak = weak_from_this(), id] {
            later(weak, id, [id](ProcessManager &manager) { manager.local_.paneExited(id); });
        });
    } catch (const std::exception &error) {
        // Most likely the process is gone already; the probe below finds that out.
        Log::process().debug("{}: no exit watch: {}", Log::pub(id.description()),
                             Log::priv(error.what()));
    }
    // A watch that failed to arm is stored as null and the probe still runs. If the entry went
    // away meanwhile, nothing is stored and no probe follows.
    const bool stored = table_.update(id, [&watch](Entry &entry) {
        if (!entry.hosted)
            return false;
        entry.hosted->exitWatch = watch;
        return true;
    });
    if (!stored)
        return;

    // A process that exits between the arming and this probe is reported by both, so paneExited
    // can arrive twice for one exit.
    if (!ProcessHandle::runs(*pid)) {
        later(id, [id](ProcessManager &manager) { manager.local_.paneExited(id); });
    } else {
        later(id, [id](ProcessManager &manager) { manager.local_.checkPaneAlive(id); });
    }
}

} // namespace corvane::core
