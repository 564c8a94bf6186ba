#include "CorvaneCore/Remote/Mirror/Mirror.h"

#include "CorvaneCore/Remote/Mirror/FetchAnswer.h"
#include "CorvaneCore/Remote/Mirror/FetchScript.h"
#include "CorvaneCore/Remote/Mirror/MirrorCopyDate.h"
#include "CorvaneCore/Remote/Mirror/MirrorFileSystem.h"
#include "CorvaneCore/Remote/Mirror/MirrorFiles.h"
#include "CorvaneCore/Remote/Mirror/MirrorStateFile.h"
#include "CorvaneCore/Remote/Scripts/MirrorPath.h"
#include "CorvaneCore/Remote/Scripts/RemoteError.h"
#include "CorvaneCore/Remote/Scripts/RemoteQuoting.h"
#include "CorvaneCore/System/PrivateFolder.h"
#include "CorvaneCore/System/SystemClock.h"
#include "CorvaneCore/System/SystemFileSystem.h"
#include "model/Log.h"
#include "model/RawValueEnum.h"
#include "model/Unicode.h"
#include "model/Uuid.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <sys/stat.h>

namespace corvane::core {

const MirrorTuning MirrorTuning::standard{};

Mirror::Factory Mirror::factory(MirrorTuning tuning, std::shared_ptr<Clock> clock) {
    return [tuning = std::move(tuning), clock = std::move(clock)](
               const MachineID &machine,
               const std::filesystem::path &folder) -> std::shared_ptr<MachineMirroring> {
        return make(machine, folder, tuning, clock);
    };
}

std::shared_ptr<Mirror> Mirror::make(MachineID machine, std::filesystem::path folder,
                                     MirrorTuning tuning, std::shared_ptr<Clock> clock) {
    if (!clock) {
        clock = std::make_shared<SystemClock>();
    }
    return std::shared_ptr<Mirror>(
        new Mirror(std::move(machine), std::move(folder), std::move(tuning), std::move(clock)));
}

namespace {

double seconds(std::chrono::nanoseconds duration) {
    return std::chrono::duration<double>(duration).count();
}

std::chrono::nanoseconds duration(double seconds) {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
        std::chrono::duration<double>(seconds));
}

MirrorState::Stat statOf(const RemoteFileStat &stat) {
    return {stat.inode, stat.size, static_cast<double>(stat.modified)};
}

bool holdsLineBreakOrTab(const std::string &path) {
    return path.find_first_of("\t\n\r") != std::string::npos;
}

bool isUnderAny(const std::string &path, const std::set<std::string> &folders) {
    return std::any_of(folders.begin(), folders.end(), [&](const std::string &folder) {
        return MirrorWatcher::isUnder(path, folder);
    });
}

void unlinkQuietly(const std::filesystem::path &file) {
    std::error_code ignored;
    std::filesystem::remove(file, ignored);
}

std::optional<std::uint64_t> inodeOf(const std::filesystem::path &file) {
    struct stat status {};
    if (::stat(file.c_str(), &status) != 0) {
        return std::nullopt;
    }
    return static_cast<std::uint64_t>(status.st_ino);
}

const char *reasonName(RemoteFetchVerdict::Reason reason) {
    switch (reason) {
    case RemoteFetchVerdict::Reason::short_:
        return "short";
    case RemoteFetchVerdict::Reason::gone:
        return "gone";
    case RemoteFetchVerdict::Reason::replaced:
        return "replaced";
    case RemoteFetchVerdict::Reason::shrank:
        return "shrank";
    case RemoteFetchVerdict::Reason::notAsked:
        break;
    }
    return "notAsked";
}

} // namespace

Mirror::Mirror(MachineID machine, std::filesystem::path folder, MirrorTuning tuning,
               std::shared_ptr<Clock> clock)
    : machine_(std::move(machine)), folder_(std::move(folder)), tuning_(std::move(tuning)),
      clock_(std::move(clock)),
      table_(std::make_shared<MirrorTable>(
          folder_ / "mirror",
          MirrorStateFile::load(machine_.rawValue(), folder_, folder_ / "mirror"))),
      snapshot_(std::make_shared<RemoteProcessSnapshot>()),
      projectFiles_(std::make_shared<RemoteFileWatcher>(
          std::make_shared<RemoteWatchLists>(RemoteWatchLists::Tuning{}, clock_),
          [clock = clock_] { return clock->now(); })) {
    pace_.fast = seconds(tuning_.fastTick);
    pace_.slow = seconds(tuning_.slowTick);
    const MirrorState state = table_->state();
    for (const auto &[path, entry] : state.files) {
        if (entry.kind != "small" && entry.copy) {
            latestCopyTime_ = std::max(latestCopyTime_, entry.copy->modified);
        }
    }
    currentProgress_ = progressOf(state);
    saveThread_ = std::jthread([this](std::stop_token stop) { runSaves(stop); });
}

Mirror::~Mirror() {
    stopThreads();
    saveThread_ = std::jthread();
}

std::shared_ptr<FileSystemReading> Mirror::fileSystem() const {
    return std::make_shared<MirrorFileSystem>(table_);
}

std::shared_ptr<FileSystemWatching> Mirror::watcher() const {
    return announcer_;
}

std::shared_ptr<ProcessInspecting> Mirror::processInspector() const {
    return snapshot_;
}

Stream<HostingTick> Mirror::hostingTicks() {
    return hostingCast_.stream();
}

Stream<std::monostate> Mirror::channelEnded() {
    return endings_.subscribe();
}

Stream<std::monostate> Mirror::runtimeFolderGone() {
    return folderGone_.subscribe();
}

Stream<MirrorProgress> Mirror::progress() {
    auto [stream, continuation] = Stream<MirrorProgress>::make(64);
    std::uint64_t key = 0;
    {
        std::lock_guard guard(progressLock_);
        key = nextProgressSubscriber_++;
        continuation.yield(currentProgress_);
        progressSubscribers_.emplace(key, continuation);
    }
    continuation.onCancel([weak = weak_from_this(), key] {
        if (auto mirror = weak.lock()) {
            std::lock_guard guard(mirror->progressLock_);
            mirror->progressSubscribers_.erase(key);
        }
    });
    return std::move(stream);
}

void Mirror::sendProgress(const MirrorProgress &progress) {
    std::vector<StreamContinuation<MirrorProgress>> receivers;
    {
        std::lock_guard guard(progressLock_);
        if (progress == currentProgress_) {
            return;
        }
        currentProgress_ = progress;
        for (const auto &[key, continuation] : progressSubscribers_) {
            receivers.push_back(continuation);
        }
    }
    for (auto &receiver : receivers) {
        receiver.yield(progress);
    }
}

// MARK: - Session

void Mirror::connected(MirrorSession session) {
    stopThreads();
    {
        std::lock_guard guard(work_);
        ++sessionGeneration_;
        syncHalted_ = false;
        retryBudget_.reset();
        channelFailures_ = 0;
        const RemoteConnectReport &report = session.report;
        RemoteProcessSnapshot::StartClock start;
        if (report.system.kind == RemoteConnectReport::System::Kind::darwin) {
            start = RemoteProcessSnapshot::WallClockStart{};
        } else if (report.system.kind == RemoteConnectReport::System::Kind::linux &&
                   report.bootTime && report.clockTicks) {
            start = RemoteProcessSnapshot::Ticks{*report.bootTime, *report.clockTicks};
        }
        snapshot_->setStartClock(start);
        writeRoots(session);
        const bool runtimeReady =
            session.report.runtimeState.kind == RemoteConnectReport::RuntimeState::Kind::ready;
        projectFiles_->connected(session.remote,
                                 runtimeReady ? session.report.runtimeFolder : std::nullopt);
        session_ = std::move(session);
        save();
        publishProgress();
        projectFiles_->setWatchingChanged([weak = weak_from_this()] {
            if (const auto mirror = weak.lock()) {
                mirror->watchingChanged();
            }
        });
        pace_.watchesFiles = projectFiles_->keepsFastTick();
    }
    startThreads();
    std::lock_guard guard(work_);
    scheduleSync();
}

