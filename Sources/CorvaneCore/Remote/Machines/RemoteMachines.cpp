/*
 * Keeps one entry per remote machine, with its connection, mirror, file system and background
 * tasks, and publishes their statuses to subscribers. start() builds entries from the store,
 * registers providers from recorded connects and then connects; later, connection hooks and mirror
 * streams call back by machine id, change the entry under lock_ and publish. Callbacks and threads
 * hold the service weakly, so none of them keeps it alive while idle. lock_ guards the maps and
 * the entries' changing fields; it is released before publish() is called, before threads are
 * joined and before connections are told anything.
 */
#include "CorvaneCore/Remote/Machines/RemoteMachines.h"

#include "CorvaneCore/Remote/Connection/SkewedClock.h"
#include "CorvaneCore/Remote/Connection/ThisComputer.h"
#include "CorvaneCore/Remote/Machines/MachineScopedProvider.h"
#include "CorvaneCore/Remote/Machines/RemoteMachinesEntry.h"
#include "CorvaneCore/Remote/Projects/MachineProjectResolvers.h"
#include "model/Log.h"

#include <cstdlib>
#include <pwd.h>
#include <unistd.h>

namespace corvane::core {

using namespace std::chrono_literals;

// The caller must not hold lock_, because a task being joined may need it to finish. A task can
// briefly own the last reference to the service and so run the destructor on its own thread;
// joining itself would fail, so that thread is detached instead.
void stopThreads(std::vector<std::jthread> threads) {
    for (auto &thread : threads) {
        thread.request_stop();
        if (thread.joinable() && thread.get_id() == std::this_thread::get_id())
            thread.detach();
    }
    // Destroying a jthread joins it. Stops were requested for the whole list first, so the tasks
    // wind down side by side and not one after another.
    threads.clear();
}

// An unset or empty HOME falls back to the password database. If that gives no folder either, the
// result is the relative path ".ssh/config".
std::filesystem::path RemoteMachines::Configuration::defaultSSHConfig() {
    const char *home = std::getenv("HOME");
    std::filesystem::path folder;
    if (home && *home) {
        folder = home;
    } else if (const passwd *entry = ::getpwuid(::getuid()); entry && entry->pw_dir) {
        folder = entry->pw_dir;
    }
    return folder / ".ssh" / "config";
}

// weak_from_this() yields a usable pointer only when a shared_ptr owns the object, and the
// callbacks and tasks depend on it.
std::shared_ptr<RemoteMachines> RemoteMachines::make(Parts parts) {
    return std::shared_ptr<RemoteMachines>(new RemoteMachines(std::move(parts)));
}

RemoteMachines::RemoteMachines(Parts parts) : parts_(std::move(parts)) {}

RemoteMachines::~RemoteMachines() {
    // The threads are moved out under the lock and joined after it is released. By now weak.lock()
    // gives null in the tasks, so they can no longer reach the service.
    std::vector<std::jthread> threads;
    {
        std::lock_guard guard(lock_);
        threads = std::move(background_);
        for (auto &[id, entry] : entries_)
            for (auto &task : entry->tasks)
                threads.push_back(std::move(task));
    }
    stopThreads(std::move(threads));
}

std::string RemoteMachines::installID() {
    // A configured id wins over the one from the files. If reading it throws, call_once does not
    // count as done and the next caller tries again.
    std::call_once(installIDOnce_, [this] {
        installID_ = parts_.configuration.installID ? *parts_.configuration.installID
                                                    : parts_.configuration.files->installID();
    });
    return installID_;
}

std::map<std::string, std::string> RemoteMachines::loginEnvironment() {
    // Fetched before lock_ is taken, so a slow fetch holds up no other caller. Without a source
    // the environment is empty, and that is remembered too.
    auto environment =
        parts_.environment ? parts_.environment() : std::map<std::string, std::string>{};
    std::lock_guard guard(lock_);
    knownEnvironment_ = environment;
    return environment;
}

// The shared pointer keeps the entry usable after the lock is released, even if the machine is
// taken out of the map meanwhile.
std::shared_ptr<RemoteMachines::Entry> RemoteMachines::entry(const MachineID &machine) const {
    std::lock_guard guard(lock_);
    const auto found = entries_.find(machine);
    return found == entries_.end() ? nullptr : found->second;
}

// Unlike entry(), this also answers null once removal has begun, so work that would add something
// for the machine should ask here.
std::shared_ptr<RemoteMachines::Entry> RemoteMachines::liveEntry(const MachineID &machine) const {
    std::lock_guard guard(lock_);
    const auto found = entries_.find(machine);
    if (found == entries_.end() || removing_.contains(machine))
        return nullptr;
    return found->second;
}

// Entries

// The computer's connection, whose steps call back into the service while it lives.
std::shared_ptr<MachineConnection> RemoteMachines::makeConnection(const Machine &machine) {
    const MachineID id = machine.id();
    // The service owns the entry and the entry owns the connection, so a strong pointer in these
    // hooks would close a cycle and keep all three alive.
    const std::weak_ptr<RemoteMachines> weak = weak_from_this();
    MachineConnection::Parts connection(machine);
    connection.controlDirectory = parts_.configuration.controlDirectory;
    connection.ssh = parts_.configuration.ssh;
    connection.environment = [weak] {
        const auto service = weak.lock();
        return service ? service->loginEnvironment() : std::map<std::string, std::string>{};
    };
    connection.local = parts_.local;
    connection.hooks.establish = [weak, id](std::shared_ptr<SSHCommandRunner> runner) {
        const auto service = weak.lock();
        if (!service)
            return MachineConnection::Outcome::unreachable("the computer was removed");
        return service->establish(id, runner);
    };
    connection.hooks.lost = [weak, id] {
        if (const auto service = weak.lock())
            service->lost(id);
    };
    connection.hooks.changed = [weak, id](const MachineState &state) {
        if (const auto service = weak.lock())
            service->stateChanged(id, state);
    };
    // Holds the clock itself and not the service, so a wait in progress does not depend on the
    // service still being there.
    connection.sleep = [clock = parts_.clock](std::chrono::nanoseconds duration,
                                              std::stop_token stop) {
        return clock->sleep(duration, stop);
    };
    connection.clock = parts_.clock;
    connection.probeDeadline = parts_.probeDeadline;
    connection.masterDeadline = 30s;
    connection.inspector = parts_.inspector;
    connection.budgetClock = parts_.clock;
    return MachineConnection::make(std::move(connection));
}

// Builds the parts without the lock, lists the entry, starts its tasks, and registers the resolver
// last. The lock is let go between these steps, so each later one checks again whether the entry
// still stands.
void RemoteMachines::makeEntry(const Machine &machine) {
    const MachineID id = machine.id();
    if (entry(id))
        return;
    auto made = std::make_shared<Entry>(machine);
    const std::weak_ptr<RemoteMachines> weak = weak_from_this();
    made->mirror = parts_.mirrors(id, parts_.configuration.files->supportDirectory() / "machines" /
                                          id.rawValue());

    made->connection = makeConnection(machine);

    if (parts_.makeResolver)
        made->resolver = parts_.makeResolver(id);
    RemoteProjectFileSystem::Tuning tuning;
    // Raises a default below 1 to 1 and leaves larger ones alone, so a listing batch holds at
    // least one item.
    tuning.listingBatch = std::max<std::int64_t>(tuning.listingBatch, 1);
    // The callback answers nullopt when the service is gone or the machine is unknown or being
    // removed, which differs from a known machine in a disconnected state.
    made->files = std::make_shared<RemoteProjectFileSystem>(
        id, made->mirror, parts_.configuration.files, tuning,
        [weak, id]() -> std::optional<MachineState> {
            const auto service = weak.lock();
            return service ? service->admission(id) : std::nullopt;
        },
        parts_.clock, MachineDirectory::naming(weak_from_this(), id));

    // Subscribed now, read only once the entry is listed: the mirror's first report is its
    // current progress (a restart's first sync may be long done, and nothing new may follow),
    // and a report that came before the entry would be dropped.
    Stream<MirrorProgress> progress = made->mirror->progress();
    Stream<std::monostate> ended = made->mirror->channelEnded();
    Stream<std::monostate> folderGone = made->mirror->runtimeFolderGone();
    {
        std::lock_guard guard(lock_);
        // The check at the top ran under an earlier lock, so another thread may have listed the
        // same id since. The entry already listed stays, and this one is dropped with its streams
        // before any task was started.
        if (entries_.contains(id))
            return;
        // The map and order_ change together: the map finds an entry, while order_ fixes its place
        // in the published list.
        entries_.emplace(id, made);
        order_.push_back(id);
    }
    std::vector<std::jthread> tasks;
    tasks.emplace_back([weak, id, progress = std::move(progress)](std::stop_token stop) mutable {
        while (auto value = progress.next(stop))
            if (const auto service = weak.lock())
                service->mirrorProgressed(id, *value);
    });
    // Each of the mirror's signals is handed to the computer's connection while both live.
    const auto tellConnection = [&](Stream<std::monostate> signals,
                                    void (MachineConnection::*tell)()) {
        // The entry is looked up by id for each signal and not captured. The thread ends up in the
        // entry's own tasks, so holding the entry here would keep it alive through itself.
        return std::jthread(
            [weak, id, signals = std::move(signals), tell](std::stop_token stop) mutable {
                while (signals.next(stop))
                    if (const auto service = weak.lock())
                        if (const auto entry = service->entry(id))
                            (*entry->connection.*tell)();
            });
    };
    tasks.push_back(tellConnection(std::move(ended), &MachineConnection::channelEnded));
    tasks.emplace_back(
        [weak, id, folderGone = std::move(folderGone)](std::stop_token stop) mutable {
            while (folderGone.next(stop))
                if (const auto service = weak.lock())
                    service->runtimeFolderGone(id);
        });
    {
        std::lock_guard guard(lock_);
        const auto found = entries_.find(id);
        // The pointers are compared, not just the id, because the entry may have been removed and
        // another one made under the same id while the threads were starting.
        if (found != entries_.end() && found->second == made) {
            for (auto &task : tasks)
                made->tasks.push_back(std::move(task));
            tasks.clear();
        }
    }
    // Tasks still in the local list were not handed over. They are joined here, after the lock is
    // released, since they may be waiting for it.
    if (!tasks.empty()) {
        // Removed meanwhile: its tasks go with it.
        stopThreads(std::move(tasks));
        return;
    }
    if (made->resolver && parts_.resolvers)
        parts_.resolvers->set(made->resolver, id);
}

std::optional<MachineState> RemoteMachines::admission(const MachineID &machine) const {
    std::lock_guard guard(lock_);
    const auto found = entries_.find(machine);
    if (found == entries_.end() || removing_.contains(machine))
        return std::nullopt;
    return found->second->state;
}

void RemoteMachines::makeInstances(const MachineID &machine, const ConnectRecord &record,
                                   const std::map<std::string, std::string> &environment,
                                   const std::optional<std::string> &pidDomain) {
    const auto made = liveEntry(machine);
    // Without a home folder there is no root for the providers to read from, so none is
    // registered.
    if (!made || record.home.empty())
        return;
    const auto runner = made->connection->runner();
    ProviderRegistry::MachinePorts ports;
    ports.fileSystem = made->mirror->fileSystem();
    ports.watcher = made->mirror->watcher();
    ports.processInspector = made->mirror->processInspector();
    // The link holds the mirror weakly, so a refresh asked for after the mirror is gone does
    // nothing.
    ports.link =
        ProviderRegistry::MachineLink{[mirror = std::weak_ptr<MachineMirroring>(made->mirror)] {
                                          if (const auto held = mirror.lock())
                                              held->refreshNow();
                                      },
                                      runner};
    for (const auto provider : allProviderIDs) {
        // Stays empty when the record does not list the tool or lists it without a path; the
        // provider is registered all the same.
        std::optional<std::filesystem::path> executable;
        const auto tool = record.tools.find(std::string(rawValue(provider)));
        if (tool != record.tools.end() && tool->second.path)
            executable = std::filesystem::path(*tool->second.path);
        // The clock is wrapped with the skew noted in the record, so the provider works with that
        // difference and not with this computer's bare clock.
        ProviderContext context(environment, std::filesystem::path(record.home), executable,
                                ports.fileSystem, ports.watcher, runner, ports.processInspector,
                                std::make_shared<SkewedClock>(parts_.clock, record.clockSkew),
                                ProcessDomain::machine(pidDomain));
        // Asked again for every provider, because removal can begin on another thread during the
        // loop. The remaining providers are then not registered.
        if (!liveEntry(machine))
            return;
        auto provided =
            std::make_shared<MachineScopedProvider>(machine, parts_.providers(provider, context));
        parts_.registry->add(ProviderInstance{machine, provider}, std::move(provided), ports);
    }
}

// Statuses, settling and loss

Stream<std::vector<MachineStatus>> RemoteMachines::statuses() {
    // A reader that falls behind only needs the newest list.
    auto [stream, continuation] = Stream<std::vector<MachineStatus>>::make(1);
    std::uint64_t key = 0;
    {
        // Subscribing and sending the first list happen under one lock, so no publish can slip in
        // between: the reader starts from the current list, and later ones are newer.
        std::lock_guard guard(lock_);
        key = nextSubscriber_++;
        subscribers_.emplace(key, continuation);
        continuation.yield(currentStatusesLocked());
    }
    continuation.onCancel([weak = weak_from_this(), key] {
        if (const auto service = weak.lock()) {
            std::lock_guard guard(service->lock_);
            service->subscribers_.erase(key);
        }
    });
    return std::move(stream);
}

// The caller must hold lock_. The list follows order_, and an id without an entry is skipped.
std::vector<MachineStatus> RemoteMachines::currentStatusesLocked() const {
    std::vector<MachineStatus> statuses;
    for (const auto &id : order_) {
        const auto found = entries_.find(id);
        if (found == entries_.end())
            continue;
        const Entry &entry = *found->second;
        statuses.push_back(MachineStatus{entry.machine, entry.state, entry.facts, entry.checklist,
                                         entry.progress, entry.hasIndexSettled});
    }
    return statuses;
}

void RemoteMachines::publish() {
    std::lock_guard guard(lock_);
    auto statuses = currentStatusesLocked();
    // Progress reports often change nothing that is shown, so an equal list is not sent again. A
    // new subscriber does not depend on this, as statuses() sends it the current list directly.
    if (lastPublished_ && *lastPublished_ == statuses)
        return;
    lastPublished_ = statuses;
    // Handing a list to a stream only buffers it, so it may happen under the lock, which keeps
    // the lists in the order they were made.
    for (auto subscriber = subscribers_.begin(); subscriber != subscribers_.end();) {
        // A refused yield means the reader is gone. erase() returns the next position, so the loop
        // goes on without stepping past an element.
        if (subscriber->second.yield(statuses))
            ++subscriber;
        else
            subscriber = subscribers_.erase(subscriber);
    }
}

void RemoteMachines::stateChanged(const MachineID &machine, const MachineState &state) {
    {
        // The inner block ends before publish(), which takes lock_ itself.
        std::lock_guard guard(lock_);
        const auto found = entries_.find(machine);
        if (found == entries_.end())
            return;
        found->second->state = state;
    }
    publish();
}

void RemoteMachines::mirrorProgressed(const MachineID &machine, const MirrorProgress &progress) {
    {
        std::lock_guard guard(lock_);
        const auto found = entries_.find(machine);
        if (found == entries_.end())
            return;
        Entry &entry = *found->second;
        entry.progress = progress;
        // A first sync not yet done withdraws the settled mark. Once it is done, one settling run
        // starts; further reports during that run see isSettling and start no second one.
        if (!progress.isFirstSyncDone)
            entry.hasIndexSettled = false;
        else if (!entry.hasIndexSettled && !entry.isSettling)
            settleLocked(entry);
    }
    publish();
}

// The caller must hold lock_, which also guards background_. The thread runs an index pass, waits
// for the index to settle and then reports through settled(); a stop requested by then ends it
// without a report.
void RemoteMachines::settleLocked(Entry &entry) {
    entry.isSettling = true;
    background_.emplace_back([weak = weak_from_this(), pass = parts_.indexPass,
                              settle = parts_.indexSettle,
                              id = entry.machine.id()](std::stop_token stop) {
        if (pass)
            pass();
        if (settle)
            settle(stop);
        if (stop.stop_requested())
            return;
        if (const auto service = weak.lock())
            service->settled(id);
    });
}

void RemoteMachines::settled(const MachineID &machine) {
    {
        std::lock_guard guard(lock_);
        const auto found = entries_.find(machine);
        if (found == entries_.end())
            return;
        Entry &entry = *found->second;
        entry.isSettling = false;
        // The sync may have started over during the run. Then the mark stays off, and since
        // isSettling is cleared, the next report of a finished sync starts a new run.
        if (entry.progress.isFirstSyncDone)
            entry.hasIndexSettled = true;
    }
    publish();
}

// Works on the entry without lock_: the resolver is unlinked first, then the mirror is told, and
// hosting comes last.
void RemoteMachines::lost(const MachineID &machine) {
    const auto found = entry(machine);
    if (!found)
        return;
    if (found->resolver)
        found->resolver->unlinked();
    found->mirror->disconnected();
    lostHosting(machine);
}

// Starting and stopping

void RemoteMachines::start() {
    {
        std::lock_guard guard(lock_);
        // A second start does nothing, and neither does a start after stop(), which sets the same
        // flag.
        if (hasStarted_)
            return;
        hasStarted_ = true;
    }
    std::vector<Machine> machines;
    // A store that cannot be read is logged and treated as having no machines; the service still
    // starts and publishes its list.
    try {
        machines = parts_.store->machines();
    } catch (const std::exception &error) {
        Log::remote().error("machines could not be read: {}", Log::priv(error.what()));
    }
    // Facts and providers from the last recorded connect are put in place before any connection is
    // made, so a machine that cannot be reached still shows what was learned earlier. A machine
    // without a usable record gets just its entry.
    for (const auto &machine : machines) {
        makeEntry(machine);
        const auto record = ownRecord(machine);
        if (!record)
            continue;
        {
            std::lock_guard guard(lock_);
            if (const auto found = entries_.find(machine.id()); found != entries_.end())
                found->second->facts = record->facts();
        }
        makeInstances(machine.id(), *record, record->rootEnvironment, std::nullopt);
    }
    publish();

    const std::weak_ptr<RemoteMachines> weak = weak_from_this();
    std::vector<std::jthread> started;
    if (parts_.networkChanges) {
        started.emplace_back(
            [weak, changes = parts_.networkChanges()](std::stop_token stop) mutable {
                while (changes.next(stop))
                    if (const auto service = weak.lock())
                        service->networkChanged();
            });
    }
    // The stop (a quit) does not wait for the index's first pass.
    started.emplace_back([weak, settle = parts_.indexSettle](std::stop_token stop) {
        if (settle)
            settle(stop);
        if (stop.stop_requested())
            return;
        if (const auto service = weak.lock())
            service->settledAtLaunch();
    });
    {
        std::lock_guard guard(lock_);
        for (auto &thread : started)
            background_.push_back(std::move(thread));
    }

    // Connecting comes last, so the entries and recorded providers exist before a connection's
    // hooks can call back for them.
    for (const auto &machine : machines) {
        if (!machine.autoConnect)
            continue;
        if (const auto found = entry(machine.id()))
            found->connection->connect();
    }
}

std::optional<ConnectRecord> RemoteMachines::ownRecord(const Machine &machine) const {
    auto record = parts_.configuration.files->readConnectRecord(machine.id());
    // A record written for another identity under the same id counts as no record, so its home,
    // tools and environment are not applied to this machine.
    if (!record || record->identity != machine.identity())
        return std::nullopt;
    return record;
}

std::optional<MachineFacts> RemoteMachines::recordedFacts(const Machine &machine) const {
    const auto record = ownRecord(machine);
    return record ? std::optional(record->facts()) : std::nullopt;
}

void RemoteMachines::settledAtLaunch() {
    {
        std::lock_guard guard(lock_);
        for (const auto &id : order_) {
            const auto found = entries_.find(id);
            if (found == entries_.end())
                continue;
            Entry &entry = *found->second;
            // Covers machines whose first sync was done before the launch pass settled. An entry
            // with a run in progress is left to settled(): with isSettling true, the mark stays
            // off here even if the sync is done.
            if (entry.progress.isFirstSyncDone && !entry.isSettling)
                entry.hasIndexSettled = true;
        }
    }
    publish();
}

void RemoteMachines::networkChanged() {
    // The connections are copied under the lock and told after it is released, because they can
    // call back into stateChanged(), which takes lock_.
    std::vector<std::shared_ptr<MachineConnection>> connections;
    {
        std::lock_guard guard(lock_);
        for (const auto &[id, entry] : entries_)
            connections.push_back(entry->connection);
    }
    for (const auto &connection : connections)
        connection->networkChanged();
}

void RemoteMachines::systemDidWake() {
    // A wake is handled like a network change, since links from before the sleep may no longer
    // hold.
    networkChanged();
}

void RemoteMachines::stop() {
    std::vector<std::jthread> threads;
    std::vector<std::shared_ptr<Entry>> entries;
    {
        std::lock_guard guard(lock_);
        // A start still to come (queued at a quit) begins nothing.
        hasStarted_ = true;
        // The threads are taken out under the lock, but the entries stay listed, so lookups and
        // statuses still work after a stop.
        threads = std::move(background_);
        background_.clear();
        for (auto &[id, entry] : entries_) {
            for (auto &task : entry->tasks)
                threads.push_back(std::move(task));
            entry->tasks.clear();
            entries.push_back(entry);
        }
    }
    // The tasks are joined before the connections begin removal, so no mirror signal is still
    // being passed on while a connection shuts down.
    stopThreads(std::move(threads));
    for (const auto &entry : entries)
        entry->connection->beginRemoval();
}

} // namespace corvane::core
