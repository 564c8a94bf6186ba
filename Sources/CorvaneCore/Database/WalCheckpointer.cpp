#include "CorvaneCore/Database/WalCheckpointer.h"

#include "CorvaneCore/Database/SQLiteConnection.h"
#include "model/Log.h"

#include <sqlite3.h>

#include <algorithm>
#include <exception>
#include <utility>

namespace corvane::core {

WalCheckpointer::WalCheckpointer(Connect connect, std::function<void()> truncate, Timing timing,
                                 Upkeep upkeep) {
    thread_ = std::jthread([shared = shared_, connect = std::move(connect),
                            truncate = std::move(truncate), timing,
                            upkeep = std::move(upkeep)](std::stop_token stop) mutable {
        run(stop, std::move(shared), std::move(connect), std::move(truncate), timing, upkeep);
    });
}

WalCheckpointer::~WalCheckpointer() {
    // The thread holds nothing of the pool's: the pool may go on any thread but this one.
    thread_.request_stop();
    thread_.join();
}

void WalCheckpointer::committed() {
    {
        std::lock_guard lock(shared_->mutex);
        shared_->lastCommit = Clock::now();
        if (!shared_->firstOwed)
            shared_->firstOwed = shared_->lastCommit;
        shared_->upkeepOwed = true;
        shared_->settledUpkeepOwed = true;
    }
    shared_->wake.notify_one();
}

void WalCheckpointer::logGrew() {
    {
        std::lock_guard lock(shared_->mutex);
        shared_->copyNow = true;
        if (!shared_->firstOwed)
            shared_->firstOwed = Clock::now();
    }
    shared_->wake.notify_one();
}

void WalCheckpointer::writing() {
    // The same as a commit: a write that commits nothing still interrupted the upkeep, which
    // then picks up again once writes pause.
    committed();
}

std::optional<WalCheckpointer::Clock::time_point> WalCheckpointer::copyDue(const Shared &shared,
                                                                           const Timing &timing) {
    if (!shared.firstOwed)
        return std::nullopt;
    if (shared.copyNow)
        return Clock::now();
    return std::min(shared.lastCommit + timing.quiet, *shared.firstOwed + timing.longest);
}

std::optional<WalCheckpointer::Clock::time_point> WalCheckpointer::upkeepDue(const Shared &shared,
                                                                             const Timing &timing,
                                                                             const Upkeep &upkeep,
                                                                             Pause pause) {
    if (!upkeep || !(pause == Pause::settled ? shared.settledUpkeepOwed : shared.upkeepOwed))
        return std::nullopt;
    return shared.lastCommit + (pause == Pause::settled ? timing.quiet : timing.upkeepQuiet);
}

void WalCheckpointer::run(std::stop_token stop, std::shared_ptr<Shared> shared, Connect connect,
                          std::function<void()> truncate, Timing timing, const Upkeep &upkeep) {
    std::unique_ptr<SQLiteConnection> connection;
    std::unique_lock lock(shared->mutex);
    while (!stop.stop_requested()) {
        if (!shared->wake.wait(lock, stop, [&] {
                return copyDue(*shared, timing) ||
                       upkeepDue(*shared, timing, upkeep, Pause::brief) ||
                       upkeepDue(*shared, timing, upkeep, Pause::settled);
            }))
            break;
        const auto copy = copyDue(*shared, timing);
        const auto brief = upkeepDue(*shared, timing, upkeep, Pause::brief);
        const auto settled = upkeepDue(*shared, timing, upkeep, Pause::settled);
        const auto due = std::min({copy.value_or(Clock::time_point::max()),
                                   brief.value_or(Clock::time_point::max()),
                                   settled.value_or(Clock::time_point::max())});
        const auto now = Clock::now();
        if (now < due) {
            // A later commit moves the moments on; the wait starts over with them.
            shared->wake.wait_until(lock, stop, due, [&] { return shared->copyNow; });
            continue;
        }
        if (!copy || now < *copy) {
            // Only the upkeep is due: it runs in this pause, the copy waits for its own. The
            // settled pause can come without a copy, when one beside the writes took the log
            // just before it.
            lock.unlock();
            keepUp(stop, *shared, upkeep,
                   settled && now >= *settled ? Pause::settled : Pause::brief, connection, connect);
            lock.lock();
            continue;
        }
        // What commits after this moment add is owed again.
        shared->firstOwed.reset();
        shared->copyNow = false;
        // While commits go on, the log file is kept at its size: the writer writes it again
        // from its start, which costs less than growing it afresh.
        const bool paused = Clock::now() >= shared->lastCommit + timing.quiet;
        lock.unlock();
        bool copiedAll = false;
        const bool done = checkpoint(*shared, connection, connect, copiedAll);
        if (paused && copiedAll && !stop.stop_requested())
            truncate();
        if (paused && upkeep)
            keepUp(stop, *shared, upkeep, Pause::settled, connection, connect);
        lock.lock();
        if (!done) {
            // The copy stays owed and the connection is tried again in a moment; until then
            // commits only move the moment on.
            if (!shared->firstOwed)
                shared->firstOwed = Clock::now();
            shared->wake.wait_for(lock, stop, retryAfterFailedOpen, [] { return false; });
        }
    }
}

void WalCheckpointer::keepUp(const std::stop_token &stop, Shared &shared, const Upkeep &upkeep,
                             Pause pause, std::unique_ptr<SQLiteConnection> &connection,
                             const Connect &connect) {
    Clock::time_point pausedAfter;
    {
        std::lock_guard lock(shared.mutex);
        if (!(pause == Pause::settled ? shared.settledUpkeepOwed : shared.upkeepOwed))
            return;
        pausedAfter = shared.lastCommit;
    }
    for (int steps = 1; !stop.stop_requested(); ++steps) {
        const bool more = upkeep(pause);
        if (more && steps % stepsPerCheckpoint == 0) {
            bool copiedAll = false;
            checkpoint(shared, connection, connect, copiedAll);
        }
        std::lock_guard lock(shared.mutex);
        // A write in the meantime: the writer is busy again, and the upkeep waits for the next
        // pause (the write has marked it owed).
        if (shared.lastCommit != pausedAfter)
            return;
        if (!more) {
            // A settled pause's work takes in a brief one's.
            shared.upkeepOwed = false;
            if (pause == Pause::settled)
                shared.settledUpkeepOwed = false;
            // What the steps wrote is in the log now, owed to the file like a commit's pages.
            if (!shared.firstOwed)
                shared.firstOwed = Clock::now();
            return;
        }
    }
}

bool WalCheckpointer::checkpoint(Shared &shared, std::unique_ptr<SQLiteConnection> &connection,
                                 const Connect &connect, bool &copiedAll) {
    try {
        if (!connection)
            connection = connect();
    } catch (const std::exception &error) {
        // The close still copies the log; it only takes longer. Said once, not at every retry.
        if (!std::exchange(shared.openFailureSaid, true))
            Log::store().error("the log checkpointer could not open the database: {}",
                               Log::priv(error.what()));
        return false;
    }
    int logFrames = 0, copiedFrames = 0;
    const int result = sqlite3_wal_checkpoint_v2(
        connection->handle(), nullptr, SQLITE_CHECKPOINT_PASSIVE, &logFrames, &copiedFrames);
    // Busy: another checkpoint (a commit's own) runs; the next commit asks again.
    if (result != SQLITE_OK && result != SQLITE_BUSY)
        Log::store().notice("a log checkpoint failed: {}",
                            Log::pub(std::string(sqlite3_errstr(result))));
    copiedAll = result == SQLITE_OK && logFrames > 0 && copiedFrames == logFrames;
    return true;
}

} // namespace corvane::core