void Mirror::writeRoots(const MirrorSession &session) {
    std::vector<MirrorState::Root> roots;
    for (const MirroredRoot &mirrored : session.roots) {
        MirrorState::Root root;
        root.provider = std::string(rawValue(mirrored.provider));
        root.path = MirrorPath::canonical(mirrored.path);
        for (const StoragePattern &pattern : mirrored.patterns) {
            root.patterns.push_back({pattern.folder(), pattern.depth(), pattern.name(),
                                     std::string(rawValue(pattern.kind()))});
        }
        roots.push_back(std::move(root));
    }
    std::map<std::string, MirrorState::Stat> executables;
    for (const auto &[path, metadata] : session.executables) {
        const auto size = std::min<std::uint64_t>(
            metadata.size, static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()));
        executables.try_emplace(MirrorPath::canonical(path),
                                MirrorState::Stat{metadata.inode, static_cast<std::int64_t>(size),
                                                  date::secondsSince1970(metadata.modifiedAt)});
    }
    bool rootsChanged = false;
    table_->mutate([&](MirrorState &state) {
        state.executables = executables;
        if (state.roots == roots) {
            return;
        }
        auto isNew = [&](const std::string &path) {
            return std::any_of(roots.begin(), roots.end(),
                               [&](const auto &root) { return root.path == path; });
        };
        std::vector<MirrorState::Root> retired;
        for (const auto &root : state.retiredRoots) {
            if (!isNew(root.path)) {
                retired.push_back(root);
            }
        }
        for (const auto &root : state.roots) {
            const bool listed = std::any_of(retired.begin(), retired.end(), [&](const auto &held) {
                return held.path == root.path;
            });
            if (!isNew(root.path) && !listed) {
                retired.push_back(root);
            }
        }
        state.retiredRoots = std::move(retired);
        state.roots = roots;
        state.hasCompleteListing = false;
        state.isFirstSyncDone = false;
        rootsChanged = true;
    });
    if (rootsChanged) {
        Log::remote().info(
            "mirror {}: its roots changed; everything is pending until a full listing",
            Log::pub(machine_.rawValue()));
    }
}

void Mirror::disconnected() {
    {
        std::lock_guard guard(work_);
        ++sessionGeneration_;
        session_.reset();
        projectFiles_->disconnected();
    }
    stopThreads();
    std::lock_guard guard(work_);
    save();
}

void Mirror::remove() {
    {
        std::lock_guard guard(work_);
        ++sessionGeneration_;
        session_.reset();
        projectFiles_->disconnected();
    }
    stopThreads();
    std::lock_guard guard(work_);
    removed_ = true;
    saveDue_.reset();
    snapshot_->clearReading();
    table_->mutate([&](MirrorState &state) { state = MirrorState::fresh(machine_.rawValue()); });
    changedPaths_.clear();
    std::filesystem::remove_all(table_->mirrorFolder());
    std::filesystem::remove(folder_ / MirrorStateFile::fileName);
    publishProgress();
    Log::remote().info("mirror {}: deleted", Log::pub(machine_.rawValue()));
}

void Mirror::setViewerAttached(bool attached) {
    std::lock_guard guard(work_);
    viewerAttached_ = attached;
    // While a viewer's terminal shares the link, the mirror's reads take only a share of it.
    const std::optional<double> rate = attached ? linkShare() : std::nullopt;
    if (batchPace_ && !batchProbing_) {
        batchPace_->setRate(rate);
    }
    for (const auto &pace : transferPaces_) {
        pace->setRate(rate);
    }
}

std::optional<TransferPace> Mirror::beginTransfer(std::int64_t allowance) {
    std::lock_guard guard(work_);
    const std::optional<double> share = linkShare();
    auto pace = std::make_shared<OutputPace>(viewerAttached_ ? share : std::nullopt, allowance);
    transferPaces_.push_back(pace);
    return TransferPace{std::move(pace), share};
}

void Mirror::endTransfer(const std::shared_ptr<OutputPace> &pace) {
    std::lock_guard guard(work_);
    std::erase(transferPaces_, pace);
}

void Mirror::watchingChanged() {
    std::lock_guard guard(work_);
    const bool watches = projectFiles_->keepsFastTick();
    if (watches == pace_.watchesFiles) {
        return;
    }
    pace_.watchesFiles = watches;
    if (session_ && channelInterval_ && *channelInterval_ != wantedInterval()) {
        channelRestart_ = true;
    }
}

void Mirror::setHostsSessions(bool hosts) {
    // The channel thread restarts its channel at the next block it reads.
    std::lock_guard guard(work_);
    pace_.hostsSessions = hosts;
    if (session_ && channelInterval_ && *channelInterval_ != wantedInterval()) {
        channelRestart_ = true;
    }
}

std::map<std::string, std::string> Mirror::physicalRoots() {
    std::lock_guard guard(work_);
    return resolvedRoots_;
}

// MARK: - Threads

void Mirror::startThreads() {
    channelThread_ = std::jthread([this](std::stop_token stop) { runChannel(stop); });
    std::uint64_t generation = 0;
    {
        std::lock_guard guard(work_);
        generation = sessionGeneration_;
    }
    syncThread_ =
        std::jthread([this, generation](std::stop_token stop) { runSync(stop, generation); });
}

void Mirror::stopThreads() {
    // Taken out under no lock: the threads need work_ to finish.
    std::jthread channel = std::move(channelThread_);
    std::jthread sync = std::move(syncThread_);
    channel.request_stop();
    sync.request_stop();
    {
        std::lock_guard guard(work_);
        syncWanted_.notify_all();
    }
}

// MARK: - Watch channel

void Mirror::setChannelInterval(std::optional<double> interval) {
    channelInterval_ = interval;
    projectFiles_->setChannelTicksFast(interval && *interval <= pace_.fast);
}

std::optional<WatchChannelScript> Mirror::channelScript(bool once, double interval) {
    try {
        // A one-tick read does not answer for the watch lists; the channel names the first
        // generation this run writes, so that lists left by an earlier run are not read.
        const std::uint64_t listsSince = once ? 0 : projectFiles_->lists()->firstGeneration();
        const auto parameters = WatchChannel::parameters(*session_, interval, listsSince);
        try {
            return WatchChannelScript(parameters, once, RemoteToken::make("CORVANE_WATCH_"),
                                      WatchProgramTexts::standard());
        } catch (const WatchChannelScript::Refusal &refusal) {
            throw WatchChannel::Refusal::script(refusal);
        }
    } catch (const WatchChannel::Refusal &refusal) {
        if (once) {
            throw RemoteError::refused(refusal.what());
        }
        Log::remote().error("mirror {}: cannot watch: {}", Log::pub(machine_.rawValue()),
                            Log::pub(std::string(refusal.what())));
    }
    return std::nullopt;
}

std::chrono::nanoseconds Mirror::retryDelay() {
    const auto &retry = tuning_.channelRetry;
    const std::chrono::nanoseconds delay =
        retry.empty() ? std::chrono::seconds(5)
                      : retry[std::min<std::size_t>(static_cast<std::size_t>(channelFailures_),
                                                    retry.size() - 1)];
    ++channelFailures_;
    return delay;
}

void Mirror::runChannel(std::stop_token stop) {
    while (!stop.stop_requested()) {
        std::shared_ptr<RemoteRunning> remote;
        std::optional<WatchChannelScript> script;
        {
            std::lock_guard guard(work_);
            if (!session_) {
                return;
            }
            const double interval = wantedInterval();
            script = channelScript(false, interval);
            if (!script) {
                return;
            }
            remote = session_->remote;
            setChannelInterval(interval);
            channelRestart_ = false;
            watch_.startChannel();
            cachedTables_.reset();
            reportedMalformed_ = 0;
            toldFolderGone_ = false;
        }
        std::string ending = "closed";
        try {
            readChannel(stop, *remote, *script);
        } catch (const std::exception &error) {
            ending = error.what();
        }
        std::chrono::nanoseconds delay{};
        {
            std::lock_guard guard(work_);
            setChannelInterval(std::nullopt);
            if (stop.stop_requested() || !session_) {
                return;
            }
            if (channelRestart_) {
                continue;
            }
            Log::remote().notice("mirror {}: watch channel ended: {}",
                                 Log::pub(machine_.rawValue()), Log::priv(ending));
            delay = retryDelay();
        }
        endings_.send(std::monostate{});
        if (!clock_->sleep(delay, stop)) {
            return;
        }
    }
}

