#include "CorvaneCore/Indexer.h"

#include "CorvaneCore/CoreConfiguration.h"
#include "CorvaneCore/Database/DatabaseError.h"
#include "CorvaneCore/System/SystemClock.h"
#include "CorvaneCore/System/SystemError.h"

#include "model/CorvaneError.h"
#include "model/Log.h"

#include <sqlite3.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <exception>
#include <set>
#include <unordered_set>

namespace corvane::core {

using namespace std::chrono_literals;

namespace {

// Quiet time after the last file change of a burst before a pass runs.
constexpr std::chrono::nanoseconds debounceDelay = 500ms;
// Pause before the next cycle for a provider that has more to read.
constexpr std::chrono::nanoseconds backlogDelay = 50ms;
// Time from the end of one timer pass to the next.
constexpr std::chrono::nanoseconds safetyInterval = 60s;
// Noted changes kept for listings; past this many a full listing is cheaper than the list.
constexpr std::size_t maximumNotedChanges = 10'000;

// Whether one path lies in the other or is the same, by their components alone.
bool isWithinOrAbove(const std::filesystem::path &path, const std::filesystem::path &root) {
    auto a = path.begin();
    auto b = root.begin();
    for (; a != path.end() && b != root.end(); ++a, ++b) {
        if (*a != *b && !(b->empty() || a->empty()))
            return false;
    }
    return true;
}

std::string describe(std::exception_ptr error) {
    try {
        if (error)
            std::rethrow_exception(error);
    } catch (const std::exception &caught) {
        return caught.what();
    } catch (...) {
    }
    return "an unknown error";
}

// Whether a failure says that the disk the store writes to is full, in the words of any layer
// it passed through.
bool isDiskFull(std::exception_ptr error) {
    try {
        if (error)
            std::rethrow_exception(error);
    } catch (const DatabaseError &caught) {
        return caught.code() == SQLITE_FULL;
    } catch (const SystemError &caught) {
        return caught.code() == ENOSPC;
    } catch (const CorvaneError &caught) {
        const auto *unusable = caught.as<CorvaneError::DatabaseUnavailable>();
        return unusable && unusable->fault == CorvaneError::DatabaseUnavailable::Fault::noSpace;
    } catch (...) {
    }
    return false;
}

} // namespace

// MARK: - Reasons

Indexer::RefreshReason Indexer::RefreshReason::fileChange(std::filesystem::path path) {
    RefreshReason reason(Kind::fileChange);
    reason.path_ = std::move(path);
    return reason;
}

Indexer::RefreshReason Indexer::RefreshReason::sessionLaunched(SessionKey session) {
    RefreshReason reason(Kind::sessionLaunched);
    reason.session_ = std::move(session);
    return reason;
}

std::string_view Indexer::RefreshReason::description() const {
    switch (kind_) {
    case Kind::launch:
        return "launch";
    case Kind::backlog:
        return "backlog";
    case Kind::fileChange:
        return "file change";
    case Kind::safetyTimer:
        return "safety timer";
    case Kind::sessionLaunched:
        return "session launched";
    case Kind::userRequested:
        return "user requested";
    case Kind::instancesChanged:
        return "instances changed";
    case Kind::projectsResolved:
        return "projects resolved";
    }
    return "unknown";
}

bool Indexer::RefreshReason::alwaysBootstraps() const {
    return kind_ != Kind::backlog && kind_ != Kind::projectsResolved;
}

bool Indexer::RefreshReason::alwaysSweeps() const {
    switch (kind_) {
    case Kind::launch:
    case Kind::safetyTimer:
    case Kind::userRequested:
    case Kind::instancesChanged:
        return true;
    default:
        return false;
    }
}

// MARK: - Tasks

void Indexer::retireLocked(Task task) {
    // Joining a task that has finished its work only waits for its thread to exit.
    std::vector<Task> running;
    for (auto &old : retired_) {
        if (old.isFinished() && !old.runsHere())
            old.join();
        else
            running.push_back(std::move(old));
    }
    retired_ = std::move(running);
    retired_.push_back(std::move(task));
}

void Indexer::keepLocked(Task task) {
    // Passes for added instances and for requests left by ended passes come and go for as long
    // as the indexer runs; their threads are joined once they have finished, not only at stop().
    std::erase_if(background_, [](Task &old) {
        if (!old.isFinished() || old.runsHere())
            return false;
        old.join();
        return true;
    });
    background_.push_back(std::move(task));
}

// MARK: - Life cycle

Indexer::Indexer(std::shared_ptr<IngestionStore> store, std::shared_ptr<ProviderRegistry> registry,
                 std::shared_ptr<ProjectResolver> projects,
                 std::shared_ptr<MachineProjectResolvers> machineProjects,
                 std::shared_ptr<Clock> clock)
    : store_(std::move(store)), registry_(std::move(registry)), projects_(std::move(projects)),
      machineProjects_(std::move(machineProjects)),
      clock_(clock ? std::move(clock) : std::make_shared<SystemClock>()),
      lifeline_(std::make_shared<Lifeline>()) {
    lifeline_->indexer = this;
}

Indexer::Indexer(std::shared_ptr<IngestionStore> store,
                 const std::vector<std::shared_ptr<SessionProvider>> &providers,
                 std::shared_ptr<FileSystemWatching> watcher,
                 std::shared_ptr<FileSystemReading> fileSystem,
                 std::shared_ptr<ProjectResolver> projects,
                 std::shared_ptr<ProcessInspecting> processInspector, std::shared_ptr<Clock> clock)
    : Indexer(
          std::move(store),
          std::make_shared<ProviderRegistry>(
              providers, ProviderRegistry::MachinePorts{std::move(fileSystem), std::move(watcher),
                                                        std::move(processInspector), std::nullopt}),
          std::move(projects), nullptr, std::move(clock)) {}

Indexer::~Indexer() {
    {
        // From here on no resolver's late answer reaches this indexer.
        std::lock_guard guard(lifeline_->lock);
        lifeline_->indexer = nullptr;
    }
    stop();
}

void Indexer::start() {
    {
        std::lock_guard guard(lock_);
        if (isPassing_ || held_)
            return;
        isPassing_ = true;
        isStopped_ = false;
        starting_ = std::stop_source();
    }
    runStart();
}

// The start proper, entered with `isPassing_` set by the caller. A stop() meanwhile ends it
// before its next step, and it then leaves nothing running behind.
void Indexer::runStart() {
    std::stop_token stop;
    {
        std::lock_guard guard(lock_);
        stop = starting_.get_token();
    }
    try {
        auto changes = registry_->changes();
        {
            std::lock_guard guard(lock_);
            if (!stop.stop_requested())
                keepLocked(
                    Task::start([this, changes = std::move(changes)](std::stop_token stop) mutable {
                        while (auto change = changes.next(stop)) {
                            if (stop.stop_requested())
                                return;
                            follow(*change, stop);
                        }
                    }));
        }

        const auto entries = registry_->all();
        for (const auto &entry : entries) {
            if (stop.stop_requested())
                break;
            // A fresh listing: changes before the start were never noted.
            memory(entry).listedThrough.reset();
            IndexPass pass(stop);
            runBootstrap(entry, pass);
        }
        sweepDeletedTranscripts(entries, stop);

        std::vector<std::optional<MachineID>> machines;
        for (const auto &entry : entries) {
            if (std::find(machines.begin(), machines.end(), entry.instance.machine) ==
                machines.end())
                machines.push_back(entry.instance.machine);
        }
        for (const auto &machine : machines)
            watchRoots(machine, stop);
    } catch (...) {
        Log::indexer().error("start-up indexing failed: {}",
                             Log::priv(describe(std::current_exception())));
    }

    std::lock_guard guard(lock_);
    isPassing_ = false;
    wakeSettleWaitersLocked();
    // Decided under the lock that stop() takes, so that a stop either comes first and no timer
    // or backlog pass starts, or comes after and stops them.
    if (stop.stop_requested())
        return;
    keepLocked(Task::start([this](std::stop_token stop) { runSafetyTimer(stop); }));
    // The backlog pass may only ask once this start has ended, or its request would be folded
    // into the start and lost; taking the lock below orders it after the flags are cleared.
    backlogPending_ = true;
    keepLocked(Task::start([this](std::stop_token stop) {
        refresh(RefreshReason::backlog(), stop);
        std::lock_guard guard(lock_);
        backlogPending_ = false;
        wakeSettleWaitersLocked();
    }));
}

void Indexer::settle(std::stop_token stop) {
    std::unique_lock guard(lock_);
    woken_.wait(guard, stop, [&] { return !isPassing_ && !backlogPending_; });
}

void Indexer::stop() {
    std::vector<Task> tasks;
    std::vector<StandingWorkers::Call> debounces;
    {
        std::lock_guard guard(lock_);
        isStopped_ = true;
        starting_.request_stop();
        for (auto &task : background_)
            tasks.push_back(std::move(task));
        background_.clear();
        for (auto &[machine, watch] : watches_)
            tasks.push_back(std::move(watch.task));
        watches_.clear();
        if (debounceTask_)
            calledOff_.push_back(std::move(*debounceTask_));
        debounceTask_.reset();
        for (auto &call : calledOff_)
            call.requestStop();
        debounces.swap(calledOff_);
        pendingChange_.reset();
        if (resolvedPass_)
            tasks.push_back(std::move(*resolvedPass_));
        resolvedPass_.reset();
        for (auto &task : retired_)
            tasks.push_back(std::move(task));
        retired_.clear();
        // Asked under the lock, so that a task that is about to start another one sees it.
        for (auto &task : tasks)
            task.requestStop();
    }
    for (auto &task : tasks)
        task.join();
    for (auto &call : debounces)
        call.wait();
}

void Indexer::hold() {
    {
        std::lock_guard guard(lock_);
        held_ = true;
    }
    stop();
}

void Indexer::stopAndSettle() {
    stop();
    std::unique_lock guard(lock_);
    if (isPassing_) {
        const std::uint64_t seen = wakeups_;
        woken_.wait(guard, [&] { return wakeups_ != seen; });
    }
}

void Indexer::rebuild() {
    stopAndSettle();
    {
        // A pass a caller started on its own thread in the meantime is waited for too; from
        // here on every request is only folded in.
        std::unique_lock guard(lock_);
        woken_.wait(guard, [&] { return !isPassing_; });
        isPassing_ = true;
        health_.clear();
        // The cursors belong to the derived data and go with it.
        memory_.clear();
    }
    try {
        store_->rebuildDerivedData();
    } catch (...) {
        std::lock_guard guard(lock_);
        isPassing_ = false;
        wakeSettleWaitersLocked();
        throw;
    }
    {
        std::lock_guard guard(lock_);
        isStopped_ = false;
        starting_ = std::stop_source();
    }
    // Entered with `isPassing_` still set, so that no request slips in between.
    runStart();
}

Indexer::Health Indexer::parseHealth() const {
    std::lock_guard guard(lock_);
    return health_;
}

void Indexer::wakeSettleWaitersLocked() {
    ++wakeups_;
    woken_.notify_all();
}

// MARK: - Passes

void Indexer::refresh(const RefreshReason &reason) {
    refresh(reason, {});
}

Indexer::Steps Indexer::stepsLocked(const RefreshReason &reason) {
    Steps steps{reason.alwaysBootstraps() || queuedBootstrap_,
                reason.alwaysSweeps() || queuedSweep_};
    queuedBootstrap_ = false;
    queuedSweep_ = false;
    return steps;
}

void Indexer::refresh(const RefreshReason &reason, std::stop_token stop, bool fromWatch) {
    Steps steps;
    {
        std::lock_guard guard(lock_);
        // A task that was stopped starts nothing any more.
        if (stop.stop_requested() || held_)
            return;
        if (!fromWatch)
            changesUnknown_ = true;
        if (isPassing_) {
            wantsAnotherPass_ = true;
            foldedReason_ = reason;
            if (reason.alwaysBootstraps())
                queuedBootstrap_ = true;
            if (reason.alwaysSweeps())
                queuedSweep_ = true;
            return;
        }
        isPassing_ = true;
        wantsAnotherPass_ = false;
        hasBacklog_ = false;
        steps = stepsLocked(reason);
    }
    runPass(reason, steps, stop);
}

void Indexer::runPass(const RefreshReason &reason, Steps steps, std::stop_token stop) {
    bool cancelled = false;
    // A cycle that only goes on with the backlog keeps the listings its instance's pass made, so
    // that a large backlog is listed once rather than once per step; a request folded in
    // meanwhile (a file change, a launch) starts the next cycle with fresh ones.
    std::unordered_map<ProviderInstance, std::unique_ptr<IndexPass>> passes;
    try {
        for (;;) {
            const auto entries = registry_->all();
            Log::indexer().debug("index pass over {} instances: {}", Log::pub(entries.size()),
                                 Log::pub(reason.description()));
            applyResolvedFolders(entries);
            forgetFailedWritersBut(entries);
            std::erase_if(memory_, [&](const auto &kept) {
                return std::none_of(entries.begin(), entries.end(), [&](const auto &entry) {
                    return entry.instance == kept.first;
                });
            });
            std::optional<ChangesSeen> seen;
            for (const auto &entry : entries) {
                if (stop.stop_requested()) {
                    cancelled = true;
                    break;
                }
                auto &pass = passes[entry.instance];
                if (!pass) {
                    if (!seen)
                        seen = takeChangesSeen();
                    pass = beginListing(entry, *seen, stop);
                }
                if (steps.bootstrap)
                    runBootstrap(entry, *pass);
                runDiscovery(entry, *pass);
            }
            if (cancelled)
                break;
            if (steps.sweep)
                sweepDeletedTranscripts(entries, stop);

            bool backlog;
            {
                std::lock_guard guard(lock_);
                backlog = hasBacklog_;
            }
            if (backlog && !stop.stop_requested())
                clock_->sleep(backlogDelay, stop);

            std::lock_guard guard(lock_);
            if ((wantsAnotherPass_ || hasBacklog_) && !stop.stop_requested()) {
                if (wantsAnotherPass_)
                    passes.clear();
                wantsAnotherPass_ = false;
                hasBacklog_ = false;
                steps = stepsLocked(reason);
                continue;
            }
            // Ended under the lock that saw no request left, so none can be folded in between.
            Log::indexer().debug("index pass finished");
            endPassLocked();
            return;
        }
    } catch (...) {
        Log::indexer().error("an index pass failed: {}",
                             Log::priv(describe(std::current_exception())));
    }
    std::lock_guard guard(lock_);
    endPassLocked();
}

void Indexer::endPassLocked() {
    // A pass that was cancelled by a newer file change, or failed, ends without serving a
    // request folded into it meanwhile (another change that already waited out its quiet time,
    // a launch, a caller); it would otherwise be lost until the safety timer. It gets a pass of
    // its own, unless the whole indexer was stopped. That pass takes over the running one
    // without a gap, so that settle() cannot return before the request has been served.
    if (wantsAnotherPass_ && !isStopped_ && foldedReason_) {
        RefreshReason reason = *foldedReason_;
        wantsAnotherPass_ = false;
        hasBacklog_ = false;
        const Steps steps = stepsLocked(reason);
        keepLocked(Task::start(
            [this, reason, steps](std::stop_token stop) { runPass(reason, steps, stop); }));
        return;
    }
    isPassing_ = false;
    wakeSettleWaitersLocked();
}

Indexer::ChangesSeen Indexer::takeChangesSeen() {
    // Changes that every listing which may still want them has seen are of no more use; an
    // instance without a listing to go on from lists everything anyway.
    std::optional<std::uint64_t> oldest;
    for (const auto &[instance, kept] : memory_) {
        if (kept.listedThrough && (!oldest || *kept.listedThrough < *oldest))
            oldest = kept.listedThrough;
    }
    std::lock_guard guard(lock_);
    ChangesSeen seen;
    seen.complete = !changesUnknown_;
    seen.through = changesNoted_;
    changesUnknown_ = false;
    if (!seen.complete) {
        notedChanges_.clear();
        return seen;
    }
    std::erase_if(notedChanges_,
                  [&](const NotedChange &change) { return !oldest || change.number <= *oldest; });
    seen.changes = notedChanges_;
    return seen;
}

Indexer::InstanceMemory &Indexer::memory(const ProviderRegistry::Entry &entry) {
    InstanceMemory &kept = memory_[entry.instance];
    // An instance added again is another instance, whose cursors may have been dropped.
    if (kept.generation != entry.generation)
        kept = InstanceMemory{entry.generation, std::nullopt, std::nullopt};
    return kept;
}

std::unique_ptr<IndexPass> Indexer::beginListing(const ProviderRegistry::Entry &entry,
                                                 const ChangesSeen &seen, std::stop_token stop) {
    InstanceMemory &kept = memory(entry);
    // A pass that may follow changes nobody noted, the safety timer's among them, trusts
    // nothing it kept: it lists everything and reads the cursors from the store again.
    if (!seen.complete)
        kept.sourceCursors.reset();
    std::optional<std::uint64_t> since = seen.complete ? kept.listedThrough : std::nullopt;
    kept.listedThrough = seen.through;
    if (!since)
        return std::make_unique<IndexPass>(stop);

    const auto roots = entry.provider->storageRoots();
    std::vector<std::filesystem::path> changed;
    std::unordered_set<std::string> named;
    for (const auto &change : seen.changes) {
        if (change.number <= *since || change.machine != entry.instance.machine)
            continue;
        bool mine = std::any_of(roots.begin(), roots.end(), [&](const auto &root) {
            return isWithinOrAbove(change.path, root);
        });
        if (mine && named.insert(change.path.string()).second)
            changed.push_back(change.path);
    }
    return std::make_unique<IndexPass>(std::move(changed), stop);
}

void Indexer::forget(const ProviderInstance &instance) {
    memory_.erase(instance);
}

void Indexer::noteWriteFailed(const ProviderInstance &instance, Writer writer,
                              std::exception_ptr error) {
    // Whether the write happened is unknown: the next discovery reads the cursors again, and
    // the next listing looks at everything.
    forget(instance);
    if (!isDiskFull(error))
        return;
    const bool wasFull = !failedForSpace_.empty();
    const std::pair failed{instance, writer};
    if (std::find(failedForSpace_.begin(), failedForSpace_.end(), failed) == failedForSpace_.end())
        failedForSpace_.push_back(failed);
    tellIfDiskFullChanged(wasFull);
}

void Indexer::noteWritten(const ProviderInstance &instance, Writer writer) {
    const bool wasFull = !failedForSpace_.empty();
    std::erase(failedForSpace_, std::pair{instance, writer});
    tellIfDiskFullChanged(wasFull);
}

void Indexer::forgetFailedWritersBut(const std::vector<ProviderRegistry::Entry> &entries) {
    const bool wasFull = !failedForSpace_.empty();
    std::erase_if(failedForSpace_, [&](const auto &failed) {
        return std::none_of(entries.begin(), entries.end(),
                            [&](const auto &entry) { return entry.instance == failed.first; });
    });
    tellIfDiskFullChanged(wasFull);
}

void Indexer::tellIfDiskFullChanged(bool wasFull) {
    const bool full = !failedForSpace_.empty();
    if (full != wasFull && onDiskFull)
        onDiskFull(full);
}

void Indexer::runBootstrap(const ProviderRegistry::Entry &entry, IndexPass &pass) {
    try {
        std::optional<IndexCursor> cursor = store_->providerCursor(entry.instance);
        DiscoveryBatch batch = entry.provider->bootstrap(cursor, pass);
        apply(batch, entry, Writer::bootstrap);
    } catch (const IndexPass::Stopped &) {
        // The indexer's stop: nothing was written, and nothing failed.
    } catch (...) {
        noteWriteFailed(entry.instance, Writer::bootstrap, std::current_exception());
        // After the stop (a quit, which closes the store for reading) a failure tells nothing.
        if (pass.stopToken().stop_requested())
            return;
        Log::indexer().error("{} bootstrap failed: {}", Log::pub(entry.instance.description()),
                             Log::priv(describe(std::current_exception())));
    }
}

void Indexer::runDiscovery(const ProviderRegistry::Entry &entry, IndexPass &pass) {
    try {
        std::optional<IndexCursor> cursor = store_->providerCursor(entry.instance);
        InstanceMemory &kept = memory(entry);
        if (!kept.sourceCursors)
            kept.sourceCursors = store_->sourceCursors(entry.instance);
        DiscoveryBatch batch = entry.provider->discover(cursor, *kept.sourceCursors, pass);
        apply(batch, entry, Writer::discovery);
        if (batch.hasMoreToRead) {
            std::lock_guard guard(lock_);
            hasBacklog_ = true;
        }
    } catch (const IndexPass::Stopped &) {
        // The indexer's stop: nothing was written, and nothing failed.
    } catch (...) {
        noteWriteFailed(entry.instance, Writer::discovery, std::current_exception());
        if (pass.stopToken().stop_requested())
            return;
        Log::indexer().error("{} discovery failed: {}", Log::pub(entry.instance.description()),
                             Log::priv(describe(std::current_exception())));
    }
}

void Indexer::readWrittenSourceCursors(const DiscoveryBatch &batch,
                                       const ProviderRegistry::Entry &entry) {
    InstanceMemory &kept = memory(entry);
    if (!kept.sourceCursors || batch.queryChunks.empty())
        return;
    // Read back rather than taken from the chunks: the store may have refused or skipped one.
    std::vector<std::string> keys;
    for (const auto &chunk : batch.queryChunks)
        keys.push_back(chunk.source.key);
    auto stored = store_->sourceCursorsAmong(entry.instance, keys);
    for (const auto &key : keys) {
        if (auto found = stored.find(key); found != stored.end())
            kept.sourceCursors->insert_or_assign(key, found->second);
        else
            kept.sourceCursors->erase(key);
    }
}

void Indexer::apply(DiscoveryBatch &batch, const ProviderRegistry::Entry &entry, Writer writer) {
    std::vector<std::filesystem::path> folders;
    std::unordered_set<std::string> seen;
    for (const auto &session : batch.sessions) {
        if (auto folder = session.projectFolder()) {
            if (seen.insert(pathKey(*folder)).second)
                folders.push_back(*folder);
        }
    }
    ProjectsByFolder found = projects(folders, entry.instance.machine);

    std::vector<DiscoveredSession> sessions;
    sessions.reserve(batch.sessions.size());
    for (const auto &session : batch.sessions) {
        auto folder = session.projectFolder();
        auto project = folder ? found.find(pathKey(*folder)) : found.end();
        if (project != found.end() && project->second.isMissing)
            sessions.push_back(session.withFolderMissing());
        else
            sessions.push_back(session);
    }

    if (!registry_->isCurrent(entry)) {
        Log::indexer().notice("dropped a pass for {}, which has gone",
                              Log::pub(entry.instance.description()));
        return;
    }

    // The chunks are moved, not copied: a copy would hold every prompt of the batch twice.
    DiscoveryBatch written(std::move(sessions), std::move(batch.queryChunks), batch.cursor, false,
                           ParseHealth{});
    store_->apply(written, entry.instance, found, batch.cursor);
    noteWritten(entry.instance, writer);
    batch.queryChunks = std::move(written.queryChunks);
    readWrittenSourceCursors(batch, entry);

    if (!registry_->isCurrent(entry))
        return;
    {
        std::lock_guard guard(lock_);
        ParseHealth &counters = health_[entry.instance];
        counters = counters + batch.health;
        for (const auto &chunk : batch.queryChunks)
            counters = counters + chunk.health;
    }
    // The instance may have gone between the test and the count, after its counters were
    // dropped; they must not come back.
    if (!registry_->entry(entry.instance)) {
        std::lock_guard guard(lock_);
        health_.erase(entry.instance);
    }
}

ProjectsByFolder Indexer::projects(const std::vector<std::filesystem::path> &folders,
                                   const std::optional<MachineID> &machine) {
    ProjectsByFolder result;
    if (!machine) {
        for (const auto &folder : folders)
            result[pathKey(folder)] = projects_->project(folder);
        return result;
    }

    std::shared_ptr<MachineProjectResolving> resolver =
        machineProjects_ ? machineProjects_->resolver(*machine) : nullptr;
    if (resolver) {
        std::weak_ptr<Lifeline> lifeline = lifeline_;
        MachineID on = *machine;
        auto known =
            resolver->projects(folders, [lifeline, on](std::map<std::string, ProjectRef> answers) {
                if (auto alive = lifeline.lock()) {
                    std::lock_guard guard(alive->lock);
                    if (alive->indexer)
                        alive->indexer->foldersResolved(std::move(answers), on);
                }
            });
        result.insert(known.begin(), known.end());
    }
    // Until the computer answers, a folder counts as a project of its own.
    for (const auto &folder : folders) {
        std::string key = pathKey(folder);
        if (!result.contains(key))
            result.emplace(
                key, ProjectRef{folder, std::nullopt, std::nullopt, std::nullopt, false, machine});
    }
    return result;
}

void Indexer::foldersResolved(std::map<std::string, ProjectRef> answers, const MachineID &machine) {
    if (answers.empty())
        return;
    std::lock_guard guard(lock_);
    ProjectsByFolder &waiting = resolvedFolders_[machine];
    for (auto &[key, project] : answers)
        waiting.insert_or_assign(key, std::move(project));
    // A stopped indexer keeps the answers for the next pass a caller runs, and starts none.
    if (resolvedPass_ || isStopped_)
        return;
    resolvedPass_ = Task::start([this](std::stop_token stop) {
        {
            std::lock_guard guard(lock_);
            // Answers that arrive from now on ask for a pass of their own.
            if (resolvedPass_ && resolvedPass_->runsHere()) {
                retireLocked(std::move(*resolvedPass_));
                resolvedPass_.reset();
            }
        }
        refresh(RefreshReason::projectsResolved(), stop);
    });
}

void Indexer::recheckFolder(const SessionSummary &session) {
    if (session.machine())
        return;
    // Sessions are kept under their project folder, else their working folder.
    const auto &folder =
        session.projectDirectory() ? session.projectDirectory() : session.workingDirectory();
    if (!folder)
        return;
    projects_->invalidate(*folder);
    try {
        store_->applyProjects(projects({*folder}, std::nullopt), std::nullopt);
    } catch (...) {
        Log::indexer().error("a folder checked again could not be written: {}",
                             Log::priv(describe(std::current_exception())));
    }
}

void Indexer::applyResolvedFolders(const std::vector<ProviderRegistry::Entry> &entries) {
    std::map<MachineID, ProjectsByFolder> answers;
    {
        std::lock_guard guard(lock_);
        if (resolvedFolders_.empty())
            return;
        answers.swap(resolvedFolders_);
    }
    std::set<MachineID> machines;
    for (const auto &entry : entries) {
        if (entry.instance.machine)
            machines.insert(*entry.instance.machine);
    }
    for (const auto &[machine, projects] : answers) {
        // A computer without instances has gone; its answers go with it.
        if (!machines.contains(machine))
            continue;
        try {
            store_->applyProjects(projects, machine);
        } catch (...) {
            Log::indexer().error("a machine's folders could not be written: {}",
                                 Log::priv(describe(std::current_exception())));
        }
    }
}

// MARK: - Watching

void Indexer::follow(const ProviderRegistry::Change &change, std::stop_token stop) {
    if (change.kind == ProviderRegistry::Change::Kind::added) {
        watchRoots(change.instance.machine, stop);
        std::lock_guard guard(lock_);
        if (stop.stop_requested())
            return;
        keepLocked(Task::start(
            [this](std::stop_token stop) { refresh(RefreshReason::instancesChanged(), stop); }));
    } else {
        {
            std::lock_guard guard(lock_);
            health_.erase(change.instance);
        }
        watchRoots(change.instance.machine, stop);
    }
}

void Indexer::watchRoots(const std::optional<MachineID> &machine, std::stop_token stop) {
    std::lock_guard setup(watchSetup_);
    // Read under the setup lock, so that a caller holding an older list (start-up, whose
    // bootstrap may outlast a re-registration) cannot replace the watch of a newer one.
    const auto entries = registry_->all();

    std::vector<ProviderRegistry::Entry> own;
    std::unordered_map<ProviderInstance, std::uint64_t> wanted;
    for (const auto &entry : entries) {
        if (entry.instance.machine == machine) {
            own.push_back(entry);
            wanted.emplace(entry.instance, entry.generation);
        }
    }

    {
        std::lock_guard guard(lock_);
        if (stop.stop_requested())
            return;
        auto found = watches_.find(machine);
        if (found != watches_.end()) {
            if (found->second.instances == wanted)
                return;
            found->second.task.requestStop();
            retireLocked(std::move(found->second.task));
            watches_.erase(found);
        }
    }
    if (own.empty())
        return;

    std::vector<std::filesystem::path> roots;
    for (const auto &entry : own) {
        auto more = entry.provider->storageRoots();
        roots.insert(roots.end(), more.begin(), more.end());
    }
    const auto &watcher = own.front().ports.watcher;
    if (roots.empty() || !watcher)
        return;

    Stream<FileChange> changes = watcher->changes(roots);
    std::lock_guard guard(lock_);
    if (stop.stop_requested())
        return;
    watches_.emplace(machine,
                     Watch{std::move(wanted), Task::start([this, changes = std::move(changes),
                                                           machine](std::stop_token stop) mutable {
                               consume(changes, machine, stop);
                           })});
}

void Indexer::consume(Stream<FileChange> &changes, const std::optional<MachineID> &machine,
                      std::stop_token stop) {
    while (auto change = changes.next(stop)) {
        if (stop.stop_requested())
            return;
        note(*change, machine, stop);
    }
    // Changes from now until a new watch stands go unseen.
    std::lock_guard guard(lock_);
    changesUnknown_ = true;
}

void Indexer::note(const FileChange &change, const std::optional<MachineID> &machine,
                   std::stop_token stop) {
    std::lock_guard guard(lock_);
    if (stop.stop_requested())
        return;
    pendingChange_ = change.path;
    if (change.flags.contains(FileChangeFlags::mustRescan) ||
        notedChanges_.size() >= maximumNotedChanges) {
        changesUnknown_ = true;
        notedChanges_.clear();
    } else {
        notedChanges_.push_back(NotedChange{++changesNoted_, machine, change.path});
    }
    std::erase_if(calledOff_, [](const StandingWorkers::Call &call) { return call.isFinished(); });
    if (debounceTask_) {
        // Also ends the pass it may be running, before that pass's next instance.
        debounceTask_->requestStop();
        calledOff_.push_back(std::move(*debounceTask_));
        debounceTask_.reset();
    }
    debounceTask_ = debouncers_.start([this](std::stop_token stop) {
        clock_->sleep(debounceDelay, stop);
        if (stop.stop_requested())
            return;
        flushPendingChange(stop);
    });
}

void Indexer::flushPendingChange(std::stop_token stop) {
    std::optional<std::filesystem::path> path;
    {
        std::lock_guard guard(lock_);
        path.swap(pendingChange_);
    }
    if (path)
        refresh(RefreshReason::fileChange(std::move(*path)), stop, true);
}

void Indexer::runSafetyTimer(std::stop_token stop) {
    while (!stop.stop_requested()) {
        clock_->sleep(safetyInterval, stop);
        if (stop.stop_requested())
            return;
        refresh(RefreshReason::safetyTimer(), stop);
    }
}

// MARK: - Sweep

void Indexer::sweepDeletedTranscripts(const std::vector<ProviderRegistry::Entry> &entries,
                                      std::stop_token stop) {
    for (const auto &entry : entries) {
        if (stop.stop_requested())
            return;
        std::unordered_map<SessionKey, std::filesystem::path> transcripts;
        try {
            transcripts = store_->resumableTranscripts(entry.instance);
        } catch (...) {
            if (stop.stop_requested())
                return;
            Log::indexer().error("transcript sweep failed: {}",
                                 Log::priv(describe(std::current_exception())));
            continue;
        }

        std::vector<SessionKey> gone;
        const auto &fileSystem = entry.ports.fileSystem;
        for (const auto &[key, transcript] : transcripts) {
            // Tens of thousands of files are looked at: a stop (a quit) ends the sweep between two.
            if (stop.stop_requested())
                return;
            // Only a definite "nothing there" marks a session; a lookup that fails says nothing.
            try {
                if (fileSystem && !fileSystem->metadata(transcript))
                    gone.push_back(key);
            } catch (...) {
            }
        }
        if (gone.empty() || !registry_->isCurrent(entry))
            continue;

        try {
            store_->markTranscriptsDeleted(gone);
        } catch (...) {
            Log::indexer().error("transcript sweep failed: {}",
                                 Log::priv(describe(std::current_exception())));
            continue;
        }
        Log::indexer().info("{} transcripts of {} have been deleted since indexing",
                            Log::pub(gone.size()), Log::pub(entry.instance.description()));
    }
}

} // namespace corvane::core
