#include "CorvaneCore/Execution/LocalExecutionHost.h"
#include "CorvaneCore/Execution/ProcessManager.h"
#include "CorvaneCore/Execution/ProcessManagerSupport.h"
#include "CorvaneCore/System/ProcessExitQueue.h"
#include "CorvaneCore/System/ProcessHandle.h"
#include "model/Log.h"

#include <algorithm>
#include <chrono>
#include <utility>

namespace corvane::core {

namespace {

constexpr std::chrono::seconds sweepInterval{3};
// How soon a pane whose end tmux has not told yet is looked at again.
constexpr std::chrono::milliseconds paneLookInterval{100};
// How long a pane is looked at again before its end is recorded as far as tmux tells it. tmux
// may leave an ended pane's process uncollected, and so its status unknown, until it is told to
// collect it.
constexpr std::chrono::seconds paneSettleLimit{10};

// The lane of the sweep's own work, apart from every execution's.
const std::string sweepLane = "pane-sweep";

// Whether the look tells how the pane ended: gone, or dead with a status or a signal.
bool tellsTheEnd(const std::optional<TmuxServer::Pane> &pane) {
    return !pane || (pane->isDead && (pane->deadStatus || pane->deadSignal));
}

} // namespace

void LocalExecutionHost::checkPaneAlive(const ExecutionID &id) {
    std::string session;
    std::optional<std::int32_t> pid;
    const bool own = table_.read(id, [&](const Entry &entry) {
        if (!entry.hosted || entry.hosted->kind.kase() != Hosted::Kind::Case::own ||
            !context_.tmux())
            return false;
        session = entry.hosted->session;
        const auto &process = entry.execution.pid();
        pid = process ? process->localPID() : std::nullopt;
        return true;
    });
    if (!own)
        return;
    const auto pane = context_.tmux()->pane(session, pid);
    if (pane && pane->isDead)
        paneExited(id);
}

void LocalExecutionHost::startHostedSweep() {
    {
        std::lock_guard guard(lock_);
        if (sweeping_ || !context_.tmux())
            return;
        sweeping_ = true;
    }
    scheduleSweep(sweepInterval);
}

void LocalExecutionHost::scheduleSweep(std::chrono::nanoseconds delay) {
    std::uint64_t ticket = 0;
    {
        std::lock_guard guard(lock_);
        const Date due = context_.clock()->now() + delay;
        if (!sweeping_ || (sweepDue_ && *sweepDue_ <= due))
            return;
        sweepDue_ = due;
        ticket = ++sweepTicket_;
    }
    context_.runLater(delay, sweepLane, [this, ticket] { sweepTicked(ticket); });
}

void LocalExecutionHost::sweepTicked(std::uint64_t ticket) {
    {
        std::lock_guard guard(lock_);
        // A tick that a sooner one replaced.
        if (ticket != sweepTicket_)
            return;
        sweepDue_.reset();
    }
    if (sweepHostedPanes())
        scheduleSweep(sweepInterval);
}

bool LocalExecutionHost::sweepHostedPanes() {
    std::vector<ExecutionID> running;
    {
        std::lock_guard guard(lock_);
        running = table_.ids([](const Entry &entry) {
            return entry.hosted && entry.hosted->kind.kase() == Hosted::Kind::Case::own &&
                   entry.execution.isLive();
        });
        if (running.empty() || !context_.tmux()) {
            // The next holding starts a new sweep.
            sweeping_ = false;
            sweepDue_.reset();
            ++sweepTicket_;
            return false;
        }
    }

    const auto listing = context_.tmux()->panes();
    // Nothing is concluded from a listing that failed; the next tick tries again.
    if (!listing.isComplete())
        return true;
    for (const ExecutionID &id : running) {
        std::string session;
        std::optional<std::int32_t> pid;
        bool endSeen = false;
        const bool held = table_.read(id, [&](const Entry &entry) {
            if (!entry.hosted)
                return false;
            session = entry.hosted->session;
            endSeen = entry.hosted->endSeenAt.has_value();
            const auto &process = entry.execution.pid();
            pid = process ? process->localPID() : std::nullopt;
            return true;
        });
        if (!held)
            continue;
        const auto pane =
            std::find_if(listing.panes->begin(), listing.panes->end(), [&](const auto &pane) {
                return pane.session == session && pid && pane.pid == *pid;
            });
        if (pane != listing.panes->end() && !pane->isDead && !endSeen)
            continue;
        concludePane(id, pane != listing.panes->end() ? std::optional(*pane) : std::nullopt);
    }
    return true;
}

void LocalExecutionHost::paneExited(const ExecutionID &id) {
    std::string session;
    std::optional<std::int32_t> pid;
    std::optional<Hosted::Kind> kind;
    const bool held = table_.read(id, [&](const Entry &entry) {
        if (!entry.execution.isLive() || !entry.hosted)
            return false;
        kind = entry.hosted->kind;
        session = entry.hosted->session;
        const auto &process = entry.execution.pid();
        pid = process ? process->localPID() : std::nullopt;
        return true;
    });
    if (!held)
        return;
    if (kind->kase() == Hosted::Kind::Case::foreign) {
        context_.foreignProcessExited(id, session, kind->navigator());
        return;
    }
    if (!context_.tmux())
        return;
    concludePane(id, context_.tmux()->pane(session, pid));
}

void LocalExecutionHost::concludePane(const ExecutionID &id,
                                      const std::optional<TmuxServer::Pane> &pane) {
    // tmux may not have marked the pane dead yet when the process's own exit is seen first, and
    // it shows a pane dead as soon as its terminal closes, before it has collected the
    // process's status: such a pane is looked at again later, on this execution's lane, so
    // that no other execution waits for it.
    if (!tellsTheEnd(pane)) {
        // Its process may have ended and still wait for tmux to collect it.
        if (pane && pane->isDead && !ProcessHandle::runs(pane->pid))
            context_.tmux()->collectEndedProcesses();
        bool again = false;
        const bool held = table_.update(id, [&](Entry &entry) {
            if (!entry.execution.isLive() || !entry.hosted)
                return false;
            auto &endSeenAt = entry.hosted->endSeenAt;
            const Date now = context_.clock()->now();
            // A clock set back starts the wait again, so that it stays bounded.
            if (!endSeenAt || now < *endSeenAt)
                endSeenAt = now;
            again = now - *endSeenAt < paneSettleLimit;
            return true;
        });
        if (!held)
            return;
        if (again) {
            context_.runLater(paneLookInterval, id.description(), [this, id] { paneExited(id); });
            return;
        }
    }
    const ExitStatus status =
        pane && pane->isDead ? pane->exit().value_or(ExitStatus::unknown()) : ExitStatus::unknown();

    std::shared_ptr<Task> escalation;
    std::shared_ptr<ProcessExitWatch> exitWatch;
    std::optional<Execution> ended;
    std::optional<std::filesystem::path> supportDirectory;
    std::shared_ptr<OutputBuffer> buffer;
    std::string session;
    std::optional<std::int32_t> pid;
    bool viewed = false;
    const bool recorded = table_.update(id, [&](Entry &entry) {
        // Of several reports of one end, only the first records it.
        if (!entry.execution.isLive() || !entry.hosted)
            return false;
        escalation = std::move(entry.escalation);
        exitWatch = std::move(entry.hosted->exitWatch);
        entry.hosted->endSeenAt.reset();
        entry.execution = entry.execution.ended(status);
        ended = entry.execution;
        supportDirectory = entry.supportDirectory;
        buffer = entry.buffer;
        session = entry.hosted->session;
        const auto &process = entry.execution.pid();
        pid = process ? process->localPID() : std::nullopt;
        viewed = entry.terminal != nullptr;
        return true;
    });
    if (!recorded)
        return;
    if (escalation)
        escalation->cancel();
    if (exitWatch)
        exitWatch->cancel();
    ProcessManager::removeSupportDirectory(supportDirectory);

    // A viewer keeps showing the dead pane's last screen; the session goes when the execution
    // is discarded.
    if (!viewed) {
        keepLastScreen(id, session, pid);
        context_.tmux()->killSession(session);
        if (buffer)
            buffer->finish();
    }
    Log::process().info("{} ended in tmux: {}", Log::pub(id.description()),
                        Log::pub(processmanager::exitDescription(status)));
    context_.postEnded(*ended);
}

void LocalExecutionHost::keepLastScreen(const ExecutionID &id, const std::string &session,
                                        std::optional<std::int32_t> pid) {
    const auto pane = context_.tmux()->paneID(session, pid);
    auto screen = pane ? context_.tmux()->capture(pane->identity) : std::nullopt;
    if (!screen)
        return;
    table_.update(id, [&](Entry &entry) {
        if (!entry.hosted)
            return false;
        entry.hosted->lastScreen = std::move(screen);
        return true;
    });
}

bool LocalExecutionHost::isSweeping() const {
    std::lock_guard guard(lock_);
    return sweeping_;
}

} // namespace corvane::core