void Mirror::readChannel(std::stop_token stop, RemoteRunning &remote,
                         const WatchChannelScript &script) {
    std::unique_ptr<RemoteChannel> channel = remote.open(script.script);
    // Closed on every way out, also when a tick's handling throws.
    struct Closer {
        RemoteChannel &channel;
        ~Closer() { channel.close(); }
    } closer{*channel};
    RemoteWatchRecordParser parser = WatchChannel::parser(script);
    // The channel hands over what follows its start mark; the parser waits for the mark.
    parser.feed(bytes::fromText(script.script.startMark + "\n"));
    while (!stop.stop_requested()) {
        const std::optional<Bytes> block = channel->next(stop);
        if (!block) {
            return;
        }
        std::lock_guard guard(work_);
        if (stop.stop_requested()) {
            return;
        }
        for (const RemoteWatchTick &tick : parser.feed(*block)) {
            receive(tick);
        }
        if (parser.malformedLines() > reportedMalformed_) {
            reportedMalformed_ = parser.malformedLines();
            Log::remote().error("mirror {}: {} lines of the watch channel did not read",
                                Log::pub(machine_.rawValue()), Log::pub(reportedMalformed_));
        }
        if (channelRestart_) {
            Log::remote().info("mirror {}: the watch channel ticks every {} s now",
                               Log::pub(machine_.rawValue()), Log::pub(wantedInterval()));
            return;
        }
    }
}

void Mirror::noteTables(const RemoteWatchTables &tables, std::chrono::nanoseconds interval,
                        bool runtimeFolderGone) {
    snapshot_->record(tables, std::chrono::steady_clock::now(), interval);
    HostingTick hosting = HostingTick::fromTables(tables);
    hosting.runtimeFolderGone = runtimeFolderGone;
    hostingCast_.send(hosting);
}

void Mirror::receive(const RemoteWatchTick &tick) {
    awaitingTick_.clear();
    if (tick.runtimeFolderGone) {
        if (!std::exchange(toldFolderGone_, true)) {
            Log::remote().notice("mirror {}: Corvane's folder there is gone",
                                 Log::pub(machine_.rawValue()));
        }
        folderGone_.send(std::monostate{});
    }
    const RemoteWatchUpdate update = watch_.apply(tick, std::chrono::steady_clock::now());
    projectFiles_->receive(update);
    if (update.changesTables() || !cachedTables_) {
        cachedTables_ = watch_.tables();
    }
    const RemoteWatchTables &tables = *cachedTables_;
    const double interval = channelInterval_.value_or(wantedInterval());
    if (tick.processesAreComplete()) {
        noteTables(tables, duration(interval), tick.runtimeFolderGone);
        channelFailures_ = 0;
    } else {
        snapshot_->noteIncompleteTick();
    }
    receiveListing(tick, update, tables);
    if (tick.processesAreComplete()) {
        pace_.noteTick(
            tick, WatchChannel::agentsAreLive(tables, WatchChannel::codexLockFolders(session_)));
        if (channelInterval_ && *channelInterval_ != wantedInterval()) {
            channelRestart_ = true;
        }
    }
}

void Mirror::receiveListing(const RemoteWatchTick &tick, const RemoteWatchUpdate &update,
                            const RemoteWatchTables &tables) {
    noteResolved(tick.resolved);
    const std::set<std::string> reenterable = noteFolders(tick);
    const MirrorState before = table_->state();
    for (const RemoteWatchChange &change : tick.changes) {
        if (change.section != RemoteWatchSection::file) {
            continue;
        }
        if (change.kind == RemoteWatchChange::Kind::removed) {
            if (!isUnderAny(MirrorPath::canonical(change.key), before.deniedFolders)) {
                removeFile(change.key);
            }
        } else if (const auto stat = RemoteFileStat::read(change.value)) {
            noteListing(change.key, *stat);
        }
    }
    if (tick.registerIsComplete()) {
        reconcileSmallFiles(tables.smallFiles);
    } else {
        for (const RemoteWatchChange &change : tick.changes) {
            if (change.section == RemoteWatchSection::small &&
                change.kind == RemoteWatchChange::Kind::set) {
                writeSmall(change.key, change.value);
            }
        }
    }
    const bool intactFull = tick.isFull && tick.listingIsComplete();
    if (intactFull && (update.isAuthoritative || !reenterable.empty())) {
        std::set<std::string> listed;
        for (const auto &[path, stat] : tables.files) {
            listed.insert(MirrorPath::canonical(path));
        }
        for (const auto &[path, content] : tables.smallFiles) {
            listed.insert(MirrorPath::canonical(path));
        }
        const MirrorState state = table_->state();
        std::vector<std::string> gone;
        for (const auto &[path, entry] : state.files) {
            if (listed.contains(path) || isUnderAny(path, state.deniedFolders) ||
                state.isRetired(path)) {
                continue;
            }
            const bool underReentered =
                std::any_of(reenterable.begin(), reenterable.end(), [&](const std::string &f) {
                    return path.starts_with(f == "/" ? f : f + "/");
                });
            if (update.isAuthoritative || underReentered) {
                gone.push_back(path);
            }
        }
        for (const std::string &path : gone) {
            removeFile(path);
        }
    }
    if (intactFull) {
        noteCompleteListing();
        if (!table_->state().listedSinceLoad) {
            table_->mutate([](MirrorState &state) { state.listedSinceLoad = true; });
        }
    }
    finishChange();
    if (listingsChanged_ || syncLeftWork_) {
        scheduleSync();
    }
    listingsChanged_ = false;
}

void Mirror::refreshNow() {
    std::shared_ptr<RemoteRunning> remote;
    std::optional<WatchChannelScript> script;
    std::uint64_t generation = 0;
    double interval = 0;
    {
        std::lock_guard guard(work_);
        if (!session_) {
            throw RemoteError::notConnected();
        }
        generation = sessionGeneration_;
        interval = channelInterval_.value_or(wantedInterval());
        script = channelScript(true, interval);
        remote = session_->remote;
    }
    const RemoteRunResult result = remote->run(script->script, tuning_.onceTimeout, 16'777'216);
    std::lock_guard guard(work_);
    if (generation != sessionGeneration_) {
        throw RemoteError::notConnected();
    }
    RemoteWatchRecordParser parser = WatchChannel::parser(*script);
    parser.feed(bytes::fromText(script->script.startMark + "\n"));
    const auto ticks = parser.feed(result.output);
    if (ticks.empty()) {
        throw RemoteError::unreadable("the computer's one-tick read printed no tick");
    }
    const RemoteWatchTick &tick = ticks.back();
    if (!watch_.applyOnce(tick, std::chrono::steady_clock::now())) {
        throw RemoteError::unreadable("the computer's one-tick read was incomplete");
    }
    cachedTables_ = watch_.tables();
    awaitingTick_.clear();
    noteTables(*cachedTables_, duration(interval), tick.runtimeFolderGone);
    noteResolved(tick.resolved);
    noteFolders(tick);
    for (const RemoteWatchChange &change : tick.changes) {
        if (change.section == RemoteWatchSection::file &&
            change.kind == RemoteWatchChange::Kind::set) {
            if (const auto stat = RemoteFileStat::read(change.value)) {
                noteListing(change.key, *stat);
            }
        }
    }
    reconcileSmallFiles(cachedTables_->smallFiles);
    finishChange();
    scheduleSync();
}

// MARK: - Listing notes

void Mirror::noteResolved(const std::map<std::string, std::string> &resolved) {
    if (resolved == resolvedRoots_) {
        return;
    }
    resolvedRoots_ = resolved;
    for (const auto &[root, path] : resolved) {
        Log::remote().notice("mirror {}: {} is {} there", Log::pub(machine_.rawValue()),
                             Log::priv(root), Log::priv(path));
    }
}

