#include "CorvaneCore/ProcessManager.h"
#include "CorvaneCore/System/ProcessExitQueue.h"
#include "model/Log.h"

#include <algorithm>
#include <chrono>
#include <thread>
#include <utility>

namespace corvane::core {

namespace {

constexpr std::chrono::seconds sweepInterval{3};
constexpr std::chrono::milliseconds paneLookInterval{20};
// After the first look at a pane, how many more are made while it still lives.
constexpr int paneLookRepeats = 24;

} // namespace

void ProcessManager::checkPaneAlive(const ExecutionID &id) {
    std::string session;
    std::optional<std::int32_t> pid;
    {
        std::lock_guard guard(lock_);
        const auto found = entries_.find(id);
        if (found == entries_.end() || !found->second.hosted ||
            found->second.hosted->kind.kase() != Hosted::Kind::Case::own || !tmux_)
            return;
        session = found->second.hosted->session;
        const auto &process = found->second.execution.pid();
        pid = process ? process->localPID() : std::nullopt;
    }
    const auto pane = tmux_->pane(session, pid);
    if (pane && pane->isDead)
        paneExited(id);
}

void ProcessManager::startHostedSweep() {
    std::lock_guard guard(lock_);
    if (hostedSweep_ || !tmux_)
        return;
    hostedSweep_ =
        std::make_shared<Task>([manager = weak_from_this(), clock = clock_](std::stop_token stop) {
            while (!stop.stop_requested()) {
                clock->sleep(sweepInterval, stop);
                if (stop.stop_requested())
                    return;
                const auto self = manager.lock();
                if (!self || !self->sweepHostedPanes())
                    return;
            }
        });
}

bool ProcessManager::sweepHostedPanes() {
    std::vector<ExecutionID> running;
    std::shared_ptr<Task> finished;
    bool sweeping = true;
    {
        std::lock_guard guard(lock_);
        for (const auto &[id, entry] : entries_) {
            if (entry.hosted && entry.hosted->kind.kase() == Hosted::Kind::Case::own &&
                entry.execution.isLive())
                running.push_back(id);
        }
        if (running.empty() || !tmux_) {
            // Released outside the lock; the next holding starts a new sweep.
            finished = std::move(hostedSweep_);
            sweeping = false;
        }
    }
    if (!sweeping)
        return false;

    const auto listing = tmux_->panes();
    // Nothing is concluded from a listing that failed; the next tick tries again.
    if (!listing.isComplete())
        return true;
    for (const ExecutionID &id : running) {
        std::string session;
        std::optional<std::int32_t> pid;
        {
            std::lock_guard guard(lock_);
            const auto found = entries_.find(id);
            if (found == entries_.end() || !found->second.hosted)
                continue;
            session = found->second.hosted->session;
            const auto &process = found->second.execution.pid();
            pid = process ? process->localPID() : std::nullopt;
        }
        const auto pane =
            std::find_if(listing.panes->begin(), listing.panes->end(), [&](const auto &pane) {
                return pane.session == session && pid && pane.pid == *pid;
            });
        if (pane != listing.panes->end() && !pane->isDead)
            continue;
        paneExited(id);
    }
    return true;
}

void ProcessManager::paneExited(const ExecutionID &id) {
    std::string session;
    std::optional<std::int32_t> pid;
    std::optional<Hosted::Kind> kind;
    {
        std::lock_guard guard(lock_);
        const auto found = entries_.find(id);
        if (found == entries_.end() || !found->second.execution.isLive() || !found->second.hosted)
            return;
        kind = found->second.hosted->kind;
        session = found->second.hosted->session;
        const auto &process = found->second.execution.pid();
        pid = process ? process->localPID() : std::nullopt;
    }
    if (kind->kase() == Hosted::Kind::Case::foreign) {
        foreignProcessExited(id, session, kind->navigator());
        return;
    }
    if (!tmux_)
        return;

    // tmux may not have marked the pane dead yet when the process's own exit is seen first, and
    // it shows a pane dead as soon as its terminal closes, a moment before it has collected the
    // process's status: a dead pane without status or signal is looked at again too. This
    // waits for tmux, a real program, so it waits in real time, not on the manager's clock.
    const auto settled = [](const std::optional<TmuxServer::Pane> &pane) {
        return !pane || (pane->isDead && (pane->deadStatus || pane->deadSignal));
    };
    auto pane = tmux_->pane(session, pid);
    for (int repeat = 0; repeat < paneLookRepeats && !settled(pane); ++repeat) {
        std::this_thread::sleep_for(paneLookInterval);
        pane = tmux_->pane(session, pid);
    }
    const ExitStatus status =
        pane && pane->isDead ? pane->exit().value_or(ExitStatus::unknown()) : ExitStatus::unknown();

    std::shared_ptr<Task> escalation;
    std::shared_ptr<ProcessExitWatch> exitWatch;
    std::optional<Execution> ended;
    std::optional<std::filesystem::path> supportDirectory;
    std::shared_ptr<OutputBuffer> buffer;
    bool viewed = false;
    {
        std::lock_guard guard(lock_);
        const auto found = entries_.find(id);
        // Of several reports of one end, only the first records it.
        if (found == entries_.end() || !found->second.execution.isLive() || !found->second.hosted)
            return;
        Entry &entry = found->second;
        escalation = std::move(entry.escalation);
        exitWatch = std::move(entry.hosted->exitWatch);
        entry.execution = entry.execution.ended(status);
        ended = entry.execution;
        supportDirectory = entry.supportDirectory;
        buffer = entry.buffer;
        viewed = entry.terminal != nullptr;
    }
    if (escalation)
        escalation->cancel();
    if (exitWatch)
        exitWatch->cancel();
    removeSupportDirectory(supportDirectory);

    // A viewer keeps showing the dead pane's last screen; the session goes when the execution
    // is discarded.
    if (!viewed) {
        tmux_->killSession(session);
        if (buffer)
            buffer->finish();
    }
    Log::process().info("{} ended in tmux: {}", Log::pub(id.description()),
                        Log::pub(exitDescription(status)));
    postEnded(*ended);
}

} // namespace corvane::core
