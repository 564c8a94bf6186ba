#pragma once

#include "CorvaneCore/Remote/Connection/RemoteRunning.h"
#include "CorvaneCore/Remote/Hosting/HostingTick.h"
#include "CorvaneCore/Remote/Mirror/MirrorTable.h"
#include "CorvaneCore/Remote/Mirror/MirrorWatcher.h"
#include "CorvaneCore/Remote/Mirror/RemoteFetchRequest.h"
#include "CorvaneCore/Remote/Watch/RemoteFileWatcher.h"
#include "CorvaneCore/Remote/Watch/RemoteProcessSnapshot.h"
#include "CorvaneCore/Remote/Watch/RemoteWatchState.h"
#include "CorvaneCore/Remote/Watch/WatchChannel.h"
#include "model/MachineID.h"
#include "model/StreamBroadcast.h"
#include "model/WallClock.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

namespace corvane::core {

// How a mirror paces its watch channel, sizes its fetches and saves its state.
struct MirrorTuning {
    std::chrono::nanoseconds fastTick = std::chrono::seconds(2);
    std::chrono::nanoseconds slowTick = std::chrono::seconds(10);
    std::int64_t firstBatch = 4'194'304;
    std::int64_t smallestBatch = 1'048'576;
    std::int64_t largestBatch = 67'108'864;
    std::int64_t smallestRetry = 65'536;
    double batchSeconds = 5.0;
    double attachedBatchSeconds = 10.0;
    double attachedShareOfLink = 0.5;
    std::int64_t linkProbeBytes = 8'388'608;
    std::chrono::nanoseconds linkProbe = std::chrono::seconds(1);
    std::chrono::nanoseconds minimumDeadline = std::chrono::seconds(30);
    std::chrono::nanoseconds onceTimeout = std::chrono::seconds(10);
    std::chrono::nanoseconds probeTimeout = std::chrono::seconds(5);
    std::vector<std::chrono::nanoseconds> channelRetry = {
        std::chrono::seconds(1), std::chrono::seconds(2), std::chrono::seconds(5),
        std::chrono::seconds(15), std::chrono::seconds(30)};
    std::chrono::nanoseconds routineSave = std::chrono::seconds(60);
    std::chrono::nanoseconds soonSave = std::chrono::seconds(5);

    static const MirrorTuning standard;
};

// One machine's transcript mirror: a local copy of the agents' files there, kept current over
// the machine's watch channel and fetch runs, read by the machine's provider instances as if it
// were local.
//
// A thread-safe service. Its watch channel and its sync each run on a thread of their own;
// everything they change is guarded by `work_`, which is never held across a remote run or a
// wait. The table has its own lock, shared with the providers' readers.
class Mirror final : public MachineMirroring, public std::enable_shared_from_this<Mirror> {
public:
    // What the remote machines service calls to make a machine's mirror.
    using Factory = std::function<std::shared_ptr<MachineMirroring>(
        const MachineID &machine, const std::filesystem::path &folder)>;

    // Absent clock: this computer's.
    static Factory factory(MirrorTuning tuning = MirrorTuning::standard,
                           std::shared_ptr<Clock> clock = nullptr);
    // Reads the saved state in the folder; starts nothing.
    static std::shared_ptr<Mirror> make(MachineID machine, std::filesystem::path folder,
                                        MirrorTuning tuning, std::shared_ptr<Clock> clock);
    ~Mirror() override;

    // The state as the providers see it now.
    MirrorState state() const { return table_->state(); }

    std::shared_ptr<FileSystemReading> fileSystem() const override;
    std::shared_ptr<FileSystemWatching> watcher() const override;
    std::shared_ptr<ProcessInspecting> processInspector() const override;
    void connected(MirrorSession session) override;
    void disconnected() override;
    // Throws the file system's error when the copies cannot be removed.
    void remove() override;
    Stream<MirrorProgress> progress() override;
    Stream<std::monostate> channelEnded() override;
    Stream<std::monostate> runtimeFolderGone() override;
    // Reads one tick now; throws the run's error.
    void refreshNow() override;
    void setViewerAttached(bool attached) override;
    void setHostsSessions(bool hosts) override;
    Stream<HostingTick> hostingTicks() override;
    std::map<std::string, std::string> physicalRoots() override;
    std::shared_ptr<RemoteFileWatcher> fileWatcher() const override { return projectFiles_; }
    std::optional<TransferPace> beginTransfer(std::int64_t allowance) override;
    void endTransfer(const std::shared_ptr<OutputPace> &pace) override;

