#include "CorvaneCore/Database/DatabasePool.h"

#include "CorvaneCore/Database/DatabaseError.h"
#include "CorvaneCore/Database/DiskRoom.h"
#include "CorvaneCore/Database/WalCheckpointer.h"
#include "CorvaneCore/System/SystemClock.h"
#include "model/Log.h"

#include <sqlite3.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <limits>
#include <mutex>
#include <stop_token>
#include <vector>

namespace corvane::core {

namespace detail {

struct ObservationState {
    explicit ObservationState(std::shared_ptr<ObservationBody> body) : body(std::move(body)) {}

    std::mutex mutex;
    std::condition_variable_any wake;
    // A fetch is owed: at the start, and after a commit that changed a table it reads.
    bool dirty = true;
    bool fetching = false;
    bool ended = false;
    // What the last fetch read; what commits changed while a fetch was running.
    TableSet tables;
    TableSet changedDuringFetch;
    std::shared_ptr<ObservationBody> body;
};

} // namespace detail

struct DatabasePool::State {
    DatabaseConfiguration configuration;
    std::string path;
    // Where the file system is asked for the room the disk has left.
    std::string folder;
    bool inMemory = false;

    std::mutex writerMutex;
    std::unique_ptr<SQLiteConnection> writer;
    // The frames in the log after the writer's last commit; with the writer's lock.
    int logFrames = 0;
    // The frames the writer's log file is cut back to when the log starts over (SQLite's
    // journal size limit), none yet on this writer; with the writer's lock.
    int logFileFrames = 0;
    // The frames past which the log is kept from growing beside a small database or on a disk
    // with little room, as last read (`framesKeptFor`): the log's hook runs inside a commit,
    // where it cannot read the size. With the writer's lock.
    int framesKept = std::numeric_limits<int>::max();
    // The database's page size, once read; with the writer's lock.
    std::int64_t pageBytes = 0;

    // Held by the read that uses the reader with the large cache.
    std::mutex largeReaderMutex;
    std::unique_ptr<SQLiteConnection> largeReader;

    std::mutex readersMutex;
    std::condition_variable readerReleased;
    std::vector<std::unique_ptr<SQLiteConnection>> idleReaders;
    int openReaders = 0;
    // Every reader a read holds now (the one with the large cache among them), and whether the
    // pool was closed for reading (closeForReading()); with `readersMutex`. A reader leaves the
    // list, under the lock, before it may close.
    std::vector<SQLiteConnection *> readersInUse;
    bool readsClosed = false;
    // Told once closed for reading and no read holds a reader any more.
    std::condition_variable readersReturned;

    std::mutex observationsMutex;
    std::vector<std::weak_ptr<detail::ObservationState>> observations;

    // Whether an upkeep step runs on the writer now, when it began, and whether it was asked to
    // stop, which the close does, and a write once the step has run for `upkeepStepGrace`; no
    // step starts while a write waits for the writer, or once closing. `upkeepStepEnded` is
    // asked to stop when the step under way ends. The steps a write owes wait for `writerTaken`
    // while other writes wait.
    std::mutex upkeepMutex;
    std::condition_variable writerTaken;
    bool upkeepRunning = false;
    std::atomic<bool> upkeepStopped = false;
    Date upkeepStepBegan;
    std::stop_source upkeepStepEnded;
    int writesWaiting = 0;
    bool closing = false;
    std::shared_ptr<Clock> clock;

    // Whether the database's own upkeep waits for room on a full disk, and who is told of it;
    // with `diskFullMutex`. An upkeep step that found the disk full was said, which is said
    // once while it stays full; the checkpointer's thread alone.
    std::mutex diskFullMutex;
    bool upkeepDiskFull = false;
    std::function<void(bool)> onUpkeepDiskFull;
    bool upkeepDiskFullSaid = false;

    // Last, so that it stops before the connections close; absent in memory.
    std::unique_ptr<WalCheckpointer> checkpointer;

