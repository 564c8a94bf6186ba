#pragma once

#include "CorvaneCore/Indexer.h"
#include "CorvaneCore/Remote/Hosting/HostingTick.h"
#include "CorvaneCore/Remote/Machines/RemoteMachines.h"
#include "CorvaneCore/System/SystemCommandRunner.h"
#include "Support/IndexingTestSupport.h"
#include "Support/ManualClock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <stdexcept>
#include <stop_token>
#include <thread>

namespace corvane::core::testing {

using corvane::testing::FakeProvider;
using corvane::testing::TemporaryFolder;

// The machines table in memory; each call can be made to fail.
class FakeMachineStore final : public MachineStore {
public:
    std::vector<Machine> machines() const override {
        std::lock_guard guard(lock_);
        ++reads;
        if (failsReading)
            throw std::runtime_error("the table cannot be read");
        return rows;
    }
    void saveMachine(const Machine &machine) const override {
        std::lock_guard guard(lock_);
        if (failsSaving)
            throw std::runtime_error("the disk is full");
        for (auto &row : rows)
            if (row.id() == machine.id()) {
                row = machine;
                return;
            }
        rows.push_back(machine);
    }
    void removeMachine(const MachineID &id) const override {
        std::lock_guard guard(lock_);
        if (failsRemoving)
            throw std::runtime_error("the database is locked");
        std::erase_if(rows, [&](const Machine &row) { return row.id() == id; });
    }
    int listedSessionCount(const MachineID &) const override { return listed; }
    void forgetDerivedRows(const MachineID &id) const override {
        std::lock_guard guard(lock_);
        forgotten.push_back(id);
    }

    std::vector<Machine> stored() const {
        std::lock_guard guard(lock_);
        return rows;
    }

    mutable std::mutex lock_;
    mutable std::vector<Machine> rows;
    mutable std::vector<MachineID> forgotten;
    mutable int reads = 0;
    std::atomic<bool> failsReading = false;
    std::atomic<bool> failsSaving = false;
    std::atomic<bool> failsRemoving = false;
    int listed = 0;
};

// A mirror whose progress, ended and folder-gone channels the test sends, and which counts what it
// is told. Its files are this computer's, which is what the test's "machine" is.
class FakeMirror final : public MachineMirroring {
public:
    FakeMirror(MachineID machine, std::filesystem::path folder)
        : machine(std::move(machine)), folder(std::move(folder)) {}

    std::shared_ptr<FileSystemReading> fileSystem() const override { return nullptr; }
    std::shared_ptr<FileSystemWatching> watcher() const override { return nullptr; }
    std::shared_ptr<ProcessInspecting> processInspector() const override { return nullptr; }
    void connected(MirrorSession session) override {
        std::lock_guard guard(lock_);
        ++connects;
        lastSession = std::move(session);
    }
    void disconnected() override { ++disconnects; }
    void remove() override {
        if (failsRemoving)
            throw std::runtime_error("the folder is busy");
        ++removals;
    }
    Stream<MirrorProgress> progress() override {
        auto [stream, continuation] = Stream<MirrorProgress>::make();
        std::lock_guard guard(lock_);
        // As the real mirror does: a progress it already has comes first.
        if (current)
            continuation.yield(*current);
        progressFeed.emplace(continuation);
        return std::move(stream);
    }
    Stream<std::monostate> channelEnded() override {
        auto [stream, continuation] = Stream<std::monostate>::make();
        std::lock_guard guard(lock_);
        endedFeed.emplace(continuation);
        return std::move(stream);
    }
    Stream<std::monostate> runtimeFolderGone() override {
        auto [stream, continuation] = Stream<std::monostate>::make();
        std::lock_guard guard(lock_);
        goneFeed.emplace(continuation);
        return std::move(stream);
    }
    void refreshNow() override {}
    void setViewerAttached(bool) override {}
    void setHostsSessions(bool) override {}
    Stream<HostingTick> hostingTicks() override {
        auto [stream, continuation] = Stream<HostingTick>::make();
        continuation.finish();
        return std::move(stream);
    }

    // As the watch does when it finds the runtime folder gone.
    void reportFolderGone() {
        std::lock_guard guard(lock_);
        goneFeed->yield(std::monostate{});
    }
    void report(MirrorProgress value) {
        std::lock_guard guard(lock_);
        progressFeed->yield(value);
    }
    int connectCount() const {
        std::lock_guard guard(lock_);
        return connects;
    }