std::set<std::string> Mirror::noteFolders(const RemoteWatchTick &tick) {
    std::set<std::string> denied;
    std::set<std::string> existing;
    for (const std::string &folder : tick.denied) {
        denied.insert(MirrorPath::canonical(folder));
    }
    for (const std::string &folder : tick.folders) {
        existing.insert(MirrorPath::canonical(folder));
    }
    const MirrorState state = table_->state();
    std::set<std::string> reenterable;
    if (tick.isFull && tick.listingIsComplete()) {
        for (const std::string &folder : state.deniedFolders) {
            if (!denied.contains(folder)) {
                reenterable.insert(folder);
            }
        }
    } else {
        denied.insert(state.deniedFolders.begin(), state.deniedFolders.end());
        existing.insert(state.existingFolders.begin(), state.existingFolders.end());
    }
    if (denied == state.deniedFolders && existing == state.existingFolders) {
        return reenterable;
    }
    const bool deniedChanged = denied != state.deniedFolders;
    table_->mutate([&](MirrorState &held) {
        held.deniedFolders = denied;
        held.existingFolders = existing;
    });
    if (deniedChanged) {
        Log::remote().notice(
            "mirror {}: {} folders there cannot be entered; nothing under them is taken for gone",
            Log::pub(machine_.rawValue()), Log::pub(denied.size()));
    }
    markDirty(deniedChanged ? SaveUrgency::now : SaveUrgency::routine);
    return reenterable;
}

void Mirror::noteListing(const std::string &given, const RemoteFileStat &stat) {
    if (holdsLineBreakOrTab(given)) {
        return;
    }
    const std::string path = MirrorPath::canonical(given);
    const auto match = table_->layout().match(path);
    if (!match) {
        return;
    }
    const MirrorState::Stat listed = statOf(stat);
    bool changed = false;
    table_->mutate([&](MirrorState &state) {
        auto found = state.files.find(path);
        if (found != state.files.end() && found->second.listed == listed) {
            return;
        }
        if (found == state.files.end()) {
            MirrorState::Entry entry;
            entry.kind = match->pattern.kind;
            found = state.files.emplace(path, std::move(entry)).first;
        }
        found->second.listed = listed;
        found->second.failures = 0;
        changed = true;
    });
    if (changed) {
        listingsChanged_ = true;
        markDirty(SaveUrgency::routine);
    }
}

void Mirror::noteCompleteListing() {
    if (table_->state().hasCompleteListing) {
        return;
    }
    std::set<std::string> paths;
    table_->mutate([&](MirrorState &state) {
        state.hasCompleteListing = true;
        bool awaited = false;
        for (auto &[path, entry] : state.files) {
            paths.insert(path);
            if (entry.kind == "small" || !entry.listed || entry.isCaughtUp() ||
                state.isRetired(path) || state.isDenied(path)) {
                continue;
            }
            entry.awaitedByFirstSync = true;
            awaited = true;
        }
        if (!awaited) {
            state.isFirstSyncDone = true;
        }
    });
    changedPaths_.insert(paths.begin(), paths.end());
    markDirty(SaveUrgency::now);
    Log::remote().info("mirror {}: a complete listing has arrived", Log::pub(machine_.rawValue()));
}

void Mirror::reconcileSmallFiles(const std::map<std::string, std::string> &smallFiles) {
    std::map<std::string, std::string> canonical;
    for (const auto &[path, content] : smallFiles) {
        canonical[MirrorPath::canonical(path)] = content;
    }
    for (const auto &[path, content] : canonical) {
        writeSmall(path, content);
    }
    const MirrorState state = table_->state();
    std::vector<std::string> dropped;
    for (const auto &[path, entry] : state.files) {
        if (entry.small && !canonical.contains(path) && !state.isRetired(path) &&
            !state.isDenied(path)) {
            dropped.push_back(path);
        }
    }
    for (const std::string &path : dropped) {
        dropSmall(path);
    }
}

void Mirror::finishChange() {
    settleFirstSync();
    std::set<std::string> changed;
    changed.swap(changedPaths_);
    if (copiesChanged_ && !changed.empty()) {
        save();
    }
    announcer_->announce(changed, clock_->now());
    publishProgress();
}

void Mirror::settleFirstSync() {
    auto settles = [](const MirrorState &state) {
        return state.hasCompleteListing && !state.isFirstSyncDone &&
               std::none_of(state.files.begin(), state.files.end(),
                            [](const auto &item) { return item.second.awaitedByFirstSync; });
    };
    if (!settles(table_->state())) {
        return;
    }
    bool settled = false;
    table_->mutate([&](MirrorState &state) {
        if (settles(state)) {
            state.isFirstSyncDone = true;
            settled = true;
        }
    });
    if (settled) {
        markDirty(SaveUrgency::now);
        Log::remote().info("mirror {}: first sync done", Log::pub(machine_.rawValue()));
    }
}

void Mirror::publishProgress() {
    const std::uint64_t changes = table_->changes();
    if (progressGeneration_ == changes) {
        return;
    }
    progressGeneration_ = changes;
    sendProgress(progressOf(table_->state()));
}

MirrorProgress Mirror::progressOf(const MirrorState &state) {
    MirrorProgress progress;
    for (const auto &[path, entry] : state.files) {
        if (entry.copy) {
            progress.bytesOnDisk += entry.copy->bytes;
        }
        if (entry.incoming) {
            progress.bytesOnDisk += entry.incoming->bytes;
        }
        if (entry.kind != "small" && entry.listed && !state.isRetired(path)) {
            ++progress.filesTotal;
            if (entry.isCaughtUp()) {
                ++progress.filesDone;
            }
        }
    }
    progress.hasCompleteListing = state.hasCompleteListing;
    progress.isFirstSyncDone = state.isFirstSyncDone;
    return progress;
}

// MARK: - Saving

void Mirror::markDirty(SaveUrgency urgency) {
    if (urgency == SaveUrgency::now) {
        save();
        return;
    }
    const Date due =
        clock_->now() + (urgency == SaveUrgency::soon ? tuning_.soonSave : tuning_.routineSave);
    if (!saveDue_ || due < *saveDue_) {
        setSaveDue(due);
    }
}

void Mirror::setSaveDue(Date due) {
    saveDue_ = due;
    if (saveSleep_) {
        saveSleep_->request_stop();
    }
    saveWanted_.notify_all();
}

// Sleeps until the pending save falls due, on the mirror's clock; a save brought forward wakes
// it early.
void Mirror::runSaves(std::stop_token stop) {
    std::unique_lock guard(work_);
    while (!stop.stop_requested()) {
        saveWanted_.wait(guard, stop, [&] { return saveDue_.has_value(); });
        if (stop.stop_requested()) {
            return;
        }
        const auto wait = *saveDue_ - clock_->now();
        if (wait <= std::chrono::nanoseconds::zero()) {
            saveIfDue();
            continue;
        }
        std::stop_source interrupt;
        saveSleep_ = interrupt;
        guard.unlock();
        {
            std::stop_callback forward(stop, [interrupt]() mutable { interrupt.request_stop(); });
            clock_->sleep(std::chrono::duration_cast<std::chrono::nanoseconds>(wait),
                          interrupt.get_token());
        }
        guard.lock();
        saveSleep_.reset();
    }
}

void Mirror::saveIfDue() {
    if (saveDue_ && *saveDue_ <= clock_->now()) {
        save();
    }
}

void Mirror::save() {
    saveDue_.reset();
    // The loss of a removed computer's connection may be told after the removal: its folder
    // stays gone.
    if (removed_)
        return;
    try {
        MirrorStateFile::save(table_->state(), folder_);
        copiesChanged_ = false;
    } catch (const std::exception &error) {
        Log::remote().error("mirror {}: the state could not be saved: {}",
                            Log::pub(machine_.rawValue()), Log::priv(std::string(error.what())));
        setSaveDue(clock_->now() + tuning_.soonSave);
    }
}

// MARK: - Copies

void Mirror::removeFile(const std::string &given) {
    const std::string path = MirrorPath::canonical(given);
    std::optional<MirrorState::Entry> removed;
    table_->mutate([&](MirrorState &state) {
        const auto found = state.files.find(path);
        if (found != state.files.end()) {
            removed = std::move(found->second);
            state.files.erase(found);
        }
    });
    if (!removed) {
        return;
    }
    listingsChanged_ = true;
    if (removed->copy) {
        unlinkQuietly(table_->copyFile(path));
    }
    if (removed->incoming) {
        unlinkQuietly(table_->incomingFile(removed->incoming->name));
    }
    changedPaths_.insert(path);
    copiesChanged_ = true;
    markDirty(SaveUrgency::soon);
}

