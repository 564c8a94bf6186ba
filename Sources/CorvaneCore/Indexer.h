#pragma once

#include "CorvaneCore/ProjectResolver.h"
#include "CorvaneCore/ProviderRegistry.h"
#include "CorvaneCore/Remote/Projects/MachineProjectResolvers.h"
#include "CorvaneCore/Store/SessionStoreProtocols.h"

#include "CorvaneCore/System/StandingWorkers.h"
#include "CorvaneCore/System/StoppableWorker.h"
#include "model/IndexPass.h"
#include "model/ParseHealth.h"
#include "model/SessionKey.h"
#include "model/SessionSummary.h"
#include "model/WallClock.h"

#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

namespace corvane::core {

// Keeps the derived tables of the session store in step with what the agents write to disk.
// It parses nothing itself: for every instance of the provider registry it asks the provider
// what changed since the cursors stored last time, and writes the answer through the store.
//
// Passes start at start-up (the backlog), half a second after the last of a burst of file
// changes below the providers' storage roots, when the registry gains an instance, a minute
// after the previous timer pass, and when a caller asks. At most one pass runs at a time;
// requests that arrive meanwhile are folded into it as one more cycle. A provider that has more
// to read gets another cycle 0.05 seconds later.
//
// Safe to use from any thread. The indexer owns every thread it starts; stop() and the
// destructor stop them and wait for them, which lets a running pass finish the instance it is
// reading first. Nothing of a failed pass is lost: every write carries its own cursors, so the
// next pass reads again from where the last write ended.
class Indexer {
public:
    // Why a pass runs. The payload only identifies the request: every pass covers every
    // registered instance.
    class RefreshReason {
    public:
        enum class Kind {
            launch,
            backlog,
            fileChange,
            safetyTimer,
            sessionLaunched,
            userRequested,
            instancesChanged,
            projectsResolved,
        };

        static RefreshReason launch() { return RefreshReason(Kind::launch); }
        static RefreshReason backlog() { return RefreshReason(Kind::backlog); }
        static RefreshReason fileChange(std::filesystem::path path);
        static RefreshReason safetyTimer() { return RefreshReason(Kind::safetyTimer); }
        static RefreshReason sessionLaunched(SessionKey session);
        static RefreshReason userRequested() { return RefreshReason(Kind::userRequested); }
        static RefreshReason instancesChanged() { return RefreshReason(Kind::instancesChanged); }
        static RefreshReason projectsResolved() { return RefreshReason(Kind::projectsResolved); }

        // The changed path of a `fileChange`.
        const std::optional<std::filesystem::path> &path() const { return path_; }
        // The launched session of a `sessionLaunched`.
        const std::optional<SessionKey> &session() const { return session_; }

        // The text the log shows for it.
        std::string_view description() const;
        // Whether a pass for this reason always runs the bootstrap step, and the sweep step;
        // otherwise only when a request folded into a running pass asked for it.
        bool alwaysBootstraps() const;
        bool alwaysSweeps() const;

        bool operator==(const RefreshReason &) const = default;

    private:
        explicit RefreshReason(Kind kind) : kind_(kind) {}

        Kind kind_;
        std::optional<std::filesystem::path> path_;
        std::optional<SessionKey> session_;
    };

    using Health = std::unordered_map<ProviderInstance, ParseHealth>;

    // `machineProjects` may be absent; a remote computer's folders are then their own projects.
    // The clock times the debounce, the backlog pause and the safety timer; absent: this
    // computer's.
    Indexer(std::shared_ptr<IngestionStore> store, std::shared_ptr<ProviderRegistry> registry,
            std::shared_ptr<ProjectResolver> projects,
            std::shared_ptr<MachineProjectResolvers> machineProjects,
            std::shared_ptr<Clock> clock = nullptr);
    // An indexer of this computer's providers alone, over a registry of its own.
    Indexer(std::shared_ptr<IngestionStore> store,
            const std::vector<std::shared_ptr<SessionProvider>> &providers,
            std::shared_ptr<FileSystemWatching> watcher,
            std::shared_ptr<FileSystemReading> fileSystem,
            std::shared_ptr<ProjectResolver> projects,
            std::shared_ptr<ProcessInspecting> processInspector,
            std::shared_ptr<Clock> clock = nullptr);
    ~Indexer();
    Indexer(const Indexer &) = delete;
    Indexer &operator=(const Indexer &) = delete;