    const MachineID machine;
    const std::filesystem::path folder;
    mutable std::mutex lock_;
    // The progress the mirror has when it is made (one read from its folder).
    std::optional<MirrorProgress> current;
    std::optional<StreamContinuation<MirrorProgress>> progressFeed;
    std::optional<StreamContinuation<std::monostate>> endedFeed;
    std::optional<StreamContinuation<std::monostate>> goneFeed;
    int connects = 0;
    std::optional<MirrorSession> lastSession;
    std::atomic<int> disconnects = 0;
    std::atomic<int> removals = 0;
    std::atomic<bool> failsRemoving = false;
};

// A resolver that remembers how it was linked.
class FakeResolver final : public LinkedProjectResolving {
public:
    std::map<std::string, ProjectRef> projects(const std::vector<std::filesystem::path> &,
                                               Answered) override {
        return {};
    }
    void connected(std::shared_ptr<RemoteRunning> remote,
                   std::optional<std::string> gitPath) override {
        std::lock_guard guard(lock_);
        linked = remote != nullptr;
        git = std::move(gitPath);
        ++links;
    }
    void unlinked() override {
        std::lock_guard guard(lock_);
        linked = false;
    }

    std::mutex lock_;
    bool linked = false;
    std::optional<std::string> git;
    int links = 0;
};

// The process side's remote half, recording what the service tells it.
class FakeHosting final : public MachineHosting {
public:
    void machineConnected(const RemoteHostLink &link, const RemoteHostedListing &listing) override {
        std::lock_guard guard(lock_);
        links.push_back(link);
        listings.push_back(listing);
    }
    void machineDisconnected(const MachineID &machine) override {
        std::lock_guard guard(lock_);
        disconnected.push_back(machine);
    }
    std::vector<SessionKey> runningSessions(const MachineID &) override { return {}; }
    void machineRemoved(const MachineID &machine, bool stoppingSessions,
                        const std::optional<RemoteRemovalReach> &reach) override {
        std::lock_guard guard(lock_);
        removed.push_back({machine, stoppingSessions, reach.has_value()});
    }

    struct Removed {
        MachineID machine;
        bool stoppingSessions;
        bool hadReach;
    };
    std::mutex lock_;
    std::vector<RemoteHostLink> links;
    std::vector<RemoteHostedListing> listings;
    std::vector<MachineID> disconnected;
    std::vector<Removed> removed;
};

// A gate the index's settle waits on, so that a test decides when the index falls idle.
class IndexGate {
public:
    // Until the gate opens, or the stop is asked; only a settle that waited out the gate counts.
    void settle(std::stop_token stop = {}) {
        std::unique_lock guard(lock_);
        ++waiting_;
        changed_.notify_all();
        const bool opened = changed_.wait(guard, stop, [&] { return open_; });
        --waiting_;
        if (opened)
            ++settled_;
        changed_.notify_all();
    }
    // Waits until this many settles have passed the gate.
    void awaitSettled(int count) {
        std::unique_lock guard(lock_);
        changed_.wait(guard, [&] { return settled_ >= count; });
    }
    void open() {
        std::lock_guard guard(lock_);
        open_ = true;
        changed_.notify_all();
    }
    void close() {
        std::lock_guard guard(lock_);
        open_ = false;
    }
    // Waits until a settle is waiting at the gate.
    void awaitWaiter() {
        std::unique_lock guard(lock_);
        changed_.wait(guard, [&] { return waiting_ > 0; });
    }

private:
    std::mutex lock_;
    std::condition_variable_any changed_;
    bool open_ = true;
    int waiting_ = 0;
    int settled_ = 0;
};

// The service over fakes, with what the test needs to look at.
struct ServiceHarness {
    explicit ServiceHarness(std::filesystem::path ssh = "/nonexistent/ssh",
                            std::filesystem::path controlDirectory = {}) {
        parts.configuration.files = std::make_shared<MachineFiles>(support.path() / "support");
        parts.configuration.controlDirectory =
            controlDirectory.empty() ? support.path() / "c" : controlDirectory;
        parts.configuration.ssh = std::move(ssh);
        parts.configuration.sshConfig = support.path() / "ssh_config";
        parts.configuration.installID = "0123456789ab";
        parts.store = store;
        parts.registry = registry;
        parts.indexPass = [this] { ++passes; };
        parts.indexSettle = [this](std::stop_token stop) { gate.settle(stop); };
        parts.resolvers = std::make_shared<MachineProjectResolvers>();
        parts.makeResolver = [this](const MachineID &machine) {
            auto resolver = std::make_shared<FakeResolver>();
            std::lock_guard guard(lock);
            resolvers[machine] = resolver;
            return resolver;
        };
        parts.mirrors = [this](const MachineID &machine, const std::filesystem::path &folder) {
            auto mirror = std::make_shared<FakeMirror>(machine, folder);
            mirror->current = startingProgress;
            std::lock_guard guard(lock);
            ++mirrorsMade;
            mirrors[machine] = mirror;
            return mirror;
        };
        parts.providers = [this](ProviderID provider, const ProviderContext &context) {
            std::lock_guard guard(lock);
            contexts.insert_or_assign(provider, context);
            return std::make_shared<FakeProvider>(
                provider, std::vector<std::filesystem::path>{
                              context.homeDirectory /
                              (provider == ProviderID::claudeCode ? ".claude" : ".codex")});
        };
        parts.environment = [] { return std::map<std::string, std::string>{{"LANG", "C.UTF-8"}}; };
        parts.local = std::make_shared<SystemCommandRunner>(std::chrono::milliseconds(100));
        parts.clock = clock;
        parts.thisComputer = [] { return std::optional<std::string>("linux:thiscomputer"); };
    }

