#pragma once

#include "model/WallClock.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <thread>
#include <vector>

namespace corvane::core {

class SQLiteConnection;

// Copies the write-ahead log into the database file on a thread of its own, once commits have
// been quiet for `quiet` (or, while they go on, `longest` after the first commit it was told
// of, or at once when told the log grew large), so that closing the database finds little or
// nothing left to copy and sync, and the writer never copies a large log inside a commit.
//
// The copy is SQLite's passive checkpoint on a connection of its own: it waits for no reader or
// writer, and the writer goes on committing meanwhile. `connect` opens that connection on the
// checkpointer's thread, on its first checkpoint, and again a moment after a failed try (a file
// busy at its first use, say), the copy owed meanwhile. When commits paused and the whole log got
// copied, `truncate` is asked to empty the log file, which the close would otherwise delete,
// freeing its blocks while the program waits. The destructor stops the thread and waits for a
// checkpoint under way.
//
// Once commits have paused for `upkeepQuiet`, far shorter than the copy's pause, `upkeep` (when
// given) runs on the same thread: one step of the writer's own upkeep, again and again while it
// answers that more is owed and no write comes in between. A write about to begin (`writing`)
// stops it after the step under way, so the writer waits for one step at most; the upkeep starts
// over at the next pause. So the upkeep also fills the short gaps between the writes of a long
// run of them (an index's cycles), rather than leaving its work to pile up until they end. Its
// steps' own writes are copied at the next checkpoint, like any commit's. Once commits have
// paused for `quiet` as well (after the log is emptied, or without a copy when one beside the
// writes took it just before), the upkeep runs again, told that the writes have settled: work
// that pays only once a run of writes is over (a pass of the index, say) waits for that pause,
// rather than being done again after each write of the run.
//
// Every pause is measured on `clock` (the monotonic clock unless given), so that a test steps
// time rather than waiting for it. An upkeep made `held` runs only once `allowUpkeep` is called
// (start-up holds it until the first window has its list and the first index pass has settled);
// the copy does not wait for that.
//
// While commits go on, a copy beside them never copies the whole log, since commits come during
// it, and the log starts over only at a write that begins once all of it is copied. A writer
// that wants the log to start over has it copied by `copyAndWait`, beside the writes, and then
// copies the few pages committed meanwhile itself, between two writes (DatabasePool).
//
// A copy that fails for a full disk (the file could not grow to take the log in) stays owed: it
// is tried again after a commit, or a while later on the clock, longer each time the disk is
// still full (a minute at the longest), and once a copy takes the whole log the log is emptied,
// whether commits paused or not, so that the disk gets back the room the log held. An upkeep step
// that fails for a full disk stays owed in the same way. `diskFull` is told, on the
// checkpointer's thread, when a copy or a step first fails for a full disk (true) and when each
// kind that failed has worked since (false): no write of the writer's may fail meanwhile, so
// this is the only word that the disk is full.
class WalCheckpointer {
public:
    struct Timing {
        std::chrono::milliseconds quiet;
        std::chrono::milliseconds longest;
        std::chrono::milliseconds upkeepQuiet{10};
    };

    // The pause an upkeep step runs in: a short gap between writes that may go on, or the
    // pause of `Timing::quiet` that follows a run of writes.
    enum class Pause { brief, settled };
    // What a step of upkeep came to: all that was owed in that pause is done, more is owed, or
    // it could not be written for a full disk (undone, still owed).
    enum class Step { done, more, diskFull };

    using Connect = std::function<std::unique_ptr<SQLiteConnection>()>;
    // One step of upkeep.
    using Upkeep = std::function<Step(Pause)>;
    using DiskFull = std::function<void(bool full)>;
    enum class UpkeepStart { atOnce, held };
    WalCheckpointer(Connect connect, std::function<void()> truncate, Timing timing,
                    Upkeep upkeep = {}, std::shared_ptr<Clock> clock = nullptr,
                    UpkeepStart start = UpkeepStart::atOnce, DiskFull diskFull = {});
    ~WalCheckpointer();
    WalCheckpointer(const WalCheckpointer &) = delete;
    WalCheckpointer &operator=(const WalCheckpointer &) = delete;