    // A file's need, from its state entry alone.
    struct Need {
        enum class Kind {
            nothing,
            append,
            touch,
            createEmpty,
            startIncoming,
            continueIncoming,
            promote
        };
        Kind kind = Kind::nothing;
        std::int64_t copyBytes = 0;
        double date = 0;
        std::optional<MirrorState::Incoming> incoming;
        bool operator==(const Need &) const = default;
    };
    static Need need(const MirrorState::Entry &entry);
    static MirrorProgress progressOf(const MirrorState &state);

    // Where a planned request's bytes go.
    struct Target {
        enum class Kind { copy, incoming, newIncoming };
        Kind kind = Kind::copy;
        std::int64_t bytes = 0;
        std::uint64_t inode = 0;
        std::string name;
        double listedModified = 0;
        bool operator==(const Target &) const = default;
    };
    struct Planned {
        RemoteFetchRequest request;
        Target target;
        MirrorState::Stat listed;
        bool operator==(const Planned &) const = default;
    };

private:
    Mirror(MachineID machine, std::filesystem::path folder, MirrorTuning tuning,
           std::shared_ptr<Clock> clock);

    enum class SaveUrgency { routine, soon, now };
    enum class BatchEnd { more, stop };

    // Session.
    void writeRoots(const MirrorSession &session);
    void stopThreads();

    // Channel.
    void startThreads();
    void runChannel(std::stop_token stop);
    void readChannel(std::stop_token stop, RemoteRunning &remote, const WatchChannelScript &script);
    std::optional<WatchChannelScript> channelScript(bool once, double interval);
    std::chrono::nanoseconds retryDelay();
    double wantedInterval() const { return pace_.interval(); }
    void noteTables(const RemoteWatchTables &tables, std::chrono::nanoseconds interval,
                    bool runtimeFolderGone);
    void sendProgress(const MirrorProgress &progress);
    void receive(const RemoteWatchTick &tick);
    void receiveListing(const RemoteWatchTick &tick, const RemoteWatchUpdate &update,
                        const RemoteWatchTables &tables);

    // Listing notes.
    void noteResolved(const std::map<std::string, std::string> &resolved);
    std::set<std::string> noteFolders(const RemoteWatchTick &tick);
    void noteListing(const std::string &path, const RemoteFileStat &stat);
    void noteCompleteListing();
    void reconcileSmallFiles(const std::map<std::string, std::string> &smallFiles);
    void finishChange();
    void settleFirstSync();
    void publishProgress();

    // Copies.
    void removeFile(const std::string &path);
    void writeSmall(const std::string &path, const std::string &content);
    void dropSmall(const std::string &path);
    void dropIncoming(const std::string &path);
    // Gives a copy just put in place the date that orders it after every copy made before, and
    // answers that date.
    double dateNewCopy(const MirrorState::Entry &entry, const std::filesystem::path &file);
    void touch(const std::string &path, double date);
    void promote(const std::string &path);
    void createEmpty(const std::string &path);
    bool apply(const RemoteFetchChunk &chunk, const Planned &planned);
    bool storeAppended(const std::string &path, const Planned &planned, const Bytes &data,
                       std::int64_t at);
    bool appendToCopy(const std::string &path, const MirrorState::Entry &entry,
                      const Target &target, const Bytes &data, std::int64_t at);
    bool appendToIncoming(const std::string &path, const MirrorState::Entry &entry,
                          const Planned &planned, const Bytes &data, std::int64_t at);
    void mismatched(const std::string &path, const Planned &planned, bool needsWhole);

    // Saving.
    void markDirty(SaveUrgency urgency);
    void setSaveDue(Date due);
    void runSaves(std::stop_token stop);
    void saveIfDue();
    void save();