void Mirror::writeSmall(const std::string &given, const std::string &content) {
    const std::string path = MirrorPath::canonical(given);
    const auto match = table_->layout().match(path);
    if (!match || match->pattern.kind != "small") {
        return;
    }
    const MirrorState state = table_->state();
    const auto found = state.files.find(path);
    const std::optional<MirrorState::Entry> entry =
        found == state.files.end() ? std::nullopt : std::optional(found->second);
    if ((entry && entry->small == content && entry->copy) || collides(path)) {
        return;
    }
    const std::filesystem::path file = table_->copyFile(path);
    try {
        makePrivateFolders(file.parent_path());
        MirrorFiles::replace(file, bytes::fromText(content));
    } catch (const std::exception &error) {
        Log::remote().error("mirror {}: a register copy could not be written: {}",
                            Log::pub(machine_.rawValue()), Log::priv(std::string(error.what())));
        return;
    }
    const double skew = session_ ? session_->clockSkew : 0;
    const double remote = entry && entry->listed
                              ? entry->listed->modified
                              : std::floor(date::secondsSince1970(clock_->now()) + skew);
    double local = remote;
    if (entry && entry->copy) {
        const double copy = entry->copy->modified;
        if (remote > copy || copy >= remote + 1) {
            local = remote;
        } else {
            local = copy + 0.001 < remote + 1 ? copy + 0.001 : copy;
        }
    }
    try {
        MirrorFiles::setModified(file, local);
    } catch (const std::exception &) {
        // The date only orders readers' rescans; the content is what matters.
    }
    const std::uint64_t localInode = inodeOf(file).value_or(0);
    table_->mutate([&](MirrorState &held) {
        auto &target = held.files[path];
        if (target.kind.empty()) {
            target.kind = "small";
        }
        target.small = content;
        target.copy =
            MirrorState::Copy{static_cast<std::int64_t>(content.size()),
                              target.listed ? target.listed->inode : 0, local, localInode, remote};
    });
    changedPaths_.insert(path);
    markDirty(SaveUrgency::routine);
}

void Mirror::dropSmall(const std::string &path) {
    bool hadCopy = false;
    table_->mutate([&](MirrorState &state) {
        const auto found = state.files.find(path);
        if (found == state.files.end()) {
            return;
        }
        hadCopy = found->second.copy.has_value();
        found->second.copy.reset();
        found->second.small.reset();
        if (!found->second.listed) {
            state.files.erase(found);
        }
    });
    if (hadCopy) {
        unlinkQuietly(table_->copyFile(path));
    }
    changedPaths_.insert(path);
    markDirty(SaveUrgency::routine);
}

void Mirror::dropIncoming(const std::string &path) {
    std::optional<std::string> name;
    table_->mutate([&](MirrorState &state) {
        const auto found = state.files.find(path);
        if (found != state.files.end() && found->second.incoming) {
            name = found->second.incoming->name;
            found->second.incoming.reset();
        }
    });
    if (name) {
        unlinkQuietly(table_->incomingFile(*name));
    }
}

void Mirror::touch(const std::string &path, double date) {
    const MirrorState state = table_->state();
    const auto found = state.files.find(path);
    if (found == state.files.end() || !found->second.copy) {
        return;
    }
    const double held = found->second.copy->modified;
    const double moved = std::max(held, date);
    if (moved != held) {
        try {
            MirrorFiles::setModified(table_->copyFile(path), moved);
        } catch (const std::exception &) {
            // The recorded date below still lets the copy count as caught up.
        }
    }
    latestCopyTime_ = std::max(latestCopyTime_, moved);
    table_->mutate([&](MirrorState &held) {
        auto entry = held.files.find(path);
        if (entry != held.files.end() && entry->second.copy) {
            entry->second.copy->modified = moved;
            entry->second.copy->remoteModified = date;
        }
    });
    changedPaths_.insert(path);
    markDirty(SaveUrgency::routine);
}

bool Mirror::collides(const std::string &path) const {
    auto folderOf = [](const std::string &text) {
        auto components = MirrorPath::components(text);
        if (!components.empty()) {
            components.pop_back();
        }
        return components;
    };
    // Compared as a disk that ignores letter case compares names: "Ä" and "ä" are one there.
    const std::string folded = unicode::caseFolded(path);
    const auto folder = folderOf(path);
    const MirrorState state = table_->state();
    return std::any_of(state.files.begin(), state.files.end(), [&](const auto &item) {
        return item.first != path && item.second.copy &&
               unicode::caseFolded(item.first) == folded && folderOf(item.first) == folder;
    });
}

void Mirror::refuseCollision(const std::string &path) {
    dropIncoming(path);
    table_->mutate([&](MirrorState &state) {
        const auto found = state.files.find(path);
        if (found != state.files.end()) {
            found->second.failures = 3;
            found->second.awaitedByFirstSync = false;
        }
    });
    Log::remote().error("mirror {}: two files there differ only in case; one of them is not copied",
                        Log::pub(machine_.rawValue()));
}

void Mirror::createEmpty(const std::string &path) {
    const MirrorState state = table_->state();
    const auto found = state.files.find(path);
    if (found == state.files.end() || !found->second.listed) {
        return;
    }
    if (collides(path)) {
        refuseCollision(path);
        return;
    }
    const MirrorState::Entry &entry = found->second;
    const std::filesystem::path file = table_->copyFile(path);
    try {
        makePrivateFolders(file.parent_path());
        MirrorFiles::replace(file, {});
    } catch (const std::exception &error) {
        Log::remote().error("mirror {}: a copy could not be written: {}",
                            Log::pub(machine_.rawValue()), Log::priv(std::string(error.what())));
        return;
    }
    const double date = dateNewCopy(entry, file);
    const auto localInode = inodeOf(file);
    if (!localInode) {
        return;
    }
    table_->mutate([&](MirrorState &held) {
        auto target = held.files.find(path);
        if (target == held.files.end()) {
            return;
        }
        auto &updated = target->second;
        updated.copy =
            MirrorState::Copy{0, entry.listed->inode, date, *localInode, entry.listed->modified};
        updated.needsWhole = false;
        updated.awaitedByFirstSync = false;
        updated.failures = 0;
    });
    changedPaths_.insert(path);
    copiesChanged_ = true;
    markDirty(SaveUrgency::soon);
}

double Mirror::dateNewCopy(const MirrorState::Entry &entry, const std::filesystem::path &file) {
    const double date = MirrorCopyDate::nextForNewCopy(
        entry.listed->modified, entry.copy ? std::optional(entry.copy->modified) : std::nullopt,
        latestCopyTime_, entry.awaitedByFirstSync);
    latestCopyTime_ = std::max(latestCopyTime_, date);
    try {
        MirrorFiles::setModified(file, date);
    } catch (const std::exception &) {
    }
    return date;
}

void Mirror::promote(const std::string &path) {
    const MirrorState state = table_->state();
    const auto found = state.files.find(path);
    if (found == state.files.end() || !found->second.incoming || !found->second.listed) {
        return;
    }
    if (collides(path)) {
        refuseCollision(path);
        return;
    }
    const MirrorState::Entry &entry = found->second;
    const std::filesystem::path file = table_->copyFile(path);
    try {
        makePrivateFolders(file.parent_path());
        MirrorFiles::move(table_->incomingFile(entry.incoming->name), file);
    } catch (const std::exception &error) {
        Log::remote().error("mirror {}: a copy could not be moved into place: {}",
                            Log::pub(machine_.rawValue()), Log::priv(std::string(error.what())));
        dropIncoming(path);
        return;
    }
    const double date = dateNewCopy(entry, file);
    const auto localInode = inodeOf(file);
    table_->mutate([&](MirrorState &held) {
        auto target = held.files.find(path);
        if (target == held.files.end()) {
            return;
        }
        auto &updated = target->second;
        updated.copy.reset();
        if (localInode) {
            updated.copy = MirrorState::Copy{entry.incoming->bytes, entry.incoming->remoteInode,
                                             date, *localInode, entry.listed->modified};
        }
        updated.incoming.reset();
        updated.needsWhole = false;
        updated.awaitedByFirstSync = false;
        updated.failures = 0;
    });
    changedPaths_.insert(path);
    copiesChanged_ = true;
    markDirty(SaveUrgency::soon);
}