    ~State();
};

namespace {

using detail::ObservationState;

// What a read fails with once the pool was closed for reading.
DatabaseError closedForReading() {
    return DatabaseError(SQLITE_INTERRUPT, "the database was closed for reading");
}

// With the readers' lock, once a read gave its reader back (or its place): a read waiting for
// one goes on, and the close for reading returns once the last is back.
void readerGivenBack(DatabasePool::State &state) {
    state.readerReleased.notify_one();
    if (state.readsClosed && state.readersInUse.empty())
        state.readersReturned.notify_all();
}

bool intersects(const TableSet &a, const TableSet &b) {
    auto i = a.begin(), j = b.begin();
    while (i != a.end() && j != b.end()) {
        if (*i < *j)
            ++i;
        else if (*j < *i)
            ++j;
        else
            return true;
    }
    return false;
}

std::unique_ptr<SQLiteConnection> openConnection(const DatabaseConfiguration &configuration,
                                                 const std::string &path,
                                                 SQLiteConnection::OpenMode mode, bool inMemory) {
    auto connection = SQLiteConnection::open(path, mode);
    // Before the first statement: a connection that opens while another holds the file a moment
    // (the last connection of a program that is closing empties the log under a lock of its
    // own) waits for it rather than failing as locked.
    connection->setBusyTimeout(mode == SQLiteConnection::OpenMode::readOnly
                                   ? configuration.readerBusyTimeout
                                   : configuration.writerBusyTimeout);
    if (mode == SQLiteConnection::OpenMode::readWriteCreate && !inMemory) {
        // The journal mode is stored in the file, so the writer sets it for every connection.
        // This is also the first statement, where a file that is not a database fails.
        connection->fetchValue<std::string>("PRAGMA journal_mode = WAL");
        // A checkpoint copies every page the log holds into the file and waits for the disk.
        // Inside a commit, at SQLite's 4 MB, most large writes (an index step) ran one and
        // copied again pages the step before had copied. The copying is the pool's
        // checkpointer's, off the writer, once commits pause (see `checkpointTiming`) or the
        // log grows (`logWritten`, which takes the place of the automatic checkpoint): the
        // close, which copies and syncs whatever is left, found up to 64 MB and waited 0.57 s
        // for the disk; now it finds what the last moments wrote, usually nothing.
    }
    connection->executeScript("PRAGMA synchronous = NORMAL; PRAGMA foreign_keys = ON;");
    // The session list and the search sort and materialise thousands of wide rows; kept in
    // memory, they do not spill to disk. The writer's cache holds the session tables it updates.
    // Readers are several and read at once at start-up, each filling its own cache: at 16 MB
    // apiece they held a third of the program's memory with a large index, and a list read
    // through a small cache takes little longer than one through a cold large one.
    connection->executeScript("PRAGMA temp_store = MEMORY;");
    connection->executeScript(mode == SQLiteConnection::OpenMode::readOnly
                                  ? "PRAGMA cache_size = -4096;"
                                  : "PRAGMA cache_size = -16384;");
    if (configuration.prepareConnection)
        configuration.prepareConnection(*connection);
    return connection;
}

// Stops the upkeep step under way on the writer, if any: its statements fail as interrupted
// (`upkeepProgress`) and its transaction rolls back, so that the writer is free at once.
void stopUpkeepStep(DatabasePool::State &state, bool closing) {
    std::lock_guard lock(state.upkeepMutex);
    state.closing = state.closing || closing;
    if (state.upkeepRunning)
        state.upkeepStopped = true;
}

// SQLite asks this every few hundred instructions of an upkeep step's statements, nested ones
// included; a step asked to stop fails there as interrupted.
int upkeepProgress(void *context) {
    return static_cast<DatabasePool::State *>(context)->upkeepStopped ? 1 : 0;
}

// Waits for the upkeep step under way, if any, to end by itself within its grace, and stops it
// once that is spent, so that what a short step did is kept and a long one keeps the writer
// waiting no longer. Called by a write about to wait for the writer, without any lock.
void waitOutUpkeepStep(DatabasePool::State &state) {
    std::stop_source ended;
    Date began;
    {
        std::lock_guard lock(state.upkeepMutex);
        if (!state.upkeepRunning)
            return;
        ended = state.upkeepStepEnded;
        began = state.upkeepStepBegan;
    }
    const auto spent = state.clock->now() - began;
    if (spent < state.configuration.upkeepStepGrace)
        state.clock->sleep(state.configuration.upkeepStepGrace - spent, ended.get_token());
    std::lock_guard lock(state.upkeepMutex);
    if (state.upkeepRunning && !ended.stop_requested())
        state.upkeepStopped = true;
}

constexpr int instructionsPerProgressCheck = 256;

// The writer's log after each commit, in frames: past `logFramesCopiedBesideWrites` (or fewer
// beside a small database, `framesKeptFor`) the checkpointer copies it into the file at once,
// beside the writer, so that the log never grows to the bound at which the writer copies it
// inside a commit and waits for the disk (over a 1 GB cold index that commit took 1.8 s of the
// store's 4.5). The bound is for a checkpointer that cannot keep up: 128 MB of 4 KB pages, since
// at 64 MB a fill whose writes pay for merges reached it every few batches while copies were
// under way, and such a commit waited a second.
constexpr int framesTheWriterCopies = 32768;

int logWritten(void *context, sqlite3 *handle, const char *database, int frames) {
    auto &state = *static_cast<DatabasePool::State *>(context);
    state.logFrames = frames;
    if (frames >= framesTheWriterCopies)
        sqlite3_wal_checkpoint_v2(handle, database, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
    else if (frames >=
                 std::min(state.configuration.logFramesCopiedBesideWrites, state.framesKept) &&
             state.checkpointer)
        state.checkpointer->logGrew();
    return SQLITE_OK;
}

// Takes the place of SQLite's automatic checkpoint on the writer (one hook serves both).
void watchLog(DatabasePool::State &state) {
    if (!state.inMemory && state.writer)
        sqlite3_wal_hook(state.writer->handle(), &logWritten, &state);
}

// Ends the transaction fn ran in: commit when fn returned, roll back when it threw.
void runInTransaction(SQLiteConnection &connection, std::string_view begin,
                      const std::function<void(SQLiteConnection &)> &fn) {
    connection.executeScript(begin);
    try {
        fn(connection);
    } catch (...) {
        // Some errors roll the transaction back by themselves.
        if (connection.isInTransaction()) {
            try {
                connection.executeScript("ROLLBACK");
            } catch (...) {
            }
        }
        throw;
    }
    try {
        connection.executeScript("COMMIT");
    } catch (...) {
        if (connection.isInTransaction()) {
            try {
                connection.executeScript("ROLLBACK");
            } catch (...) {
            }
        }
        throw;
    }
}

void notifyObservations(DatabasePool::State &state, const TableSet &written) {
    if (written.empty())
        return;
    std::vector<std::shared_ptr<ObservationState>> live;
    {
        std::lock_guard lock(state.observationsMutex);
        std::erase_if(state.observations, [&](const std::weak_ptr<ObservationState> &weak) {
            auto observation = weak.lock();
            if (!observation)
                return true;
            live.push_back(std::move(observation));
            return false;
        });
    }
    for (auto &observation : live) {
        std::lock_guard lock(observation->mutex);
        if (observation->ended)
            continue;
        if (observation->fetching) {
            observation->changedDuringFetch.insert(written.begin(), written.end());
        } else if (intersects(observation->tables, written)) {
            observation->dirty = true;
            observation->wake.notify_one();
        }
    }
}

// Off the writer's lock, after a commit: the checkpointer counts it and the observations of the
// tables it wrote read again.
void announceCommit(DatabasePool::State &state, const TableSet &written) {
    if (state.checkpointer && !written.empty())
        state.checkpointer->committed();
    notifyObservations(state, written);
}

// Starts a log that is all in the file over, with a commit that rewrites the file's first page
// as it is: the commit writes the log's header and waits for the disk to hold it (see
// `truncateLog`). Called with the writer's lock.
void beginLogAfresh(DatabasePool::State &state) {
    try {
        runInTransaction(*state.writer, "BEGIN IMMEDIATE", [](SQLiteConnection &db) {
            const auto version = db.fetchValue<std::int64_t>("PRAGMA user_version").value_or(0);
            db.execute("PRAGMA user_version = " + std::to_string(version));
        });
    } catch (const std::exception &error) {
        // The next write starts the log over instead, as it would have (and replaces a writer
        // left in the transaction).
        Log::store().notice("starting the log over failed: {}", Log::priv(error.what()));
    }
}

// The frames a write adds to the log, at the least, to start a long log over once committed:
// 1 MB, far more than a hook's state or a pin writes, far less than a batch of the index.
constexpr int framesOfALargeWrite = 256;

// The fewest frames a log is kept to however small the database, about SQLite's own automatic
// checkpoint (4 MB): the first batches into a new file do not each wait for a copy.
constexpr int fewestFramesKept = 1024;

// A frame of the log: a page and its header.
constexpr std::int64_t logFrameHeaderBytes = 24;

// Room on the disk for this many frames of the log, and more, leaves any slice of a write room
// enough for its log and the copy of it: 64 MB of log, several slices of the index's.
constexpr int framesOfAmpleRoom = 16384;

// The pages the connection has written to the log so far (also those of a transaction under way
// that left its cache), which SQLite counts.
int pagesWritten(SQLiteConnection &connection) {
    int written = 0, highest = 0;
    sqlite3_db_status(connection.handle(), SQLITE_DBSTATUS_CACHE_WRITE, &written, &highest, 0);
    return written;
}

// The bytes of a frame of the log: a page and its header, 0 when the page size cannot be read.
// Called with the writer's lock.
std::int64_t frameBytes(DatabasePool::State &state) {
    if (state.pageBytes <= 0) {
        try {
            state.pageBytes =
                state.writer->fetchValue<std::int64_t>("PRAGMA page_size").value_or(0);
        } catch (const std::exception &error) {
            Log::store().notice("the database's page size could not be read: {}",
                                Log::priv(error.what()));
        }
    }
    return state.pageBytes > 0 ? state.pageBytes + logFrameHeaderBytes : 0;
}

// Has SQLite cut the writer's log file back to `frames` frames whenever the log starts over,
// so that a log that once grew long (while its copy could not keep up, or on a full disk) gives
// its room back then rather than at the next pause. Called with the writer's lock.
void limitLogFile(DatabasePool::State &state, int frames) {
    if (frames == state.logFileFrames)
        return;
    const std::int64_t frame = frameBytes(state);
    if (frame <= 0)
        return;
    try {
        state.writer->fetchValue<std::int64_t>("PRAGMA journal_size_limit = " +
                                               std::to_string(frames * frame));
        state.logFileFrames = frames;
    } catch (const std::exception &error) {
        Log::store().notice("the log's size limit could not be set: {}", Log::priv(error.what()));
    }
}

// The room the database's disk has left for its files, in bytes: what its file layer answers when
// it knows (a layer of its own may stand for the disk, `diskRoomFileControl`), else what the file
// system says of the database's folder; none when neither answers. With the writer's lock.
std::optional<std::uintmax_t> roomOnDisk(DatabasePool::State &state) {
    sqlite3_int64 room = -1;
    if (sqlite3_file_control(state.writer->handle(), "main", diskRoomFileControl, &room) ==
            SQLITE_OK &&
        room >= 0)
        return static_cast<std::uintmax_t>(room);
    struct statvfs disk {};
    if (::statvfs(state.folder.c_str(), &disk) != 0)
        return std::nullopt;
    return static_cast<std::uintmax_t>(disk.f_bavail) * disk.f_frsize;
}

// The log's frames past which its copy into the file might find no room on the disk: half the
// room left, so that the file can still grow by all the log holds while the writes that come
// during the copy find room too. A catch-up of a few megabytes at start-up, on a disk with less
// than that left, otherwise filled the disk with its log (short of any bound of the database's
// size), and the log could then not be copied: the disk stayed full while every write went on
// working. None when the room cannot be read. Called with the writer's lock.
std::optional<int> framesTheRoomLeaves(DatabasePool::State &state) {
    const std::int64_t frame = frameBytes(state);
    const auto room = roomOnDisk(state);
    if (frame <= 0 || !room)
        return std::nullopt;
    return static_cast<int>(std::min<std::uintmax_t>(*room / 2 / static_cast<std::uintmax_t>(frame),
                                                     std::numeric_limits<int>::max()));
}

// Half the database's pages, at the fewest `fewestFramesKept`: the log's frames past which the
// writes start it over, whatever larger bound is set, so that it stays well short of the file it
// is copied into and the file grows as the writes go on. Without it, a catch-up of a few
// megabytes (after a full disk, say) left all it wrote in the log, about twice its size, and on a
// small disk the copy then found no room for the file to grow: the disk stayed full of the log.
// Fewer still where the disk has little room left (`framesTheRoomLeaves`). Called with the
// writer's lock, outside a transaction; none when the size cannot be read.
std::optional<int> framesKeptFor(DatabasePool::State &state) {
    try {
        const auto pages = state.writer->fetchValue<std::int64_t>("PRAGMA page_count").value_or(0);
        int kept = static_cast<int>(
            std::clamp<std::int64_t>(pages / 2, fewestFramesKept, std::numeric_limits<int>::max()));
        if (const auto room = framesTheRoomLeaves(state))
            kept = std::min(kept, *room);
        state.framesKept = kept;
        return state.framesKept;
    } catch (const std::exception &error) {
        Log::store().notice("the database's size could not be read: {}", Log::priv(error.what()));
        return std::nullopt;
    }
}

// The log's frames past which a large write starts it over (`logFramesStartedOver`, or fewer
// beside a small database), which the log file is also cut back to when it starts over. Called
// with the writer's lock, outside a transaction.
int framesStartedOver(DatabasePool::State &state) {
    const int frames = std::min(state.configuration.logFramesStartedOver,
                                framesKeptFor(state).value_or(std::numeric_limits<int>::max()));
    limitLogFile(state, frames);
    return frames;
}

// Whether the write just committed, which found `framesBefore` frames in the log, left it long
// enough to start over (`framesStartedOver`) and added many of them itself, so that a small
// write never waits for the copy (nor reads the database's size); or, whatever it added, left it
// past what the disk's room leaves (`framesTheRoomLeaves`). Called with the writer's lock.
bool outgrewLog(DatabasePool::State &state, int framesBefore) {
    const int added =
        state.logFrames >= framesBefore ? state.logFrames - framesBefore : state.logFrames;
    if (added >= framesOfALargeWrite)
        return state.logFrames >= framesStartedOver(state);
    const auto room = framesTheRoomLeaves(state);
    return room && state.logFrames >= *room && state.logFrames >= framesStartedOver(state);
}

// Whether the log is past the size at which a long write waits for its copy as long as the
// disk takes and a write in slices starts it over before its next slice
// (`logFramesLongWritesWait`, or fewer beside a small database, as for `framesStartedOver`, or
// on a disk with little room left); with the writer's lock, outside a transaction.
bool logIsLong(DatabasePool::State &state) {
    if (const auto room = framesTheRoomLeaves(state); room && state.logFrames >= *room)
        return true;
    if (state.logFrames < std::min(fewestFramesKept, state.configuration.logFramesLongWritesWait))
        return false;
    return state.logFrames >=
           std::min(state.configuration.logFramesLongWritesWait,
                    framesKeptFor(state).value_or(std::numeric_limits<int>::max()));
}

// How long a write that starts the log over waits for the copy beside the writes; with the
// writer's lock.
std::chrono::milliseconds logCopyWaited(DatabasePool::State &state) {
    return logIsLong(state) ? state.configuration.logCopyWaitedWhenLong
                            : state.configuration.logCopyWaited;
}

// Empties the log file once all of it is in the database file, and starts it over. On the
// writer, because the truncation takes the write lock: a write then waits for it on our mutex
// instead of failing busy. It waits for no reader either: one still reading from the log leaves
// it for later.
//
// The first commit into an emptied (or wholly copied) log writes the log's header and waits for
// the disk to hold it, SQLite's one sync outside a checkpoint. Left to the next write, that wait
// fell on whatever wrote next (a prompt the indexer follows): its commit took 0.2 ms of work and
// 230-460 ms for the sync while the disk wrote out what the checkpoint had just copied. Here the
// log starts over at once, with a commit that rewrites the file's first page as it is, while the
// writes pause; the next write goes on from there without syncing.
void truncateLog(DatabasePool::State &state) {
    std::lock_guard lock(state.writerMutex);
    // The truncation waits for readers of the log with the connection's busy handler, writes
    // held up behind it; without one it leaves the log to the next pause.
    state.writer->setBusyTimeout(std::chrono::milliseconds(0));
    const int result = sqlite3_wal_checkpoint_v2(state.writer->handle(), nullptr,
                                                 SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
    state.writer->setBusyTimeout(state.configuration.writerBusyTimeout);
    if (result != SQLITE_OK) {
        if (result != SQLITE_BUSY)
            Log::store().notice("emptying the log failed: {}",
                                Log::pub(std::string(sqlite3_errstr(result))));
        return;
    }
    beginLogAfresh(state);
}

// Takes away what others may do with a file of ours that is there: its mode without the
// group's and everyone's bits, the user's own left as they were (a file made read-only stays so).
void keepToOwner(const std::string &file) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0)
        return;
    struct stat status {};
    if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && (status.st_mode & 077) != 0 &&
        ::fchmod(fd, status.st_mode & 0600) != 0)
        Log::store().error("the mode of {} could not be mended: {}", Log::priv(file),
                           Log::pub(std::string(std::strerror(errno))));
    ::close(fd);
}

// SQLite would make a missing file readable by everyone, and makes its logs with the file's
// mode. An empty file is an empty database, so a missing one is made here, for the user alone;
// one that others may read (made by an older build, copied in) is mended before SQLite opens
// it, and its logs with it.
void makePrivate(const std::filesystem::path &path) {
    const int created =
        ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (created >= 0) {
        ::close(created);
        return;
    }
    for (const char *suffix : {"", "-wal", "-shm"})
        keepToOwner(path.native() + suffix);
}

// The steps of upkeep a write that has just committed owes; none when asking fails, which only
// leaves the upkeep to the pauses. Called on the writer, with its lock.
int owedUpkeep(DatabasePool::State &state, const TableSet &written) {
    try {
        return state.configuration.upkeepOwed(*state.writer, written);
    } catch (const std::exception &error) {
        Log::store().notice("the upkeep a write owes could not be read: {}",
                            Log::priv(error.what()));
        return 0;
    }
}

} // namespace

