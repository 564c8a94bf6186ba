#pragma once

#include "CorvaneCore/Remote/Machines/RemoteMachines.h"

#include <thread>
#include <vector>

namespace corvane::core {

// What the service keeps per machine. Its changing fields are read and written only under the
// service's lock; the parts made with it never change.
struct RemoteMachines::Entry {
    explicit Entry(Machine machine) : machine(std::move(machine)) {}

    Machine machine;
    std::shared_ptr<MachineConnection> connection;
    std::shared_ptr<MachineMirroring> mirror;
    // Absent when the service makes no resolvers.
    std::shared_ptr<LinkedProjectResolving> resolver;
    std::shared_ptr<RemoteProjectFileSystem> files;
    MachineState state = MachineState::off();
    std::optional<MachineFacts> facts;
    std::vector<MachineCheck> checklist;
    MirrorProgress progress;
    bool hasIndexSettled = false;
    bool isSettling = false;
    std::optional<MirrorSession> session;
    // Follow the mirror's progress and its ended watch channels.
    std::vector<std::jthread> tasks;
    // The commit steps begun; the latest tells which one may undo.
    int commits = 0;
};

// Stops the threads and waits for them; a thread that is the caller itself is let go instead,
// as it may be the one dropping the last reference to its owner.
void stopThreads(std::vector<std::jthread> threads);

} // namespace corvane::core