bool Mirror::apply(const RemoteFetchChunk &chunk, const Planned &planned) {
    const std::string &path = planned.request.path;
    const RemoteFetchVerdict verdict = planned.request.judge(chunk);
    switch (verdict.kind) {
    case RemoteFetchVerdict::Kind::keep:
        return storeAppended(path, planned, verdict.data, verdict.at);
    case RemoteFetchVerdict::Kind::discard: {
        awaitingTick_[path] = planned.listed;
        bool gaveUp = false;
        table_->mutate([&](MirrorState &state) {
            const auto found = state.files.find(path);
            if (found == state.files.end() || found->second.listed != planned.listed) {
                return;
            }
            if (++found->second.failures >= 3) {
                found->second.awaitedByFirstSync = false;
                gaveUp = true;
            }
        });
        if (gaveUp) {
            Log::remote().notice("mirror {}: a file there could not be fetched ({}); not asked "
                                 "for again until it changes",
                                 Log::pub(machine_.rawValue()),
                                 Log::pub(std::string(reasonName(*verdict.reason))));
        }
        return false;
    }
    case RemoteFetchVerdict::Kind::fetchWhole:
        mismatched(path, planned, true);
        return true;
    }
    return false;
}

void Mirror::mismatched(const std::string &path, const Planned &planned, bool needsWhole) {
    if (planned.target.kind == Target::Kind::copy) {
        table_->mutate([&](MirrorState &state) {
            if (auto found = state.files.find(path); found != state.files.end()) {
                found->second.needsWhole = needsWhole;
            }
        });
        markDirty(SaveUrgency::soon);
    } else {
        dropIncoming(path);
    }
    Log::remote().info("mirror {}: a file was replaced under its inode; fetching it whole",
                       Log::pub(machine_.rawValue()));
}

bool Mirror::storeAppended(const std::string &path, const Planned &planned, const Bytes &data,
                           std::int64_t at) {
    const MirrorState state = table_->state();
    const auto found = state.files.find(path);
    if (found == state.files.end()) {
        return false;
    }
    if (planned.target.kind == Target::Kind::copy)
        return appendToCopy(path, found->second, planned.target, data, at);
    return appendToIncoming(path, found->second, planned, data, at);
}

// Bytes that carry on the copy in place; the copy is complete when it reaches the listed size.
bool Mirror::appendToCopy(const std::string &path, const MirrorState::Entry &entry,
                          const Target &target, const Bytes &data, std::int64_t at) {
    if (!entry.copy || entry.copy->remoteInode != target.inode ||
        entry.copy->bytes != target.bytes || at != target.bytes) {
        return false;
    }
    const std::filesystem::path file = table_->copyFile(path);
    try {
        MirrorFiles::write(data, file, target.bytes, false);
    } catch (const std::exception &error) {
        Log::remote().error("mirror {}: a copy could not be appended to: {}",
                            Log::pub(machine_.rawValue()), Log::priv(std::string(error.what())));
        return false;
    }
    const std::int64_t bytes = target.bytes + static_cast<std::int64_t>(data.size());
    const bool complete =
        entry.listed && entry.listed->inode == target.inode && entry.listed->size == bytes;
    std::optional<double> date;
    if (complete) {
        date = MirrorCopyDate::next(entry.listed->modified, entry.copy->modified, latestCopyTime_);
        latestCopyTime_ = std::max(latestCopyTime_, *date);
        try {
            MirrorFiles::setModified(file, *date);
        } catch (const std::exception &) {
        }
    }
    table_->mutate([&](MirrorState &held) {
        auto updated = held.files.find(path);
        if (updated == held.files.end() || !updated->second.copy) {
            return;
        }
        auto &copy = *updated->second.copy;
        copy.bytes = bytes;
        copy.remoteInode = target.inode;
        if (complete) {
            copy.modified = *date;
            copy.remoteModified = entry.listed->modified;
            updated->second.awaitedByFirstSync = false;
        }
        updated->second.failures = 0;
    });
    changedPaths_.insert(path);
    markDirty(SaveUrgency::routine);
    return true;
}

// Bytes of a fetch into its incoming file, promoted to the copy once it is whole.
bool Mirror::appendToIncoming(const std::string &path, const MirrorState::Entry &entry,
                              const Planned &planned, const Bytes &data, std::int64_t at) {
    const Target &target = planned.target;
    MirrorState::Incoming base;
    if (target.kind == Target::Kind::newIncoming) {
        if (at != 0) {
            return false;
        }
        if (entry.incoming) {
            dropIncoming(path);
        }
        base = {target.name, planned.request.inode, 0, target.listedModified};
    } else {
        if (!entry.incoming || entry.incoming->name != target.name ||
            entry.incoming->bytes != target.bytes || at != target.bytes) {
            return false;
        }
        base = *entry.incoming;
    }
    try {
        makePrivateFolders(table_->incomingFile(base.name).parent_path());
        MirrorFiles::write(data, table_->incomingFile(base.name), at,
                           target.kind == Target::Kind::newIncoming);
    } catch (const std::exception &error) {
        Log::remote().error("mirror {}: a fetch could not be written: {}",
                            Log::pub(machine_.rawValue()), Log::priv(std::string(error.what())));
        return false;
    }
    MirrorState::Incoming record = base;
    record.bytes = base.bytes + static_cast<std::int64_t>(data.size());
    std::optional<MirrorState::Entry> after;
    table_->mutate([&](MirrorState &held) {
        auto updated = held.files.find(path);
        if (updated == held.files.end()) {
            return;
        }
        updated->second.incoming = record;
        updated->second.failures = 0;
        after = updated->second;
    });
    markDirty(SaveUrgency::routine);
    if (after) {
        const Need next = need(*after);
        if (next.kind == Need::Kind::promote && next.incoming == record) {
            promote(path);
        }
    }
    return true;
}

// MARK: - Sync

Mirror::Need Mirror::need(const MirrorState::Entry &entry) {
    if (!entry.listed || entry.kind == "small") {
        return {};
    }
    const MirrorState::Stat &listed = *entry.listed;
    if (entry.kind == "appendOnly" && entry.copy && entry.copy->remoteInode == listed.inode &&
        !entry.needsWhole) {
        const auto &copy = *entry.copy;
        if (copy.bytes < listed.size) {
            return {Need::Kind::append, copy.bytes, 0, std::nullopt};
        }
        if (copy.bytes == listed.size) {
            const double remoteDate = std::trunc(copy.remoteModified.value_or(copy.modified));
            if (remoteDate != std::trunc(listed.modified)) {
                return {Need::Kind::touch, 0, listed.modified, std::nullopt};
            }
            return {};
        }
    } else if (entry.kind != "appendOnly" && entry.isCaughtUp()) {
        return {};
    }
    if (listed.size == 0) {
        return {Need::Kind::createEmpty, 0, 0, std::nullopt};
    }
    if (entry.incoming) {
        const auto &incoming = *entry.incoming;
        if (incoming.remoteInode != listed.inode || listed.size < incoming.bytes) {
            return {Need::Kind::startIncoming, 0, 0, std::nullopt};
        }
        if (entry.kind == "appendOnly" || incoming.listedModified == listed.modified) {
            if (incoming.bytes == listed.size) {
                return {Need::Kind::promote, 0, 0, incoming};
            }
            if (incoming.bytes > 0) {
                return {Need::Kind::continueIncoming, 0, 0, incoming};
            }
        }
    }
    return {Need::Kind::startIncoming, 0, 0, std::nullopt};
}

void Mirror::scheduleSync() {
    if (!session_ || syncHalted_) {
        return;
    }
    syncRequested_ = true;
    syncWanted_.notify_all();
}