DatabasePool DatabasePool::open(const std::filesystem::path &path,
                                DatabaseConfiguration configuration) {
    makePrivate(path);
    auto state = std::make_shared<State>();
    state->configuration = std::move(configuration);
    state->path = path.native();
    state->folder = path.has_parent_path() ? path.parent_path().native() : std::string(".");
    state->writer = openConnection(state->configuration, state->path,
                                   SQLiteConnection::OpenMode::readWriteCreate, false);
    state->clock = state->configuration.clock ? state->configuration.clock
                                              : std::make_shared<MonotonicClock>();
    // The checkpoint needs no pragma of the writer's: the log mode is the file's, and the
    // checkpoint syncs what it copies whatever the connection's synchronous setting.
    state->checkpointer = std::make_unique<WalCheckpointer>(
        [path = state->path, wait = state->configuration.readerBusyTimeout] {
            auto connection =
                SQLiteConnection::open(path, SQLiteConnection::OpenMode::readWriteCreate);
            // Its first read may find the log's index being looked at again; its passive
            // checkpoints never wait whatever this is.
            connection->setBusyTimeout(wait);
            // A connection finds the log at its first read; until then a checkpoint does nothing.
            connection->executeScript("SELECT 1 FROM sqlite_schema LIMIT 1");
            return connection;
        },
        [&state = *state] { truncateLog(state); }, state->configuration.checkpointTiming,
        state->configuration.upkeepStep
            ? WalCheckpointer::Upkeep([&state = *state](WalCheckpointer::Pause pause) {
                  return runUpkeepStep(state, pause);
              })
            : WalCheckpointer::Upkeep(),
        state->clock, state->configuration.upkeepStart,
        [&state = *state](bool full) { tellUpkeepDiskFull(state, full); });
    watchLog(*state);
    {
        std::lock_guard lock(state->writerMutex);
        framesStartedOver(*state);
    }
    return DatabasePool(std::move(state));
}