    // Bootstraps every instance, marks deleted transcripts, sets up one watch per computer and
    // the safety timer, and schedules the backlog pass, which discovers everything not yet read.
    // Returns at once when a pass, a start or a rebuild is running. Every step logs its own
    // failures.
    void start();
    // Returns once no pass runs and the backlog pass of the start has finished, or once a stop
    // is requested on `stop`.
    void settle(std::stop_token stop = {});
    // Stops every thread the indexer started: the watches, the timer, the pending debounce and
    // the passes they run (each ends before its next instance). A pass that a caller runs on its
    // own thread goes on to its end.
    void stop();
    // stop(), then waits for the end of a pass that is still running; not for the backlog pass.
    void stopAndSettle();
    // Runs no pass from now on, not even a caller's or a start's: the store can record nothing
    // that a pass would find (its file can only be read), or the program quits. Called instead
    // of start(), or to end the indexer's work for good.
    void hold();
    // Runs a pass on the calling thread, or, when one is running, folds the request into it
    // and returns at once.
    void refresh(const RefreshReason &reason);
    // Waits for the running pass, lets the store drop and recreate its derived data, and starts
    // again, so that every instance is read as on its very first start. Requests meanwhile are
    // served by the backlog pass of that start. A failure of the store is thrown after the
    // indexer has been left stopped: nothing runs again until start().
    void rebuild();
    // The parse counters of each instance since start-up or the last rebuild.
    Health parseHealth() const;
    // Told, on the thread of a pass, when writing to the store begins to fail because its disk
    // is full (true), and when every write that failed for it has been written since, or its
    // instance has gone (false): once for each change. A small write that fits beside a large
    // one that does not leaves the disk full. Nothing is lost meanwhile: a later pass (the
    // safety timer's, within a minute) reads again from the cursors of the last write that
    // worked. Set before start().
    std::function<void(bool full)> onDiskFull;
    // Late answers of a remote computer's project resolver; a pass writes them soon after.
    void foldersResolved(std::map<std::string, ProjectRef> answers, const MachineID &machine);
    // The folder of a session of this computer may have gone (the project folder a window
    // watched went, a resume found no folder): its resolved answer is forgotten, and it is
    // resolved again and the sessions kept under it are filed anew, marked folder-missing when
    // it is not there. A session on another computer is left alone. Blocks on the disk, git and
    // the store: called off the main thread. Logs its own failures.
    void recheckFolder(const SessionSummary &session);

private:
    // One thread of the indexer, which knows when it has finished its work.
    using Task = StoppableWorker;

    struct Watch {
        std::unordered_map<ProviderInstance, std::uint64_t> instances;
        Task task;
    };

    struct Steps {
        bool bootstrap = false;
        bool sweep = false;
    };

    // Lets callbacks held by others reach the indexer only while it exists.
    struct Lifeline {
        std::mutex lock;
        Indexer *indexer = nullptr;
    };

    void runStart();
    // `fromWatch`: asked by the debounce of the watches, whose changes the indexer has noted;
    // any other request may follow a change the watches did not report.
    void refresh(const RefreshReason &reason, std::stop_token stop, bool fromWatch = false);
    Steps stepsLocked(const RefreshReason &reason);
    // The cycles of a pass, entered with `isPassing_` set; ends it through endPassLocked().
    void runPass(const RefreshReason &reason, Steps steps, std::stop_token stop);
    // Ends the running pass, or hands it on to a pass for a request that it could not serve.
    void endPassLocked();
    void wakeSettleWaitersLocked();
    // Hands a task that is no longer wanted to be joined later, and joins those that ended.
    void retireLocked(Task task);
    // Adds a background task, and joins those that ended.
    void keepLocked(Task task);

    // What the indexer keeps of an instance from one pass to the next. Only the thread that
    // runs the pass, the start or the rebuild touches it; `isPassing_` keeps those apart.
    struct InstanceMemory {
        std::uint64_t generation = 0;
        // The instance's stored source cursors: read whole once, then brought up to date after
        // each write for the sources that write named, instead of being read and decoded whole
        // every cycle. Only this indexer writes them.
        std::optional<std::map<std::string, IngestCursor>> sourceCursors;
        // The number of the last noted change before the instance's latest listing began, when
        // every change since is known; its next listing then need only look at those.
        std::optional<std::uint64_t> listedThrough;
    };
    // A change the watches reported, numbered in arrival order.
    struct NotedChange {
        std::uint64_t number = 0;
        std::optional<MachineID> machine;
        std::filesystem::path path;
    };
    // The changes a cycle may hand to its listings, taken when the cycle begins.
    struct ChangesSeen {
        bool complete = false;
        std::uint64_t through = 0;
        std::vector<NotedChange> changes;
    };

    ChangesSeen takeChangesSeen();
    InstanceMemory &memory(const ProviderRegistry::Entry &entry);
    // A new discovery run of the instance, told which paths changed when that is known, and
    // stopped with `stop`.
    std::unique_ptr<IndexPass> beginListing(const ProviderRegistry::Entry &entry,
                                            const ChangesSeen &seen, std::stop_token stop);
    // The two writers of an instance. Each write carries what the failed one of the same kind
    // left, read again from the stored cursors.
    enum class Writer { bootstrap, discovery };