void Mirror::runSync(std::stop_token stop, std::uint64_t generation) {
    std::unique_lock guard(work_);
    while (!stop.stop_requested()) {
        syncWanted_.wait(guard, stop, [&] { return syncRequested_; });
        if (stop.stop_requested() || generation != sessionGeneration_) {
            return;
        }
        syncRequested_ = false;
        guard.unlock();
        while (!stop.stop_requested() && syncBatch(stop, generation) == BatchEnd::more) {
        }
        guard.lock();
    }
}

void Mirror::applyLocalNeeds() {
    const MirrorState state = table_->state();
    for (const auto &[path, entry] : state.files) {
        const Need wanted = need(entry);
        const bool keepsIncoming =
            (wanted.kind == Need::Kind::continueIncoming || wanted.kind == Need::Kind::promote) &&
            wanted.incoming && entry.incoming && wanted.incoming->name == entry.incoming->name;
        if (entry.incoming && !keepsIncoming) {
            dropIncoming(path);
        }
        switch (wanted.kind) {
        case Need::Kind::touch:
            touch(path, wanted.date);
            break;
        case Need::Kind::promote:
            promote(path);
            break;
        case Need::Kind::createEmpty:
            createEmpty(path);
            break;
        default:
            break;
        }
    }
}

std::vector<Mirror::Planned> Mirror::plan(std::int64_t budget) {
    std::vector<Planned> planned;
    std::int64_t remaining = budget;
    for (const Candidate &candidate : candidates(table_->layout(), table_->state())) {
        if (!planned.empty() && remaining < 1) {
            break;
        }
        const std::int64_t allowance = std::max<std::int64_t>(remaining, 1);
        Planned next;
        if (candidate.need.kind == Need::Kind::startIncoming) {
            const std::string name = Uuid::random().lowercaseText() + ".part";
            next.listed = candidate.listed;
            next.request = RemoteFetchRequest::whole(candidate.path, candidate.listed.size,
                                                     candidate.listed.inode, allowance);
            next.target = {Target::Kind::newIncoming, 0, 0, name, candidate.listed.modified};
        } else if (auto continued = continuation(candidate, allowance)) {
            next = std::move(*continued);
        } else {
            continue;
        }
        remaining -=
            next.request.length -
            static_cast<std::int64_t>(next.request.overlap ? next.request.overlap->size() : 0);
        planned.push_back(std::move(next));
    }
    return planned;
}

std::vector<Mirror::Candidate> Mirror::candidates(const MirrorLayout &layout,
                                                  const MirrorState &state) {
    std::vector<Candidate> found;
    for (const auto &[path, entry] : state.files) {
        if (entry.failures >= 3 || !entry.listed || holdsLineBreakOrTab(path) ||
            state.isRetired(path) || state.isDenied(path)) {
            continue;
        }
        const Need wanted = need(entry);
        if (wanted.kind != Need::Kind::append && wanted.kind != Need::Kind::continueIncoming &&
            wanted.kind != Need::Kind::startIncoming) {
            continue;
        }
        if (const auto awaiting = awaitingTick_.find(path);
            awaiting != awaitingTick_.end() && awaiting->second == *entry.listed) {
            syncLeftWork_ = true;
            continue;
        }
        int rank = state.isFirstSyncDone ? 0 : 2;
        if (const auto match = layout.match(path)) {
            if (match->pattern.folderComponents().empty()) {
                rank = state.isFirstSyncDone ? 2 : 0;
            } else if (match->pattern.kind == "whole") {
                rank = 1;
            }
        }
        found.push_back({path, *entry.listed, wanted, rank});
    }
    std::stable_sort(found.begin(), found.end(), [](const auto &a, const auto &b) {
        if (a.rank != b.rank) {
            return a.rank < b.rank;
        }
        if (a.listed.modified != b.listed.modified) {
            return a.listed.modified > b.listed.modified;
        }
        return a.path < b.path;
    });
    return found;
}

std::optional<Mirror::Planned> Mirror::continuation(const Candidate &candidate,
                                                    std::int64_t allowance) {
    const bool toCopy = candidate.need.kind == Need::Kind::append;
    const std::int64_t held = toCopy ? candidate.need.copyBytes : candidate.need.incoming->bytes;
    const std::filesystem::path file = toCopy ? table_->copyFile(candidate.path)
                                              : table_->incomingFile(candidate.need.incoming->name);
    // The last bytes held go with the request, so that the computer can tell that its file still
    // begins with what is held here.
    const std::int64_t tailLength = std::min<std::int64_t>(held, 64);
    Bytes tail;
    bool readable = true;
    if (held > 0) {
        try {
            tail = SystemFileSystem().read(file, static_cast<std::uint64_t>(held - tailLength),
                                           tailLength);
        } catch (const std::exception &) {
            readable = false;
        }
        readable = readable && static_cast<std::int64_t>(tail.size()) == tailLength;
    }
    if (!readable) {
        if (toCopy) {
            table_->mutate([&](MirrorState &forgetting) {
                if (auto found = forgetting.files.find(candidate.path);
                    found != forgetting.files.end()) {
                    found->second.copy.reset();
                }
            });
        } else {
            dropIncoming(candidate.path);
        }
        return std::nullopt;
    }
    Planned next;
    next.listed = candidate.listed;
    next.request = RemoteFetchRequest::append(candidate.path, held, tail, candidate.listed.size,
                                              candidate.listed.inode, allowance);
    next.target = toCopy
                      ? Target{Target::Kind::copy, held, candidate.listed.inode, {}, 0}
                      : Target{Target::Kind::incoming, held, 0, candidate.need.incoming->name, 0};
    return next;
}

std::optional<double> Mirror::measuredRate() const {
    const std::size_t from = rates_.size() > 3 ? rates_.size() - 3 : 0;
    std::int64_t bytes = 0;
    double spent = 0;
    for (std::size_t index = from; index < rates_.size(); ++index) {
        bytes += rates_[index].first;
        spent += rates_[index].second;
    }
    if (bytes < 1 || !(spent > 0)) {
        return std::nullopt;
    }
    return static_cast<double>(bytes) / spent;
}

std::int64_t Mirror::batchBudget() const {
    if (retryBudget_) {
        return *retryBudget_;
    }
    const auto rate = measuredRate();
    if (!rate) {
        return tuning_.firstBatch;
    }
    const double wanted =
        (viewerAttached_ ? tuning_.attachedBatchSeconds : tuning_.batchSeconds) * *rate;
    const std::int64_t bytes =
        wanted >= static_cast<double>(std::numeric_limits<std::int64_t>::max())
            ? tuning_.largestBatch
            : static_cast<std::int64_t>(wanted);
    return std::clamp(bytes, tuning_.smallestBatch, tuning_.largestBatch);
}

std::chrono::nanoseconds Mirror::fetchDeadline(std::int64_t total) const {
    const double share =
        tuning_.attachedShareOfLink > 0.05 ? std::min(tuning_.attachedShareOfLink, 1.0) : 0.05;
    const auto rate = measuredRate();
    if (!rate) {
        return tuning_.minimumDeadline;
    }
    const double wanted = static_cast<double>(total) * 3 / (share * *rate);
    return std::max(duration(std::min(wanted, 1e9)), tuning_.minimumDeadline);
}

std::optional<double>
Mirror::linkShare(std::optional<std::pair<std::int64_t, double>> adding) const {
    const std::size_t from = linkRates_.size() > 3 ? linkRates_.size() - 3 : 0;
    std::int64_t bytes = 0;
    double spent = 0;
    std::size_t samples = 0;
    for (std::size_t index = from; index < linkRates_.size(); ++index, ++samples) {
        bytes += linkRates_[index].first;
        spent += linkRates_[index].second;
    }
    if (adding && adding->first >= 262'144 && adding->second > 0) {
        bytes += adding->first;
        spent += adding->second;
        ++samples;
    }
    if (samples == 0 || bytes < 1 || !(spent > 0)) {
        return std::nullopt;
    }
    return static_cast<double>(bytes) / spent * tuning_.attachedShareOfLink;
}