    // A commit added to the log.
    void committed();
    // The log has grown large: it is copied now, whether commits paused or not.
    void logGrew();
    // The same, and waits up to `most` (on the clock) for a copy begun after the call to end:
    // true when it ran, what was committed before the call then in the file; false when it
    // could not open its connection, took longer, or the checkpointer stopped. Called without
    // any lock of the writer's, so that writes go on meanwhile.
    bool copyAndWait(std::chrono::milliseconds most);
    // A write is about to take the writer: the upkeep gives way (called before the write waits
    // for the writer, so that the upkeep's next step does not keep it waiting). Unlike a commit,
    // it does not bring a copy that failed for a full disk forward: a write may fail too.
    void writing();
    // A held upkeep may run from now on (at the next pause, or at once when one is under way).
    void allowUpkeep();

private:
    struct Shared {
        std::shared_ptr<Clock> clock;
        DiskFull diskFull;
        mutable std::mutex mutex;
        std::condition_variable_any wake;
        // The copies begun and ended, tried ones included, and the last that could not open
        // its connection.
        std::uint64_t copiesBegun = 0;
        std::uint64_t copiesEnded = 0;
        std::uint64_t lastFailedCopy = 0;
        bool stopped = false;
        // Those waiting for a copy to end: the copy each waits for, and its wait's end.
        struct CopyAwaited {
            std::uint64_t copy;
            std::stop_source *ended;
        };
        std::vector<CopyAwaited> copiesAwaited;
        // Asked to stop when the copy becomes due at once or the upkeep is let run, to end a
        // timed wait early; set while the checkpointer's thread waits on the clock.
        std::stop_source *wakeEarly = nullptr;
        // The first and the last commit not yet copied; absent when none is owed. The last also
        // moves when a write begins, which holds the pause off until it is done.
        std::optional<Date> firstOwed;
        Date lastCommit;
        // The log grew large: the copy is due now.
        bool copyNow = false;
        // A commit came since the upkeep last ran to its end in a brief pause, and in a settled
        // one.
        bool upkeepOwed = false;
        bool settledUpkeepOwed = false;
        bool upkeepHeld = false;
        // The last copy failed for a full disk: when it is tried again, unless a commit comes
        // first (and with it, likely, room).
        std::optional<Date> retryAfterFullDisk;
        // The checkpointer's thread alone: a failed open was logged, so the next ones are not;
        // the same for a full disk, and the tries since the last copy that had room, and whether
        // the log is to be emptied once a copy takes all of it.
        bool openFailureSaid = false;
        bool fullDiskSaid = false;
        int fullDiskTries = 0;
        bool emptyOnceCopied = false;
        // The checkpointer's thread alone: the last copy, or the last upkeep step, failed for a
        // full disk; and what `diskFull` was last told.
        bool copyFoundDiskFull = false;
        bool upkeepFoundDiskFull = false;
        bool toldDiskFull = false;
    };

    // What a try at copying the log came to.
    enum class Copy { ran, notOpened, diskFull };

    // Ends the waits of `copyAndWait` for copies that have ended, or all of them; called with
    // the lock.
    static void endCopiesAwaited(Shared &shared, bool all);
    // Owes a copy from now on, if none was owed, and wakes the thread to it; called with the lock
    // (the caller notifies `wake` after it).
    static void oweCopy(Shared &shared);
    static void run(std::stop_token stop, std::shared_ptr<Shared> shared, Connect connect,
                    std::function<void()> truncate, Timing timing, const Upkeep &upkeep);
    // The moment the copy is due, and the moment the upkeep is, when owed; called with the lock.
    static std::optional<Date> copyDue(const Shared &shared, const Timing &timing);
    static std::optional<Date> upkeepDue(const Shared &shared, const Timing &timing,
                                         const Upkeep &upkeep, Pause pause);
    // Waits on the clock until `until`, or less when the thread is stopped or the copy becomes
    // due at once; called with the lock, which it lets go meanwhile.
    static void waitUntil(std::unique_lock<std::mutex> &lock, const std::stop_token &stop,
                          Shared &shared, Date until);
    // Runs upkeep steps in `pause` while more is owed and no commit comes; called without the
    // lock. Copies the log into the file every `stepsPerCheckpoint` steps, off the writer, so
    // that the log never grows to the size at which a commit copies it itself (a step then took
    // seconds).
    static void keepUp(const std::stop_token &stop, Shared &shared, const Upkeep &upkeep,
                       Pause pause, std::unique_ptr<SQLiteConnection> &connection,
                       const Connect &connect);
    static constexpr int stepsPerCheckpoint = 16;
    // How long after a failed open the connection is tried again, the copy still owed.
    static constexpr std::chrono::seconds retryAfterFailedOpen{1};
    // How long after a copy that failed for a full disk it is tried again with no commit in
    // between: each try on a disk still full rewrites the pages the file has room for, so the
    // wait doubles with every try, up to the longest.
    // The longest is a minute, the time within which the alert of a full disk promises that what
    // was missed is recorded once there is room: it closes when a try finds it.
    static constexpr std::chrono::seconds firstRetryAfterFullDisk{5};
    static constexpr std::chrono::seconds longestRetryAfterFullDisk{60};
    // `copiedAll` tells whether the whole log is in the file now.
    static Copy checkpoint(Shared &shared, std::unique_ptr<SQLiteConnection> &connection,
                           const Connect &connect, bool &copiedAll);
    // Owes the copy again, tried at the next commit or after a wait; called without the lock.
    static void oweCopyAfterFullDisk(Shared &shared);
    // The moment a try after a full disk is due, the wait longer with every try; with the lock.
    static void retryAfterFullDisk(Shared &shared);
    // Tells `diskFull` when whether a copy or the upkeep waits for room differs from what it was
    // told last; called without the lock.
    static void tellDiskFull(Shared &shared);
    // Marks a write about to begin (`committed` false) or committed; called without the lock.
    void noteWrite(bool committed);

    std::shared_ptr<Shared> shared_ = std::make_shared<Shared>();
    std::jthread thread_;
};

} // namespace corvane::core