    // Sync.
    void scheduleSync();
    void runSync(std::stop_token stop, std::uint64_t generation);
    BatchEnd syncBatch(std::stop_token stop, std::uint64_t generation);
    BatchEnd failed(const std::exception_ptr &error, std::int64_t budget,
                    const MirrorSession &session, std::stop_token stop);
    std::optional<double> measuredRate() const;
    // The rate the mirror may use while a viewer is attached, with a sample not kept.
    std::optional<double>
    linkShare(std::optional<std::pair<std::int64_t, double>> adding = std::nullopt) const;
    std::shared_ptr<OutputPace> makeBatchPace(std::jthread &probe);
    void probeLink(std::stop_token stop, const std::shared_ptr<OutputPace> &pace);
    void releaseBatchPace(const std::shared_ptr<OutputPace> &pace, const RemoteRunResult *result);
    void noteLink(std::int64_t bytes, double seconds);
    void watchingChanged();
    void setChannelInterval(std::optional<double> interval);
    std::chrono::nanoseconds fetchDeadline(std::int64_t total) const;
    bool collides(const std::string &path) const;
    void refuseCollision(const std::string &path);
    void applyLocalNeeds();
    std::vector<Planned> plan(std::int64_t budget);
    // The steps of `plan`. A file that needs bytes fetched, ranked by the layout's pattern that
    // matches it and whether the first sync is done, the newest first within a rank.
    struct Candidate {
        std::string path;
        MirrorState::Stat listed;
        Need need;
        int rank = 0;
    };
    std::vector<Candidate> candidates(const MirrorLayout &layout, const MirrorState &state);
    // The fetch that goes on from the bytes a copy or an incoming file holds, none when those
    // cannot be read back (the copy or the incoming file is then dropped, to start again).
    std::optional<Planned> continuation(const Candidate &candidate, std::int64_t allowance);
    std::int64_t batchBudget() const;
    void noteBatch(std::int64_t bytes, double seconds);

    const MachineID machine_;
    const std::filesystem::path folder_;
    const MirrorTuning tuning_;
    const std::shared_ptr<Clock> clock_;
    const std::shared_ptr<MirrorTable> table_;
    const std::shared_ptr<MirrorWatcher> announcer_ = std::make_shared<MirrorWatcher>();
    std::shared_ptr<RemoteProcessSnapshot> snapshot_;
    const std::shared_ptr<RemoteFileWatcher> projectFiles_;
    // The progress streams get the current value first, then every change.
    std::mutex progressLock_;
    MirrorProgress currentProgress_;
    std::uint64_t nextProgressSubscriber_ = 0;
    std::map<std::uint64_t, StreamContinuation<MirrorProgress>> progressSubscribers_;
    StreamBroadcast<std::monostate> endings_{8};
    StreamBroadcast<std::monostate> folderGone_{8};
    HostingTickCast hostingCast_;

    mutable std::mutex work_;
    std::optional<MirrorSession> session_;
    std::uint64_t sessionGeneration_ = 0;
    std::jthread channelThread_;
    std::jthread syncThread_;
    std::int64_t channelFailures_ = 0;
    RemoteWatchState watch_;
    WatchChannel::Pace pace_;
    std::optional<double> channelInterval_;
    std::optional<RemoteWatchTables> cachedTables_;
    std::int64_t reportedMalformed_ = 0;
    // Logged once per channel: the connect that mends it starts a channel of its own.
    bool toldFolderGone_ = false;
    std::map<std::string, std::string> resolvedRoots_;
    bool syncAgain_ = false;
    bool syncHalted_ = false;
    bool viewerAttached_ = false;
    std::vector<std::pair<std::int64_t, double>> rates_;
    std::vector<std::pair<std::int64_t, double>> linkRates_;
    std::shared_ptr<OutputPace> batchPace_;
    bool batchProbing_ = false;
    std::vector<std::shared_ptr<OutputPace>> transferPaces_;
    std::optional<std::int64_t> retryBudget_;
    bool listingsChanged_ = false;
    bool syncLeftWork_ = false;
    std::map<std::string, MirrorState::Stat> awaitingTick_;
    std::set<std::string> changedPaths_;
    bool copiesChanged_ = false;
    // Once removed, nothing is written to the machine's folder again.
    bool removed_ = false;
    double latestCopyTime_ = 0;
    std::optional<std::uint64_t> progressGeneration_;
    std::optional<Date> saveDue_;
    // Wakes the save thread for a new due time; guarded by work_.
    std::condition_variable_any saveWanted_;
    std::optional<std::stop_source> saveSleep_;
    std::jthread saveThread_;
    // Wakes the sync thread; guarded by work_.
    std::condition_variable_any syncWanted_;
    bool syncRequested_ = false;
    // The channel thread restarts its channel when the wanted interval changed.
    bool channelRestart_ = false;
};

} // namespace corvane::core