DatabasePool DatabasePool::inMemory(DatabaseConfiguration configuration) {
    auto state = std::make_shared<State>();
    state->configuration = std::move(configuration);
    state->path = ":memory:";
    state->inMemory = true;
    state->writer = openConnection(state->configuration, state->path,
                                   SQLiteConnection::OpenMode::readWriteCreate, true);
    return DatabasePool(std::move(state));
}

void DatabasePool::replaceWriter(State &state) {
    // An in-memory database lives in its one connection; closing it would lose everything.
    if (state.inMemory)
        return;
    try {
        state.writer = openConnection(state.configuration, state.path,
                                      SQLiteConnection::OpenMode::readWriteCreate, false);
        watchLog(state);
        state.logFileFrames = 0;
        framesStartedOver(state);
    } catch (const std::exception &error) {
        Log::store().error("the database writer could not be opened again: {}",
                           Log::priv(error.what()));
    }
}

const std::string &DatabasePool::path() const {
    return state_->path;
}

void DatabasePool::closeForReading() const {
    std::unique_lock lock(state_->readersMutex);
    state_->readsClosed = true;
    for (SQLiteConnection *reader : state_->readersInUse)
        reader->breakOff();
    state_->readerReleased.notify_all();
    state_->readersReturned.wait(lock, [&] { return state_->readersInUse.empty(); });
}