    // Lets the service ask a real indexer for its passes, as the application's wiring does.
    void index(const std::shared_ptr<Indexer> &indexer) {
        parts.indexPass = [indexer] {
            indexer->refresh(Indexer::RefreshReason::fileChange(std::filesystem::path("/")));
        };
        parts.indexSettle = [indexer](std::stop_token stop) { indexer->settle(stop); };
    }

    std::shared_ptr<RemoteMachines> make() {
        service = RemoteMachines::make(parts);
        return service;
    }

    std::shared_ptr<FakeMirror> mirror(const MachineID &machine) {
        std::lock_guard guard(lock);
        return mirrors.at(machine);
    }
    std::shared_ptr<FakeResolver> resolver(const MachineID &machine) {
        std::lock_guard guard(lock);
        return resolvers.at(machine);
    }
    std::vector<ProviderInstance> instancesOn(const MachineID &machine) const {
        std::vector<ProviderInstance> found;
        for (const auto &entry : registry->all())
            if (entry.instance.machine == machine)
                found.push_back(entry.instance);
        return found;
    }

    TemporaryFolder support;
    std::shared_ptr<FakeMachineStore> store = std::make_shared<FakeMachineStore>();
    std::shared_ptr<ProviderRegistry> registry = std::make_shared<ProviderRegistry>(
        std::vector<std::shared_ptr<SessionProvider>>{}, ProviderRegistry::MachinePorts{});
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    IndexGate gate;
    std::atomic<int> passes = 0;
    std::mutex lock;
    std::map<MachineID, std::shared_ptr<FakeMirror>> mirrors;
    std::map<MachineID, std::shared_ptr<FakeResolver>> resolvers;
    std::map<ProviderID, ProviderContext> contexts;
    int mirrorsMade = 0;
    // What every mirror made has already copied.
    std::optional<MirrorProgress> startingProgress;
    RemoteMachines::Parts parts;
    std::shared_ptr<RemoteMachines> service;
};

// Reads statuses until one list satisfies the test; fails instead of waiting forever.
template <typename Predicate>
std::vector<MachineStatus> awaitStatuses(Stream<std::vector<MachineStatus>> &stream,
                                         Predicate accepts) {
    std::stop_source give_up;
    std::jthread watchdog([&give_up](std::stop_token stop) {
        std::mutex lock;
        std::condition_variable_any never;
        std::unique_lock guard(lock);
        if (!never.wait_for(guard, stop, std::chrono::seconds(90), [] { return false; }))
            if (!stop.stop_requested())
                give_up.request_stop();
    });
    while (auto list = stream.next(give_up.get_token()))
        if (accepts(*list))
            return *list;
    ADD_FAILURE() << "the statuses never reached the expected state";
    return {};
}

// Adds a computer as the add sheet does, once its check has run to the end.
inline MachineID addChecked(RemoteMachines &service, const std::string &destination,
                            const std::string &name) {
    auto check = service.check(destination);
    while (check.next()) {
    }
    return service.add(destination, name, "desktopcomputer");
}

inline Machine storedMachine(const std::string &identity, const std::string &name,
                             bool autoConnect = false, int addedSeconds = 0) {
    return Machine(identity, name, "host-" + name, "desktopcomputer", autoConnect, {},
                   date::fromSecondsSince1970(1'700'000'000 + addedSeconds));
}

// Advances the manual clock a second every 20 ms of real time, for the waits on it (the
// connection's checks, the retry ladder, a connect again) that are for a real sshd.
inline std::jthread pacedClock(ManualClock &clock) {
    return std::jthread([&clock](std::stop_token stop) {
        while (!stop.stop_requested()) {
            clock.advance(std::chrono::seconds(1));
            // Real time for the real server: what these waits wait for is that server's work,
            // which no event of the test's tells, so the clock may run no faster than it.
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });
}

} // namespace corvane::core::testing
