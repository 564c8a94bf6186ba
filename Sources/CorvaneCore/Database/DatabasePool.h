#pragma once

#include "CorvaneCore/Database/DatabaseObservation.h"
#include "CorvaneCore/Database/SQLiteConnection.h"
#include "CorvaneCore/Database/WalCheckpointer.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

namespace corvane::core {

struct DatabaseConfiguration {
    // Runs on every connection right after it opens, before anything else uses it (register
    // SQL functions here).
    std::function<void(SQLiteConnection &)> prepareConnection;
    // Reader connections open on demand, up to this many; further reads wait for a free one.
    int maximumReaderCount = 5;
    // How long a reader waits for a lock.
    std::chrono::milliseconds readerBusyTimeout{10'000};
    // How long the writer waits for the write lock. It is the only writer, but SQLite lets any
    // connection that finds the log's index half updated take that lock for a moment to look
    // again (a reader, the checkpointer): a write that began then failed as "database is
    // locked" at once. Emptying the log never waits with it.
    std::chrono::milliseconds writerBusyTimeout{5'000};
    // The page cache of the one reader that readWithLargeCache() prefers, in KiB.
    int largeReaderCacheKiB = 24 * 1024;
    // When the log is copied into the file off the writer: once commits have paused this long
    // (the log file is then emptied too), or this long after the first commit not yet copied
    // while they go on (it is kept at its size, which the writer overwrites from its start).
    // Measured with a 67 MB log: the close copied, synced and deleted it in 0.12-0.27 s; after a
    // pause the checkpointer does that off the writer in 0.1-0.2 s and the close takes under
    // 1 ms. Copying beside the writer costs it: every 2 s, a batch of 100 sessions' prompts
    // took 15-25% longer; every 10 s, as long as without the checkpointer (760 vs 770 ms).
    WalCheckpointer::Timing checkpointTiming{std::chrono::milliseconds(1'000),
                                             std::chrono::milliseconds(10'000)};
    // The log's size, in frames of a page, past which a commit has the checkpointer copy it
    // into the file at once, beside the writer, while commits go on (16 MB of 4 KB pages: early
    // enough that the copy and its end between two writes come well before the writer's own
    // bound, even when the writes pay for merges).
    int logFramesCopiedBesideWrites = 4096;
    // The log's size, in frames, past which a write that added many frames to it (a batch of
    // the index, not a hook's state) starts it over once committed. While writes come one after
    // another, none of them begins when the whole log is in the file, which is what the log
    // needs to start over: it grew until a commit copied tens of megabytes inside a write (0.7 s
    // and more). So such a write has the checkpointer copy the log beside the writes that go on,
    // waits for it, and then copies what came meanwhile (a few pages) and starts the log over in
    // a write of its own: the waits stay on the writing thread, outside the writer's lock.
    // Beside a small database this bound and the two around it are half the database's pages
    // instead (4 MB at the fewest), so that the file grows as the writes go on and the log stays
    // well short of it: a catch-up of a few megabytes, left in the log, filled a small disk with
    // a log the file then had no room to take in. The log file is cut back to this bound when
    // the log starts over.
    int logFramesStartedOver = 8192;
    // How long such a write waits for that copy at most, on `clock`; past it the next long
    // write tries again. On a disk busy with others' writes a copy's syncs took up to two
    // seconds.
    std::chrono::milliseconds logCopyWaited{250};
    // The log's size, in frames, past which such a write waits for that copy however long the
    // disk takes (up to `logCopyWaitedWhenLong`), and a write in slices, or the upkeep steps a
    // write owes, start the log over before the next slice or step: the index then writes only
    // as fast as the disk takes its log in.
    // Without it, on a disk that took 40 MB/s the copy fell behind, the log reached the bound
    // at which the writer copies it inside a commit, and that commit held a hook's state for 7 s.
    int logFramesLongWritesWait = 16384;
    std::chrono::milliseconds logCopyWaitedWhenLong{10'000};
    // One step of the database's own upkeep, which the writer runs in a transaction of its own
    // once writes have paused for `checkpointTiming.upkeepQuiet`, the short gaps between a run of
    // writes included, and again, told so, once they have settled for `checkpointTiming.quiet`;
    // run again while it returns true and no write comes. A write lets a short step end, and
    // stops a long one where it is (`upkeepStepGrace`), which undoes it; the close stops any.
    // Absent, or for a database in memory: none.
    std::function<bool(SQLiteConnection &, WalCheckpointer::Pause)> upkeepStep;
    // A write that comes while a step runs waits for it to end until it has run this long, and
    // only then stops it (which undoes it): writes that come a few milliseconds apart undid
    // every step, and the upkeep never got on. The close stops a step at once.
    std::chrono::milliseconds upkeepStepGrace{50};
    // The steps of `upkeepStep` a write owes once committed, given the tables it wrote: none as
    // a rule, some when writes come too close together for the pauses to keep up. They run on
    // the writing thread before its write returns, in a brief pause, each in a transaction of
    // its own that nothing stops; a write waiting for the writer goes between them.
    std::function<int(SQLiteConnection &, const TableSet &written)> upkeepOwed;
    // Whether the upkeep in the pauses may run from the start, or only once allowUpkeep() is
    // called; the steps a write owes do not wait for that.
    WalCheckpointer::UpkeepStart upkeepStart = WalCheckpointer::UpkeepStart::atOnce;
    // The clock the pauses and the grace are measured on; absent: the monotonic clock.
    std::shared_ptr<Clock> clock;
};

// The core's access to its SQLite database: one writer connection and a small pool of
// read-only reader connections, in write-ahead-log mode with synchronous NORMAL and foreign
// keys enforced. Writes are serialised on the writer; reads run beside it and beside each other
// and see committed data only.
//
// A cheap value: copies share the connections, which close when the last copy goes (an
// observation still running keeps them open).
//
//   pool.write([&](SQLiteConnection &db) {
//       db.execute("INSERT INTO t (name, at) VALUES (?, ?)", name, now);
//   });
//   auto names = pool.read([](SQLiteConnection &db) {
//       return db.fetchValues<std::string>("SELECT name FROM t ORDER BY name");
//   });
//
// Every member may be called from any thread. The function given to write() or read() runs on
// the calling thread while that thread holds the connection: it must not call write() or read()
// of the same pool (a nested write waits for itself; a nested read in memory as well), and the
// connection must not escape it.
class DatabasePool {
public:
    struct State;

    // Opens (creating when missing, readable and writable by the user alone) the database file at
    // `path`; its folder must exist. A file there that others may read or write is kept to its
    // owner first, and its logs with it, since SQLite gives new logs the file's mode.
    // Throws a DatabaseError when the file cannot be opened or is not a database.
    static DatabasePool open(const std::filesystem::path &path,
                             DatabaseConfiguration configuration = {});
    // A private in-memory database on one connection that serves reads and writes in turn.
    static DatabasePool inMemory(DatabaseConfiguration configuration = {});

    // Runs fn inside one transaction on the writer and gives its result. When fn throws, or the
    // commit fails, everything it did is rolled back and the error is rethrown unchanged.
    template <typename F> auto write(F &&fn) const {
        return run(std::forward<F>(fn), [this](const std::function<void(SQLiteConnection &)> &f) {
            writeErased(f, true);
        });
    }

    // Runs fn on the writer outside any transaction, for work that manages its own transactions
    // (the migrator). Changes still reach the observations.
    template <typename F> auto writeWithoutTransaction(F &&fn) const {
        return run(std::forward<F>(fn), [this](const std::function<void(SQLiteConnection &)> &f) {
            writeErased(f, false);
        });
    }

    // A write made of slices, each a transaction of its own on the writer, one after another
    // (see writeInSlices()).
    class WriteSlices {
    public:
        // The writer, for the slice under way.
        SQLiteConnection &connection() const;
        // Commits the slice under way, lets every write that waits for the writer go, and begins
        // the next slice; gives the writer for it, which may be another connection than before.
        SQLiteConnection &next();
        // Whether the slice under way should end at the next place it may: on a disk with little
        // room left, once what it wrote takes the log past what that room leaves for the copy
        // into the file (a whole slice's log filled such a disk at start-up, and could then not
        // be copied). With room to spare, never; it then asks the disk alone.
        bool outgrowsRoom();

    private:
        friend class DatabasePool;
        explicit WriteSlices(State &state) : state_(state) {}
        void begin();
        TableSet commit();

        State &state_;
        std::unique_lock<std::mutex> lock_;
        int framesBefore_ = 0;
        // The writer's pages written to the log when the slice began (SQLite's count).
        int pagesWrittenBefore_ = 0;
        int owed_ = 0;
        bool startOver_ = false;
        // The slice just committed left the log past `logFramesLongWritesWait`.
        bool logLong_ = false;
    };

    // Runs fn(WriteSlices &) on the writer in a first transaction, which WriteSlices::next() ends
    // to begin the next: a long write keeps a write that comes meanwhile waiting for the slice
    // under way only. Readers see each slice once it is committed. When fn throws, or a commit
    // fails, the slice under way is rolled back and the error rethrown unchanged; the slices
    // before it stay committed, so each must leave the database sound by itself.
    template <typename F> void writeInSlices(F &&fn) const {
        writeInSlicesErased([&](WriteSlices &slices) { fn(slices); });
    }

    // Runs fn inside one read transaction on a reader: one consistent snapshot of the last
    // committed state, never blocked by the writer. fn cannot write (SQLITE_READONLY). Errors
    // are rethrown unchanged.
    template <typename F> auto read(F &&fn) const {
        return run(std::forward<F>(fn), [this](const std::function<void(SQLiteConnection &)> &f) {
            readErased(f, nullptr);
        });
    }

    // The same as read(), on the pool's one reader with a large page cache when no other read
    // holds it, else on an ordinary reader: a read that goes through many megabytes of the same
    // pages time after time (the prompt search's index) finds them there instead of reading
    // them from the system again. A commit empties every reader's cache, so it serves reads
    // repeated between commits. It opens on first use; it never waits for the other.
    template <typename F> auto readWithLargeCache(F &&fn) const {
        return run(std::forward<F>(fn), [this](const std::function<void(SQLiteConnection &)> &f) {
            readWithLargeCacheErased(f);
        });
    }

    // Runs fn with up to `count` further readers, each inside a read transaction of its own,
    // for one read whose work is split across threads. A reader is lent only when one is idle or
    // may be opened, never waited for, so this may be called inside another read; fn may get
    // fewer than asked, and none for a database in memory. Their snapshots start at their first
    // statement and may be newer than the caller's: compare what the work relies on before
    // using them. Each reader serves one thread at a time; errors are rethrown unchanged.
    template <typename F> auto readBeside(int count, F &&fn) const {
        using Connections = const std::vector<SQLiteConnection *> &;
        using Result = std::invoke_result_t<F &, Connections>;
        if constexpr (std::is_void_v<Result>) {
            readBesideErased(count, [&](Connections connections) { fn(connections); });
        } else {
            std::optional<Result> result;
            readBesideErased(count,
                             [&](Connections connections) { result.emplace(fn(connections)); });
            return std::move(*result);
        }
    }

    // A value observation: runs fetch inside a read at once, and again after every committed
    // write that changed a table the previous fetch read; hands each result to onValue. Results
    // are not compared: an unchanged value is delivered again. When fetch throws, onError gets
    // the error and the observation ends.
    //
    // fetch, onValue and onError run on a thread of the observation's own, never two at once
    // and never while any lock of the pool is held; onValue and onError must not throw and
    // should not block for long. Several commits made while a fetch runs or waits may be
    // answered by one fetch that follows them all.
    template <typename Fetch, typename OnValue, typename OnError>
    [[nodiscard]] DatabaseObservation observe(Fetch fetch, OnValue onValue, OnError onError) const {
        using Value = std::invoke_result_t<Fetch &, SQLiteConnection &>;
        struct Body final : detail::ObservationBody {
            Fetch fetchValue;
            OnValue onValue;
            OnError onError;
            std::optional<Value> pending;
            Body(Fetch f, OnValue v, OnError e)
                : fetchValue(std::move(f)), onValue(std::move(v)), onError(std::move(e)) {}
            void fetch(SQLiteConnection &connection) override {
                pending.emplace(fetchValue(connection));
            }
            void deliver() override {
                Value value = std::move(*pending);
                pending.reset();
                onValue(std::move(value));
            }
            void fail(const std::exception &error) override { onError(error); }
        };
        return startObservation(
            std::make_shared<Body>(std::move(fetch), std::move(onValue), std::move(onError)));
    }

    const std::string &path() const;

    // Ends every read, at a quit, for all copies: the reads under way are broken off (their
    // statements fail as interrupted, SQLITE_INTERRUPT), and those waiting for a reader, and
    // every later one, fail at once with that error; a read lends no further reader. Writes are
    // untouched, so that what is still to be recorded is. Returns once no read holds a reader,
    // after which no thread of a read reaches the pool's state any more; never call it inside a
    // read, which would wait for itself.
    void closeForReading() const;

    // Lets an upkeep held at the open (`DatabaseConfiguration::upkeepStart`) run from now on.
    void allowUpkeep() const;

    // Has `tell` told, on the pool's checkpointer thread, when the database's own upkeep (the
    // copy of the log into the file, the steps of `upkeepStep`) begins to fail because its disk
    // is full (true), and when each of those that failed has worked since (false): once for
    // each change, and at once, on the calling thread, when the disk counts as full already. No
    // write of the caller's need fail meanwhile, so this is their only word that the disk is
    // full. A later call replaces `tell`; `tell` must not block, nor call back into the pool.
    void onUpkeepDiskFull(std::function<void(bool full)> tell) const;

private:
    explicit DatabasePool(std::shared_ptr<State> state) : state_(std::move(state)) {}

    template <typename F, typename Runner> static auto run(F &&fn, Runner &&runner) {
        using Result = std::invoke_result_t<F &, SQLiteConnection &>;
        static_assert(!std::is_reference_v<Result>, "return a value, not a reference");
        if constexpr (std::is_void_v<Result>) {
            runner([&](SQLiteConnection &connection) { fn(connection); });
        } else {
            std::optional<Result> result;
            runner([&](SQLiteConnection &connection) { result.emplace(fn(connection)); });
            return std::move(*result);
        }
    }

    void writeErased(const std::function<void(SQLiteConnection &)> &fn, bool transaction) const;
    void writeInSlicesErased(const std::function<void(WriteSlices &)> &fn) const;
    // Counts a write as waiting for the writer, which holds off the upkeep, until tookWriter().
    static void awaitWriter(State &state);
    static void tookWriter(State &state);
    // Lets the writes that wait for the writer take it first; called without the writer's lock,
    // before taking it for work that may wait.
    static void yieldToWaitingWrites(State &state);
    // One step of `upkeepStep` on the writer.
    static WalCheckpointer::Step runUpkeepStep(State &state, WalCheckpointer::Pause pause);
    // What the checkpointer tells of the upkeep and a full disk, passed on to `onUpkeepDiskFull`.
    static void tellUpkeepDiskFull(State &state, bool full);
    // The steps a write owes (`upkeepOwed`), after its commit, outside the writer's lock.
    static void payOwedUpkeep(State &state, int steps);
    // Starts a long log over after a write that made it so (`logFramesStartedOver`), outside
    // the writer's lock but for the last few pages' copy, waiting for the copy up to `waited`.
    static void startLongLogOver(State &state, std::chrono::milliseconds waited);
    // Closes a writer left in a transaction that could not be rolled back, and opens a fresh
    // one; called with the writer's lock held.
    static void replaceWriter(State &state);
    void readErased(const std::function<void(SQLiteConnection &)> &fn, TableSet *read) const;
    void readWithLargeCacheErased(const std::function<void(SQLiteConnection &)> &fn) const;
    void
    readBesideErased(int count,
                     const std::function<void(const std::vector<SQLiteConnection *> &)> &fn) const;
    DatabaseObservation startObservation(std::shared_ptr<detail::ObservationBody> body) const;

    std::shared_ptr<State> state_;
};

} // namespace corvane::core