void DatabasePool::allowUpkeep() const {
    if (state_->checkpointer)
        state_->checkpointer->allowUpkeep();
}

void DatabasePool::onUpkeepDiskFull(std::function<void(bool full)> tell) const {
    bool full = false;
    {
        std::lock_guard lock(state_->diskFullMutex);
        state_->onUpkeepDiskFull = tell;
        full = state_->upkeepDiskFull;
    }
    if (full && tell)
        tell(true);
}

void DatabasePool::tellUpkeepDiskFull(State &state, bool full) {
    std::function<void(bool)> tell;
    {
        std::lock_guard lock(state.diskFullMutex);
        state.upkeepDiskFull = full;
        tell = state.onUpkeepDiskFull;
    }
    if (tell)
        tell(full);
}

DatabasePool::State::~State() {
    // The close waits for no step of the upkeep: the next start takes it up again.
    if (checkpointer)
        stopUpkeepStep(*this, true);
}

WalCheckpointer::Step DatabasePool::runUpkeepStep(State &state, WalCheckpointer::Pause pause) {
    using Step = WalCheckpointer::Step;
    bool more = false;
    TableSet written;
    {
        // A writer taken means a write (or the steps one owes) goes on: the pause is over, and
        // the checkpointer's thread must not wait for it, since it copies the log meanwhile.
        std::unique_lock lock(state.writerMutex, std::try_to_lock);
        if (!lock.owns_lock())
            return Step::done;
        {
            std::lock_guard running(state.upkeepMutex);
            // A write that waits for the writer goes first; the upkeep waits for the next pause.
            if (state.closing || state.writesWaiting > 0)
                return Step::done;
            state.upkeepRunning = true;
            state.upkeepStopped = false;
            state.upkeepStepBegan = state.clock->now();
            state.upkeepStepEnded = std::stop_source();
        }
        sqlite3_progress_handler(state.writer->handle(), instructionsPerProgressCheck,
                                 &upkeepProgress, &state);
        struct Ended {
            State &state;
            ~Ended() {
                if (state.writer)
                    sqlite3_progress_handler(state.writer->handle(), 0, nullptr, nullptr);
                std::lock_guard running(state.upkeepMutex);
                state.upkeepRunning = false;
                state.upkeepStopped = false;
                state.upkeepStepEnded.request_stop();
            }
        } ended{state};
        SQLiteConnection &writer = *state.writer;
        writer.beginTrackingTables();
        try {
            runInTransaction(writer, "BEGIN IMMEDIATE", [&](SQLiteConnection &db) {
                more = state.configuration.upkeepStep(db, pause);
            });
        } catch (const std::exception &error) {
            writer.endTrackingTables();
            if (writer.isInTransaction())
                replaceWriter(state);
            // Upkeep only saves time later; the next pause tries again (a step a write stopped
            // is no failure). One that found the disk full waits for room, said once meanwhile.
            const auto *database = dynamic_cast<const DatabaseError *>(&error);
            const int code = database ? database->code() & 0xff : SQLITE_ERROR;
            if (code == SQLITE_FULL) {
                if (!std::exchange(state.upkeepDiskFullSaid, true))
                    Log::store().notice("the database's upkeep failed: {}",
                                        Log::priv(error.what()));
                return Step::diskFull;
            }
            if (code != SQLITE_INTERRUPT)
                Log::store().notice("the database's upkeep failed: {}", Log::priv(error.what()));
            return Step::done;
        }
        written = std::move(writer.endTrackingTables().written);
        state.upkeepDiskFullSaid = false;
    }
    notifyObservations(state, written);
    return more ? Step::more : Step::done;
}

void DatabasePool::awaitWriter(State &state) {
    if (!state.checkpointer)
        return;
    state.checkpointer->writing();
    {
        std::lock_guard upkeep(state.upkeepMutex);
        ++state.writesWaiting;
    }
    waitOutUpkeepStep(state);
}

void DatabasePool::tookWriter(State &state) {
    if (!state.checkpointer)
        return;
    std::lock_guard upkeep(state.upkeepMutex);
    --state.writesWaiting;
    state.writerTaken.notify_all();
}

