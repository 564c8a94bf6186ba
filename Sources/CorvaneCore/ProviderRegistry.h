#pragma once

#include "model/FileSystemReading.h"
#include "model/FileSystemWatching.h"
#include "model/MachineID.h"
#include "model/ProcessInspecting.h"
#include "model/ProviderInstance.h"
#include "model/SessionProvider.h"
#include "model/Stream.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

namespace corvane::core {

// Runs commands and scripts on one remote computer over its connection; the registry only
// carries it for the callers that need it.
class RemoteRunning;

// The one place where the core finds the agent providers it may use: one registration per
// agent kind on this computer and per agent kind on each remote computer, each with the ports
// through which that instance's files are read and watched and its processes inspected.
//
// Every registration takes a generation number never used before, so that a caller who did slow
// work with an entry can ask `isCurrent` before acting on the result. Safe to use from any
// thread.
class ProviderRegistry {
public:
    // What reaches a remote computer beyond its ports.
    struct MachineLink {
        // Brings the mirror's picture of the computer up to date at once; may throw, may be
        // called from any thread.
        std::function<void()> refresh;
        std::shared_ptr<RemoteRunning> remote;
    };

    // The ports of one computer.
    struct MachinePorts {
        std::shared_ptr<FileSystemReading> fileSystem;
        std::shared_ptr<FileSystemWatching> watcher;
        std::shared_ptr<ProcessInspecting> processInspector;
        // Absent for this computer.
        std::optional<MachineLink> link;
    };

    struct Entry {
        ProviderInstance instance;
        std::shared_ptr<SessionProvider> provider;
        MachinePorts ports;
        std::uint64_t generation = 0;
    };

    // An instance was registered (with its whole new entry) or its registration ended.
    struct Change {
        enum class Kind { added, removed };

        Kind kind = Kind::added;
        ProviderInstance instance;
        // Present exactly for `added`.
        std::optional<Entry> entry;

        static Change added(Entry entry);
        static Change removed(ProviderInstance instance);
    };

    // One entry of this computer per provider, all with the same ports; a kind named twice keeps
    // the later provider at the place where the kind first appeared. Sends no change.
    ProviderRegistry(const std::vector<std::shared_ptr<SessionProvider>> &local,
                     MachinePorts ports);
    ~ProviderRegistry();
    ProviderRegistry(const ProviderRegistry &) = delete;
    ProviderRegistry &operator=(const ProviderRegistry &) = delete;

    // Every entry, in registration order.
    std::vector<Entry> all() const;
    // The entries of this computer, in registration order.
    std::vector<Entry> local() const;
    std::optional<Entry> entry(const ProviderInstance &instance) const;
    std::shared_ptr<SessionProvider> provider(const ProviderInstance &instance) const;
    // True while the registry holds the entry's instance under the entry's generation.
    bool isCurrent(const Entry &entry) const;
    // The inspector of the first entry of each computer (this computer under the absent key).
    std::unordered_map<std::optional<MachineID>, std::shared_ptr<ProcessInspecting>>
    processInspectors() const;
    // The ports of the first entry registered on a remote computer; never this computer's.
    std::optional<MachinePorts> ports(const MachineID &machine) const;

    // Registers an instance under a fresh generation at the end of the order; an earlier
    // registration of the instance ends first (subscribers see `removed`, then `added`). The
    // provider must be of the instance's kind.
    void add(const ProviderInstance &instance, std::shared_ptr<SessionProvider> provider,
             MachinePorts ports);
    void remove(const ProviderInstance &instance);
    // Ends every registration on that computer, each with its own `removed` change.
    void removeMachine(const MachineID &machine);

    // The changes made from now on, in the order made, buffered without limit. Dropping the
    // stream ends the subscription.
    Stream<Change> changes();

private:
    struct State;
    std::shared_ptr<State> state_;
};

} // namespace corvane::core
