#include "CorvaneCore/Database/WalCheckpointer.h"

#include "CorvaneCore/Database/SQLiteConnection.h"
#include "CorvaneCore/System/SystemClock.h"
#include "model/Log.h"

#include <sqlite3.h>

#include <algorithm>
#include <exception>
#include <utility>

namespace corvane::core {

WalCheckpointer::WalCheckpointer(Connect connect, std::function<void()> truncate, Timing timing,
                                 Upkeep upkeep, std::shared_ptr<Clock> clock, UpkeepStart start,
                                 DiskFull diskFull) {
    shared_->clock = clock ? std::move(clock) : std::make_shared<MonotonicClock>();
    shared_->diskFull = std::move(diskFull);
    shared_->upkeepHeld = start == UpkeepStart::held;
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
    noteWrite(true);
}

void WalCheckpointer::noteWrite(bool committed) {
    {
        std::lock_guard lock(shared_->mutex);
        // A commit found room: a copy that failed for a full disk is due as any other.
        if (committed)
            shared_->retryAfterFullDisk.reset();
        shared_->lastCommit = shared_->clock->now();
        if (!shared_->firstOwed)
            shared_->firstOwed = shared_->lastCommit;
        // An upkeep that had caught up is due again in the brief pause, sooner than the moment
        // the thread waits for (the copy's): it wakes to wait for the pause instead.
        if (!std::exchange(shared_->upkeepOwed, true) && shared_->wakeEarly)
            shared_->wakeEarly->request_stop();
        shared_->settledUpkeepOwed = true;
    }
    shared_->wake.notify_one();
}

void WalCheckpointer::oweCopy(Shared &shared) {
    shared.copyNow = true;
    shared.retryAfterFullDisk.reset();
    if (!shared.firstOwed)
        shared.firstOwed = shared.clock->now();
    if (shared.wakeEarly)
        shared.wakeEarly->request_stop();
}

void WalCheckpointer::logGrew() {
    {
        std::lock_guard lock(shared_->mutex);
        oweCopy(*shared_);
    }
    shared_->wake.notify_one();
}

bool WalCheckpointer::copyAndWait(std::chrono::milliseconds most) {
    std::unique_lock lock(shared_->mutex);
    // Copies run one after another: the one after those begun so far begins after this call.
    const std::uint64_t awaited = shared_->copiesBegun + 1;
    oweCopy(*shared_);
    shared_->wake.notify_one();
    std::stop_source ended;
    if (shared_->copiesEnded < awaited && !shared_->stopped) {
        shared_->copiesAwaited.push_back({awaited, &ended});
        lock.unlock();
        shared_->clock->sleep(most, ended.get_token());
        lock.lock();
        std::erase_if(shared_->copiesAwaited,
                      [&](const Shared::CopyAwaited &each) { return each.ended == &ended; });
    }
    return shared_->copiesEnded >= awaited && shared_->lastFailedCopy < awaited;
}

void WalCheckpointer::endCopiesAwaited(Shared &shared, bool all) {
    for (const auto &each : shared.copiesAwaited)
        if (all || each.copy <= shared.copiesEnded)
            each.ended->request_stop();
}

void WalCheckpointer::allowUpkeep() {
    {
        std::lock_guard lock(shared_->mutex);
        shared_->upkeepHeld = false;
        if (shared_->wakeEarly)
            shared_->wakeEarly->request_stop();
    }
    shared_->wake.notify_one();
}

void WalCheckpointer::writing() {
    // A write that commits nothing still interrupted the upkeep, which then picks up again once
    // writes pause.
    noteWrite(false);
}

std::optional<Date> WalCheckpointer::copyDue(const Shared &shared, const Timing &timing) {
    if (!shared.firstOwed)
        return std::nullopt;
    if (shared.copyNow)
        return shared.clock->now();
    const Date due = std::min(shared.lastCommit + timing.quiet, *shared.firstOwed + timing.longest);
    return shared.retryAfterFullDisk ? std::max(due, *shared.retryAfterFullDisk) : due;
}

std::optional<Date> WalCheckpointer::upkeepDue(const Shared &shared, const Timing &timing,
                                               const Upkeep &upkeep, Pause pause) {
    if (!upkeep || shared.upkeepHeld ||
        !(pause == Pause::settled ? shared.settledUpkeepOwed : shared.upkeepOwed))
        return std::nullopt;
    const Date due =
        shared.lastCommit + (pause == Pause::settled ? timing.quiet : timing.upkeepQuiet);
    // A step that found the disk full waits for a commit (which found room) or its retry.
    return shared.upkeepFoundDiskFull && shared.retryAfterFullDisk
               ? std::max(due, *shared.retryAfterFullDisk)
               : due;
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
        const auto due = std::min({copy.value_or(Date::max()), brief.value_or(Date::max()),
                                   settled.value_or(Date::max())});
        const auto now = shared->clock->now();
        if (now < due) {
            // A later commit moves the moments on; the wait starts over with them.
            waitUntil(lock, stop, *shared, due);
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
        const bool paused = shared->clock->now() >= shared->lastCommit + timing.quiet;
        lock.unlock();
        bool copiedAll = false;
        const Copy outcome = checkpoint(*shared, connection, connect, copiedAll);
        // After a full disk, the room the log holds is given back at once.
        if ((paused || shared->emptyOnceCopied) && copiedAll && !stop.stop_requested()) {
            shared->emptyOnceCopied = false;
            truncate();
        }
        // On a disk still full the upkeep waits for the copy's next try.
        if (paused && upkeep && outcome != Copy::diskFull)
            keepUp(stop, *shared, upkeep, Pause::settled, connection, connect);
        lock.lock();
        if (outcome == Copy::notOpened) {
            // The copy stays owed and the connection is tried again in a moment; until then
            // commits only move the moment on.
            if (!shared->firstOwed)
                shared->firstOwed = shared->clock->now();
            waitUntil(lock, stop, *shared, shared->clock->now() + retryAfterFailedOpen);
        }
    }
    // No copy waited for comes any more.
    shared->stopped = true;
    endCopiesAwaited(*shared, true);
}

void WalCheckpointer::waitUntil(std::unique_lock<std::mutex> &lock, const std::stop_token &stop,
                                Shared &shared, Date until) {
    if (shared.copyNow)
        return;
    std::stop_source woken;
    shared.wakeEarly = &woken;
    lock.unlock();
    {
        std::stop_callback stopping(stop, [&woken] { woken.request_stop(); });
        shared.clock->sleep(until - shared.clock->now(), woken.get_token());
    }
    lock.lock();
    shared.wakeEarly = nullptr;
}

void WalCheckpointer::keepUp(const std::stop_token &stop, Shared &shared, const Upkeep &upkeep,
                             Pause pause, std::unique_ptr<SQLiteConnection> &connection,
                             const Connect &connect) {
    Date pausedAfter;
    {
        std::lock_guard lock(shared.mutex);
        if (shared.upkeepHeld ||
            !(pause == Pause::settled ? shared.settledUpkeepOwed : shared.upkeepOwed))
            return;
        pausedAfter = shared.lastCommit;
    }
    for (int steps = 1; !stop.stop_requested(); ++steps) {
        const Step step = upkeep(pause);
        shared.upkeepFoundDiskFull = step == Step::diskFull;
        tellDiskFull(shared);
        if (step == Step::diskFull) {
            // Still owed, and tried again as a copy that failed for a full disk is.
            std::lock_guard lock(shared.mutex);
            retryAfterFullDisk(shared);
            return;
        }
        if (!shared.copyFoundDiskFull)
            shared.fullDiskTries = 0;
        const bool more = step == Step::more;
        bool grew = false;
        {
            std::lock_guard lock(shared.mutex);
            grew = std::exchange(shared.copyNow, false);
        }
        // A log grown large is copied between steps too: left until they end, it grew past
        // the size at which a commit copies it itself, and that commit waited a second.
        if (grew || (more && steps % stepsPerCheckpoint == 0)) {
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
                shared.firstOwed = shared.clock->now();
            return;
        }
    }
}

WalCheckpointer::Copy WalCheckpointer::checkpoint(Shared &shared,
                                                  std::unique_ptr<SQLiteConnection> &connection,
                                                  const Connect &connect, bool &copiedAll) {
    std::uint64_t number = 0;
    {
        std::lock_guard lock(shared.mutex);
        number = ++shared.copiesBegun;
    }
    struct Ended {
        Shared &shared;
        std::uint64_t number;
        bool failed = false;
        ~Ended() {
            std::lock_guard lock(shared.mutex);
            ++shared.copiesEnded;
            if (failed)
                shared.lastFailedCopy = number;
            endCopiesAwaited(shared, false);
        }
    } ended{shared, number};
    try {
        if (!connection)
            connection = connect();
    } catch (const std::exception &error) {
        // The close still copies the log; it only takes longer. Said once, not at every retry.
        if (!std::exchange(shared.openFailureSaid, true))
            Log::store().error("the log checkpointer could not open the database: {}",
                               Log::priv(error.what()));
        ended.failed = true;
        return Copy::notOpened;
    }
    int logFrames = 0, copiedFrames = 0;
    const int result = sqlite3_wal_checkpoint_v2(
        connection->handle(), nullptr, SQLITE_CHECKPOINT_PASSIVE, &logFrames, &copiedFrames);
    copiedAll = result == SQLITE_OK && logFrames > 0 && copiedFrames == logFrames;
    if (result == SQLITE_FULL || result == SQLITE_OK) {
        shared.copyFoundDiskFull = result == SQLITE_FULL;
        tellDiskFull(shared);
    }
    if (result == SQLITE_FULL) {
        // Said once while the disk stays full, not at every try.
        if (!std::exchange(shared.fullDiskSaid, true))
            Log::store().notice("a log checkpoint failed: {}",
                                Log::pub(std::string(sqlite3_errstr(result))));
        oweCopyAfterFullDisk(shared);
        ended.failed = true;
        return Copy::diskFull;
    }
    // Busy: another checkpoint (a commit's own) runs; the next commit asks again.
    if (result != SQLITE_OK && result != SQLITE_BUSY)
        Log::store().notice("a log checkpoint failed: {}",
                            Log::pub(std::string(sqlite3_errstr(result))));
    if (result == SQLITE_OK) {
        shared.fullDiskSaid = false;
        if (!shared.upkeepFoundDiskFull)
            shared.fullDiskTries = 0;
    }
    return Copy::ran;
}

void WalCheckpointer::oweCopyAfterFullDisk(Shared &shared) {
    shared.emptyOnceCopied = true;
    std::lock_guard lock(shared.mutex);
    if (!shared.firstOwed)
        shared.firstOwed = shared.clock->now();
    retryAfterFullDisk(shared);
}

void WalCheckpointer::retryAfterFullDisk(Shared &shared) {
    const auto wait = std::min<std::chrono::seconds>(firstRetryAfterFullDisk *
                                                         (1 << std::min(shared.fullDiskTries, 6)),
                                                     longestRetryAfterFullDisk);
    ++shared.fullDiskTries;
    shared.retryAfterFullDisk = shared.clock->now() + wait;
}

void WalCheckpointer::tellDiskFull(Shared &shared) {
    const bool full = shared.copyFoundDiskFull || shared.upkeepFoundDiskFull;
    if (full == shared.toldDiskFull)
        return;
    shared.toldDiskFull = full;
    if (shared.diskFull)
        shared.diskFull(full);
}

} // namespace corvane::core