void DatabasePool::yieldToWaitingWrites(State &state) {
    if (!state.checkpointer)
        return;
    {
        std::unique_lock waiting(state.upkeepMutex);
        state.writerTaken.wait(waiting, [&] { return state.writesWaiting == 0; });
    }
    waitOutUpkeepStep(state);
    // A write to the upkeep in the pauses: it waits for the next pause.
    state.checkpointer->writing();
}

void DatabasePool::writeErased(const std::function<void(SQLiteConnection &)> &fn,
                               bool transaction) const {
    awaitWriter(*state_);
    TableSet written;
    int owed = 0;
    std::optional<std::chrono::milliseconds> startOver;
    {
        std::lock_guard lock(state_->writerMutex);
        const int framesBefore = state_->logFrames;
        tookWriter(*state_);
        SQLiteConnection &writer = *state_->writer;
        writer.beginTrackingTables();
        try {
            if (transaction)
                runInTransaction(writer, "BEGIN IMMEDIATE", fn);
            else
                fn(writer);
        } catch (...) {
            auto access = writer.endTrackingTables();
            // Without a transaction of ours, what fn committed before failing stays committed.
            if (!transaction)
                notifyObservations(*state_, access.written);
            if (writer.isInTransaction())
                replaceWriter(*state_);
            throw;
        }
        written = std::move(writer.endTrackingTables().written);
        if (state_->checkpointer && state_->configuration.upkeepOwed &&
            state_->configuration.upkeepStep && !written.empty())
            owed = owedUpkeep(*state_, written);
        if (state_->checkpointer && !written.empty() && outgrewLog(*state_, framesBefore))
            startOver = logCopyWaited(*state_);
    }
    // Off the writer's lock: the writer is free for the next write while observers catch up.
    announceCommit(*state_, written);
    if (owed > 0)
        payOwedUpkeep(*state_, owed);
    // After the steps, whose pages the copy then takes too.
    if (startOver)
        startLongLogOver(*state_, *startOver);
}

void DatabasePool::writeInSlicesErased(const std::function<void(WriteSlices &)> &fn) const {
    State &state = *state_;
    awaitWriter(state);
    WriteSlices slices(state);
    slices.lock_ = std::unique_lock(state.writerMutex);
    tookWriter(state);
    TableSet written;
    try {
        slices.begin();
        fn(slices);
        written = slices.commit();
    } catch (...) {
        if (!slices.lock_.owns_lock())
            slices.lock_.lock();
        SQLiteConnection &writer = *state.writer;
        writer.endTrackingTables();
        if (writer.isInTransaction()) {
            try {
                writer.executeScript("ROLLBACK");
            } catch (...) {
            }
        }
        if (writer.isInTransaction())
            replaceWriter(state);
        // The slices committed before owe no upkeep: the pauses take it up.
        throw;
    }
    const std::chrono::milliseconds waited = logCopyWaited(state);
    slices.lock_.unlock();
    announceCommit(state, written);
    if (slices.owed_ > 0)
        payOwedUpkeep(state, slices.owed_);
    if (slices.startOver_)
        startLongLogOver(state, waited);
}

SQLiteConnection &DatabasePool::WriteSlices::connection() const {
    return *state_.writer;
}

SQLiteConnection &DatabasePool::WriteSlices::next() {
    const TableSet written = commit();
    lock_.unlock();
    announceCommit(state_, written);
    // Before the next slice adds to a log the copy has fallen behind with; the slices before
    // then owe no start-over of their own.
    if (std::exchange(logLong_, false)) {
        startLongLogOver(state_, state_.configuration.logCopyWaitedWhenLong);
        startOver_ = false;
    }
    yieldToWaitingWrites(state_);
    lock_.lock();
    begin();
    return *state_.writer;
}

// With the writer's lock.
void DatabasePool::WriteSlices::begin() {
    framesBefore_ = state_.logFrames;
    pagesWrittenBefore_ = pagesWritten(*state_.writer);
    state_.writer->beginTrackingTables();
    state_.writer->executeScript("BEGIN IMMEDIATE");
}

// With the writer's lock, inside the slice.
bool DatabasePool::WriteSlices::outgrowsRoom() {
    if (!state_.checkpointer)
        return false;
    if (const auto room = framesTheRoomLeaves(state_); !room || *room >= framesOfAmpleRoom)
        return false;
    // What the slice has changed so far goes into the log now, as it would at the commit, so that
    // its size is known.
    sqlite3_db_cacheflush(state_.writer->handle());
    const auto room = framesTheRoomLeaves(state_);
    return room && framesBefore_ + pagesWritten(*state_.writer) - pagesWrittenBefore_ >= *room;
}

// With the writer's lock. What a write owes once committed adds up over its slices, and is paid
// once the last is committed.
TableSet DatabasePool::WriteSlices::commit() {
    SQLiteConnection &writer = *state_.writer;
    writer.executeScript("COMMIT");
    TableSet written = std::move(writer.endTrackingTables().written);
    if (state_.checkpointer && !written.empty()) {
        if (state_.configuration.upkeepOwed && state_.configuration.upkeepStep)
            owed_ += owedUpkeep(state_, written);
        startOver_ = startOver_ || outgrewLog(state_, framesBefore_);
        logLong_ = logIsLong(state_);
    }
    return written;
}

void DatabasePool::startLongLogOver(State &state, std::chrono::milliseconds waited) {
    // Beside the writes that go on: the log as this write and its steps left it. Without that
    // copy (its connection could not be opened, or the disk is slow to take it), the rest would
    // be most of the log: the write returns, and the next long one tries again.
    if (!state.checkpointer->copyAndWait(waited))
        return;
    // What other writes committed during that copy, beside them as well: under the writer's
    // lock its syncs held every write up (about 200 ms on a disk that took 40 MB/s).
    if (!state.checkpointer->copyAndWait(waited))
        return;
    yieldToWaitingWrites(state);
    std::lock_guard lock(state.writerMutex);
    // What was committed during the second copy, if anything (a copy with nothing left to do
    // waits for no disk), and waits for no reader. Busy: a copy beside the writes (another's)
    // is under way, and the next long write tries again.
    int frames = 0, copied = 0;
    const int result = sqlite3_wal_checkpoint_v2(state.writer->handle(), nullptr,
                                                 SQLITE_CHECKPOINT_PASSIVE, &frames, &copied);
    if (result == SQLITE_OK && frames > 0 && copied == frames)
        beginLogAfresh(state);
    else if (result != SQLITE_OK && result != SQLITE_BUSY)
        Log::store().notice("copying the rest of a long log failed: {}",
                            Log::pub(std::string(sqlite3_errstr(result))));
}