    void runBootstrap(const ProviderRegistry::Entry &entry, IndexPass &pass);
    void runDiscovery(const ProviderRegistry::Entry &entry, IndexPass &pass);
    // Writes the batch; its prompts are lent to the store and given back afterwards.
    void apply(DiscoveryBatch &batch, const ProviderRegistry::Entry &entry, Writer writer);
    void readWrittenSourceCursors(const DiscoveryBatch &batch,
                                  const ProviderRegistry::Entry &entry);
    // After a failure nothing kept of the instance can be trusted.
    void forget(const ProviderInstance &instance);
    // Notes a failed write of the writer: the disk counts as full from the first that fails for
    // space until each of those has written again. Tell onDiskFull of a change.
    void noteWriteFailed(const ProviderInstance &instance, Writer writer, std::exception_ptr error);
    void noteWritten(const ProviderInstance &instance, Writer writer);
    // Stops waiting for the writes of instances that are no longer registered.
    void forgetFailedWritersBut(const std::vector<ProviderRegistry::Entry> &entries);
    // Tells onDiskFull when whether any writer waits differs from `wasFull`.
    void tellIfDiskFullChanged(bool wasFull);
    ProjectsByFolder projects(const std::vector<std::filesystem::path> &folders,
                              const std::optional<MachineID> &machine);
    void applyResolvedFolders(const std::vector<ProviderRegistry::Entry> &entries);

    void follow(const ProviderRegistry::Change &change, std::stop_token stop);
    // Watches the roots of the machine's instances as the registry holds them now.
    void watchRoots(const std::optional<MachineID> &machine, std::stop_token stop);
    void consume(Stream<FileChange> &changes, const std::optional<MachineID> &machine,
                 std::stop_token stop);
    void note(const FileChange &change, const std::optional<MachineID> &machine,
              std::stop_token stop);
    void flushPendingChange(std::stop_token stop);
    void runSafetyTimer(std::stop_token stop);

    void sweepDeletedTranscripts(const std::vector<ProviderRegistry::Entry> &entries,
                                 std::stop_token stop);

    const std::shared_ptr<IngestionStore> store_;
    const std::shared_ptr<ProviderRegistry> registry_;
    const std::shared_ptr<ProjectResolver> projects_;
    const std::shared_ptr<MachineProjectResolvers> machineProjects_;
    const std::shared_ptr<Clock> clock_;
    const std::shared_ptr<Lifeline> lifeline_;

    // Serialises the setting up of watches, which asks providers and watchers for their part.
    std::mutex watchSetup_;

    mutable std::mutex lock_;
    std::condition_variable_any woken_;
    Health health_;
    std::map<MachineID, ProjectsByFolder> resolvedFolders_;
    std::optional<Task> resolvedPass_;
    std::map<std::optional<MachineID>, Watch> watches_;
    bool isPassing_ = false;
    bool wantsAnotherPass_ = false;
    bool queuedBootstrap_ = false;
    bool queuedSweep_ = false;
    // The newest request folded into the running pass.
    std::optional<RefreshReason> foldedReason_;
    std::vector<Task> background_;
    bool hasBacklog_ = false;
    std::optional<std::filesystem::path> pendingChange_;
    // The debounce of the newest change, and those a later change called off that may still be
    // ending their pass; on workers that stay, since a thread made for each change made threads
    // all the while an agent wrote a file of its own (a log) under a watched root.
    std::optional<StandingWorkers::Call> debounceTask_;
    std::vector<StandingWorkers::Call> calledOff_;
    bool backlogPending_ = false;
    // Set by hold(), for good.
    bool held_ = false;
    // Set by stop(), cleared by start().
    bool isStopped_ = false;
    // Asked to stop by stop(), so that a start that is running sets up nothing more.
    std::stop_source starting_;
    // Counts the wake-ups of settle waiters, so that a waiter can wait for the next one.
    std::uint64_t wakeups_ = 0;
    std::vector<Task> retired_;
    StandingWorkers debouncers_;
    // By the pass's thread only.
    std::unordered_map<ProviderInstance, InstanceMemory> memory_;
    // The writers whose last write failed for a full disk; the disk is full while any is here.
    std::vector<std::pair<ProviderInstance, Writer>> failedForSpace_;
    // The changes the watches reported since the oldest listing that may still want them.
    std::vector<NotedChange> notedChanges_;
    std::uint64_t changesNoted_ = 0;
    // Set when something may have changed that no noted change tells: a request from elsewhere,
    // a watch that lost events, too many changes to keep.
    bool changesUnknown_ = true;
};

} // namespace corvane::core