void Mirror::noteLink(std::int64_t bytes, double spent) {
    if (bytes < 262'144 || !(spent > 0)) {
        return;
    }
    linkRates_.emplace_back(bytes, spent);
    if (linkRates_.size() > 6) {
        linkRates_.erase(linkRates_.begin(), linkRates_.end() - 6);
    }
}

// Under work_. Until the link was measured well enough, the batch reads its first moments
// unpaced and measures the link with them.
std::shared_ptr<OutputPace> Mirror::makeBatchPace(std::jthread &probe) {
    std::int64_t linkTotal = 0;
    for (const auto &[bytes, spent] : linkRates_) {
        linkTotal += bytes;
    }
    const bool probing = linkTotal < tuning_.linkProbeBytes;
    const std::optional<double> rate = probing || !viewerAttached_ ? std::nullopt : linkShare();
    auto pace = std::make_shared<OutputPace>(rate, 0);
    batchPace_ = pace;
    batchProbing_ = probing;
    if (probing) {
        probe = std::jthread([this, pace](std::stop_token stop) { probeLink(stop, pace); });
    }
    return pace;
}

void Mirror::probeLink(std::stop_token stop, const std::shared_ptr<OutputPace> &pace) {
    if (!clock_->sleep(tuning_.linkProbe, stop)) {
        return;
    }
    std::lock_guard guard(work_);
    if (batchPace_ != pace || !batchProbing_) {
        return;
    }
    batchProbing_ = false;
    std::optional<std::pair<std::int64_t, double>> sample;
    if (const auto head = pace->unpacedHead()) {
        sample = std::pair{head->bytes, head->seconds};
    }
    pace->setRate(viewerAttached_ ? linkShare(sample) : std::nullopt);
}

// Under work_. A fetch that returned tells how fast the link carried what went unpaced.
void Mirror::releaseBatchPace(const std::shared_ptr<OutputPace> &pace,
                              const RemoteRunResult *result) {
    if (result) {
        if (!pace->hasPaced()) {
            noteLink(static_cast<std::int64_t>(result->output.size()),
                     seconds(result->outputSpan.value_or(result->elapsed)));
        } else if (const auto head = pace->unpacedHead()) {
            noteLink(head->bytes, head->seconds);
        }
    }
    if (batchPace_ == pace) {
        batchPace_.reset();
        batchProbing_ = false;
    }
}

void Mirror::noteBatch(std::int64_t bytes, double spent) {
    if (bytes < 262'144 || !(spent > 0)) {
        return;
    }
    rates_.emplace_back(bytes, spent);
    if (rates_.size() > 6) {
        rates_.erase(rates_.begin(), rates_.end() - 6);
    }
}

Mirror::BatchEnd Mirror::syncBatch(std::stop_token stop, std::uint64_t generation) {
    std::unique_lock guard(work_);
    if (!session_ || sessionGeneration_ != generation || syncHalted_) {
        return BatchEnd::stop;
    }
    applyLocalNeeds();
    const std::int64_t budget = batchBudget();
    syncLeftWork_ = false;
    std::vector<Planned> planned = plan(budget);
    finishChange();
    if (planned.empty()) {
        return BatchEnd::stop;
    }
    syncLeftWork_ = true;
    const MirrorSession session = *session_;
    if (!session.report.runtimeFolder) {
        Log::remote().error("mirror {}: no runtime folder there to stage a fetch in; nothing is "
                            "copied",
                            Log::pub(machine_.rawValue()));
        syncHalted_ = true;
        return BatchEnd::stop;
    }
    std::vector<RemoteFetchRequest> requests;
    std::int64_t total = 0;
    for (const Planned &item : planned) {
        requests.push_back(item.request);
        total += item.request.length;
    }
    std::optional<FetchScript> fetch;
    try {
        fetch.emplace(requests, *session.report.runtimeFolder, session.report.stat,
                      RemoteToken::make("CORVANE_FETCH_"));
    } catch (const FetchScript::Refusal &refusal) {
        if (refusal.kind() == FetchScript::Refusal::Kind::unknownStat) {
            Log::remote().error("mirror {}: the fetch could not be written: {}",
                                Log::pub(machine_.rawValue()),
                                Log::priv(std::string(refusal.what())));
            syncHalted_ = true;
            return BatchEnd::stop;
        }
        Log::remote().error("mirror {}: a file there cannot be fetched: {}",
                            Log::pub(machine_.rawValue()), Log::priv(std::string(refusal.what())));
        bool known = false;
        table_->mutate([&](MirrorState &state) {
            if (auto found = state.files.find(refusal.path()); found != state.files.end()) {
                found->second.failures = 3;
                found->second.awaitedByFirstSync = false;
                known = true;
            }
        });
        return known ? BatchEnd::more : BatchEnd::stop;
    }
    const auto deadline = fetchDeadline(total);
    const std::int64_t outputLimit = total + total / 8 + 1'048'576;
    std::jthread probe;
    const std::shared_ptr<OutputPace> pace = makeBatchPace(probe);
    guard.unlock();
    RemoteRunResult result;
    try {
        auto runner = session.remote->leasing(RemoteChannelKind::fetch);
        result = runner->run(fetch->script, deadline, outputLimit, pace, stop);
    } catch (...) {
        const auto error = std::current_exception();
        // A probe that has not fired by the batch's end has nothing left to measure.
        probe = std::jthread();
        guard.lock();
        releaseBatchPace(pace, nullptr);
        if (sessionGeneration_ != generation || stop.stop_requested()) {
            return BatchEnd::stop;
        }
        guard.unlock();
        const BatchEnd end = failed(error, budget, session, stop);
        return end;
    }
    probe = std::jthread();
    guard.lock();
    releaseBatchPace(pace, &result);
    if (sessionGeneration_ != generation) {
        return BatchEnd::stop;
    }
    retryBudget_.reset();
    std::int64_t fetched = 0;
    bool stored = false;
    for (const RemoteFetchChunk &chunk :
         fetchedChunks(result.output, *fetch, machine_.rawValue())) {
        fetched += static_cast<std::int64_t>(chunk.data.size());
        const auto item = std::find_if(planned.begin(), planned.end(), [&](const Planned &p) {
            return p.request.path == chunk.path && p.request.offset == chunk.offset;
        });
        if (item != planned.end() && apply(chunk, *item)) {
            stored = true;
        }
    }
    noteBatch(fetched, seconds(result.elapsed));
    finishChange();
    return stored ? BatchEnd::more : BatchEnd::stop;
}

Mirror::BatchEnd Mirror::failed(const std::exception_ptr &error, std::int64_t budget,
                                const MirrorSession &session, std::stop_token stop) {
    const std::string machine = machine_.rawValue();
    try {
        std::rethrow_exception(error);
    } catch (const RemoteError &remote) {
        switch (remote.kind()) {
        case RemoteError::Kind::notConnected: {
            std::lock_guard guard(work_);
            syncHalted_ = true;
            return BatchEnd::stop;
        }
        case RemoteError::Kind::refused:
        case RemoteError::Kind::unreadable:
            Log::remote().error("mirror {}: a fetch failed: {}", Log::pub(machine),
                                Log::priv(std::string(remote.what())));
            return BatchEnd::stop;
        case RemoteError::Kind::unreachable:
        case RemoteError::Kind::timedOut:
            break;
        }
    } catch (const std::exception &other) {
        Log::remote().error("mirror {}: a fetch failed: {}", Log::pub(machine),
                            Log::priv(std::string(other.what())));
        return BatchEnd::stop;
    }
    bool answered = true;
    try {
        session.remote->run(RemoteScript("true", RemoteToken::make("CORVANE_")),
                            tuning_.probeTimeout, 4096, stop);
    } catch (const std::exception &) {
        answered = false;
    }
    std::lock_guard guard(work_);
    if (answered && tuning_.smallestRetry < budget) {
        retryBudget_ = std::max(budget / 2, tuning_.smallestRetry);
        Log::remote().notice("mirror {}: a batch ran out of time; trying {} bytes",
                             Log::pub(machine), Log::pub(*retryBudget_));
        return BatchEnd::more;
    }
    Log::remote().notice("mirror {}: the machine did not answer; the sync waits for the next "
                         "connect",
                         Log::pub(machine));
    syncHalted_ = true;
    return BatchEnd::stop;
}

} // namespace corvane::core