void DatabasePool::payOwedUpkeep(State &state, int steps) {
    for (int step = 0; step < steps; ++step) {
        // A write waiting for the writer goes first: it waits for one step at most.
        yieldToWaitingWrites(state);
        bool more = false;
        bool logLong = false;
        TableSet written;
        {
            std::lock_guard lock(state.writerMutex);
            SQLiteConnection &writer = *state.writer;
            writer.beginTrackingTables();
            try {
                runInTransaction(writer, "BEGIN IMMEDIATE", [&](SQLiteConnection &db) {
                    more = state.configuration.upkeepStep(db, WalCheckpointer::Pause::brief);
                });
                logLong = logIsLong(state);
            } catch (const std::exception &error) {
                writer.endTrackingTables();
                if (writer.isInTransaction())
                    replaceWriter(state);
                // The write itself is done; the pauses take the upkeep up again.
                Log::store().notice("the upkeep a write owed failed: {}", Log::priv(error.what()));
                return;
            }
            written = std::move(writer.endTrackingTables().written);
        }
        announceCommit(state, written);
        if (!more)
            return;
        // A merge step writes thousands of pages: the next waits for a log the copy fell
        // behind with, like the next slice of a long write.
        if (logLong)
            startLongLogOver(state, state.configuration.logCopyWaitedWhenLong);
    }
}

void DatabasePool::readErased(const std::function<void(SQLiteConnection &)> &fn,
                              TableSet *read) const {
    auto tracked = [&](SQLiteConnection &connection) {
        if (read)
            connection.beginTrackingTables();
        try {
            runInTransaction(connection, "BEGIN DEFERRED", fn);
        } catch (...) {
            if (read)
                connection.endTrackingTables();
            throw;
        }
        if (read)
            *read = std::move(connection.endTrackingTables().read);
    };

    if (state_->inMemory) {
        std::lock_guard lock(state_->writerMutex);
        {
            std::lock_guard readers(state_->readersMutex);
            if (state_->readsClosed)
                throw closedForReading();
        }
        tracked(*state_->writer);
        return;
    }

    std::unique_ptr<SQLiteConnection> reader;
    {
        std::unique_lock lock(state_->readersMutex);
        state_->readerReleased.wait(lock, [&] {
            return state_->readsClosed || !state_->idleReaders.empty() ||
                   state_->openReaders < std::max(1, state_->configuration.maximumReaderCount);
        });
        if (state_->readsClosed)
            throw closedForReading();
        if (!state_->idleReaders.empty()) {
            reader = std::move(state_->idleReaders.back());
            state_->idleReaders.pop_back();
            state_->readersInUse.push_back(reader.get());
        } else {
            ++state_->openReaders;
        }
    }
    if (!reader) {
        try {
            reader = openConnection(state_->configuration, state_->path,
                                    SQLiteConnection::OpenMode::readOnly, false);
        } catch (...) {
            std::lock_guard lock(state_->readersMutex);
            --state_->openReaders;
            readerGivenBack(*state_);
            throw;
        }
        std::lock_guard lock(state_->readersMutex);
        if (state_->readsClosed) {
            --state_->openReaders;
            reader.reset();
            throw closedForReading();
        }
        state_->readersInUse.push_back(reader.get());
    }
    struct Release {
        State &state;
        std::unique_ptr<SQLiteConnection> &reader;
        ~Release() {
            // A reader whose ROLLBACK failed is still in its transaction: every later read on it
            // would fail, or see an old snapshot. It closes (which ends the transaction), and the
            // next read opens a fresh one. So does a reader the close for reading broke off.
            std::lock_guard lock(state.readersMutex);
            std::erase(state.readersInUse, reader.get());
            if (reader->isInTransaction() || state.readsClosed) {
                reader.reset();
                --state.openReaders;
            } else {
                state.idleReaders.push_back(std::move(reader));
            }
            readerGivenBack(state);
        }
    } release{*state_, reader};
    tracked(*reader);
}

void DatabasePool::readWithLargeCacheErased(
    const std::function<void(SQLiteConnection &)> &fn) const {
    std::unique_lock lock(state_->largeReaderMutex, std::try_to_lock);
    if (state_->inMemory || !lock.owns_lock()) {
        readErased(fn, nullptr);
        return;
    }
    auto &reader = state_->largeReader;
    if (!reader) {
        reader = openConnection(state_->configuration, state_->path,
                                SQLiteConnection::OpenMode::readOnly, false);
        reader->execute("PRAGMA cache_size = " +
                        std::to_string(-std::max(1, state_->configuration.largeReaderCacheKiB)));
    }
    {
        std::lock_guard readers(state_->readersMutex);
        if (state_->readsClosed)
            throw closedForReading();
        state_->readersInUse.push_back(reader.get());
    }
    struct Release {
        State &state;
        std::unique_ptr<SQLiteConnection> &reader;
        // A reader left in its transaction closes, as an ordinary one does.
        ~Release() {
            std::lock_guard readers(state.readersMutex);
            std::erase(state.readersInUse, reader.get());
            if (reader->isInTransaction() || state.readsClosed)
                reader.reset();
            readerGivenBack(state);
        }
    } release{*state_, reader};
    runInTransaction(*reader, "BEGIN DEFERRED", fn);
}

void DatabasePool::readBesideErased(
    int count, const std::function<void(const std::vector<SQLiteConnection *> &)> &fn) const {
    std::vector<std::unique_ptr<SQLiteConnection>> lent;
    int toOpen = 0;
    if (!state_->inMemory && count > 0) {
        std::lock_guard lock(state_->readersMutex);
        // Closed for reading, none is lent: the read itself is broken off.
        if (state_->readsClosed)
            count = 0;
        while (static_cast<int>(lent.size()) < count && !state_->idleReaders.empty()) {
            lent.push_back(std::move(state_->idleReaders.back()));
            state_->idleReaders.pop_back();
            state_->readersInUse.push_back(lent.back().get());
        }
        const int room =
            std::max(1, state_->configuration.maximumReaderCount) - state_->openReaders;
        toOpen = std::clamp(count - static_cast<int>(lent.size()), 0, std::max(0, room));
        state_->openReaders += toOpen;
    }
    // Readers that could not be opened or could not begin are given back (or their place is).
    auto giveBack = [this](std::unique_ptr<SQLiteConnection> reader) {
        std::lock_guard lock(state_->readersMutex);
        std::erase(state_->readersInUse, reader.get());
        if (reader && !reader->isInTransaction() && !state_->readsClosed) {
            state_->idleReaders.push_back(std::move(reader));
        } else {
            reader.reset();
            --state_->openReaders;
        }
        readerGivenBack(*state_);
    };
    for (int i = 0; i < toOpen; ++i) {
        try {
            lent.push_back(openConnection(state_->configuration, state_->path,
                                          SQLiteConnection::OpenMode::readOnly, false));
            std::lock_guard lock(state_->readersMutex);
            state_->readersInUse.push_back(lent.back().get());
            if (state_->readsClosed)
                lent.back()->breakOff();
        } catch (const std::exception &error) {
            Log::store().info("a reader beside a read could not be opened: {}",
                              Log::priv(error.what()));
            giveBack(nullptr);
        }
    }
    std::vector<std::unique_ptr<SQLiteConnection>> begun;
    for (auto &reader : lent) {
        try {
            reader->executeScript("BEGIN DEFERRED");
            begun.push_back(std::move(reader));
        } catch (...) {
            giveBack(std::move(reader));
        }
    }
    struct Release {
        std::vector<std::unique_ptr<SQLiteConnection>> &readers;
        const std::function<void(std::unique_ptr<SQLiteConnection>)> &giveBack;
        ~Release() {
            for (auto &reader : readers) {
                // A reader that cannot end its transaction closes as it is given back, as an
                // ordinary one does.
                try {
                    reader->executeScript("COMMIT");
                } catch (...) {
                }
                giveBack(std::move(reader));
            }
        }
    };
    const std::function<void(std::unique_ptr<SQLiteConnection>)> release = giveBack;
    Release releasing{begun, release};
    std::vector<SQLiteConnection *> connections;
    for (auto &reader : begun)
        connections.push_back(reader.get());
    fn(connections);
}

DatabaseObservation
DatabasePool::startObservation(std::shared_ptr<detail::ObservationBody> body) const {
    auto observation = std::make_shared<ObservationState>(std::move(body));
    {
        std::lock_guard lock(state_->observationsMutex);
        state_->observations.push_back(observation);
    }
    DatabasePool pool = *this;
    std::jthread thread([pool, observation](std::stop_token stop) {
        while (true) {
            {
                std::unique_lock lock(observation->mutex);
                if (!observation->wake.wait(lock, stop, [&] { return observation->dirty; }))
                    break;
                observation->dirty = false;
                observation->fetching = true;
                observation->changedDuringFetch.clear();
            }
            TableSet read;
            try {
                pool.readErased([&](SQLiteConnection &c) { observation->body->fetch(c); }, &read);
            } catch (const std::exception &error) {
                {
                    std::lock_guard lock(observation->mutex);
                    observation->fetching = false;
                    observation->ended = true;
                }
                if (!stop.stop_requested())
                    observation->body->fail(error);
                break;
            } catch (...) {
                {
                    std::lock_guard lock(observation->mutex);
                    observation->fetching = false;
                    observation->ended = true;
                }
                if (!stop.stop_requested())
                    observation->body->fail(
                        DatabaseError(SQLITE_ERROR, "unknown error in an observed fetch"));
                break;
            }
            {
                std::lock_guard lock(observation->mutex);
                observation->tables = std::move(read);
                observation->fetching = false;
                if (intersects(observation->changedDuringFetch, observation->tables))
                    observation->dirty = true;
            }
            if (stop.stop_requested())
                break;
            try {
                observation->body->deliver();
            } catch (const std::exception &error) {
                Log::store().fault("an observer threw and its observation ended: {}",
                                   Log::priv(error));
                std::lock_guard lock(observation->mutex);
                observation->ended = true;
                break;
            }
        }
        // Let go of the callbacks (and whatever they hold) as soon as the observation ends;
        // their destructors run outside our lock.
        std::shared_ptr<detail::ObservationBody> body;
        {
            std::lock_guard lock(observation->mutex);
            observation->ended = true;
            body = std::move(observation->body);
        }
    });
    return DatabaseObservation(std::move(observation), std::move(thread));
}

DatabaseObservation::DatabaseObservation(std::shared_ptr<detail::ObservationState> state,
                                         std::jthread thread)
    : state_(std::move(state)), thread_(std::move(thread)) {}

DatabaseObservation &DatabaseObservation::operator=(DatabaseObservation &&other) noexcept {
    if (this != &other) {
        cancel();
        state_ = std::move(other.state_);
        thread_ = std::move(other.thread_);
    }
    return *this;
}

void DatabaseObservation::cancel() noexcept {
    if (!thread_.joinable()) {
        state_.reset();
        return;
    }
    thread_.request_stop();
    if (thread_.get_id() == std::this_thread::get_id())
        thread_.detach(); // called from the observation's own callback: it ends when that returns
    else
        thread_.join();
    state_.reset();
}

bool DatabaseObservation::isActive() const noexcept {
    if (!state_)
        return false;
    std::lock_guard lock(state_->mutex);
    return !state_->ended;
}

} // namespace corvane::core
