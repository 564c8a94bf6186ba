/*
 * Previews a machine's removal and carries it out. remove marks the machine in removing_, refuses
 * if sessions run and may not be stopped, then takes down hosting, threads, mirror, resolver and
 * registry entries before clearRemoved deletes the stored data and drops the entry. Refusal comes
 * before the teardown because it is the point where the mark is taken back and the connection
 * restored.
 */
#include "CorvaneCore/Remote/Machines/RemoteMachines.h"

#include "CorvaneCore/Git/GitService.h"
#include "CorvaneCore/Remote/Machines/RemoteMachinesEntry.h"
#include "CorvaneCore/Remote/Projects/MachineProjectResolvers.h"
#include "model/Log.h"

#include <algorithm>

namespace corvane::core {

MachineRemoval RemoteMachines::removal(const MachineID &machine) {
    MachineRemoval preview;
    // An unknown machine gives this preview, with the state off, instead of an error.
    preview.state = MachineState::off();
    const auto found = entry(machine);
    if (!found)
        return preview;
    {
        std::lock_guard guard(lock_);
        preview.mirrorBytes = found->progress.bytesOnDisk;
        preview.state = found->state;
    }
    try {
        preview.sessionCount = parts_.store->listedSessionCount(machine);
    } catch (const std::exception &) {
        // A store that cannot be read shows as 0 sessions and does not prevent the preview.
        preview.sessionCount = 0;
    }
    std::optional<Survey> answer;
    if (const auto reach = removalReach(*found))
        answer = survey(machine, *reach, true);
    // An answer alone is not enough: it must come from the recorded machine, and its server must
    // be readable, before its sessions are merged in.
    preview.isReachable = answer && !answer->isAnotherMachine && answer->isServerReadable;
    preview.running = runningSessions(machine);
    if (preview.isReachable) {
        // Joins both lists without repeats: running [A] with held [A, B] gives [A, B].
        for (const auto &key : answer->held)
            if (std::find(preview.running.begin(), preview.running.end(), key) ==
                preview.running.end())
                preview.running.push_back(key);
        preview.busyShells = answer->busyShells;
    }
    return preview;
}

void RemoteMachines::remove(const MachineID &machine, bool stoppingSessions) {
    auto found = entry(machine);
    if (!found)
        throw MachineServiceError::unknownMachine(machine);
    {
        // A machine being removed stays so until the removal ends, also when one failed
        // part-way: nothing reaches it again until the service is made anew at the next start.
        std::lock_guard guard(lock_);
        // insert reports false when the machine is already marked, so a second call returns
        // without doing the work twice.
        if (!removing_.insert(machine).second)
            return;
    }
    found->connection->beginRemoval();
    if (const auto again = entry(machine))
        found = again;
    // Taken before the teardown, as it depends on the entry's state and connection; hosting and
    // the final folder deletion use the same reach.
    const std::shared_ptr<RemovalReach> reach = removalReach(*found);
    refuseWhileSessionsRun(machine, *found, reach, stoppingSessions);
    hostingRemoved(machine, stoppingSessions, reach);
    std::vector<std::jthread> tasks;
    {
        std::lock_guard guard(lock_);
        // Moved out under the lock but stopped after it is released: waiting while holding lock_
        // would deadlock with a thread that needs it.
        tasks = std::move(found->tasks);
        found->tasks.clear();
    }
    stopThreads(std::move(tasks));
    found->mirror->disconnected();
    if (parts_.resolvers)
        parts_.resolvers->remove(machine);
    parts_.registry->removeMachine(machine);
    clearRemoved(machine, found, reach);
}

void RemoteMachines::refuseWhileSessionsRun(const MachineID &machine, const Entry &found,
                                            const std::shared_ptr<RemovalReach> &reach,
                                            bool stoppingSessions) {
    if (stoppingSessions)
        return;
    auto held = runningSessions(machine);
    // The machine is asked just when no running session is known locally, which saves a remote
    // call when the answer is already clear.
    if (held.empty() && reach) {
        const auto answer = survey(machine, *reach, false);
        if (answer && !answer->isAnotherMachine)
            held = answer->held;
    }
    if (held.empty())
        return;
    {
        std::lock_guard guard(lock_);
        // Taken back before the throw, so the machine can be used again and a later remove is not
        // turned away as a repeat.
        removing_.erase(machine);
    }
    found.connection->cancelRemoval();
    throw MachineServiceError::sessionsRunning(held);
}

void RemoteMachines::clearRemoved(const MachineID &machine, const std::shared_ptr<Entry> &found,
                                  const std::shared_ptr<RemovalReach> &reach) {
    if (parts_.indexSettle)
        parts_.indexSettle({});
    // A store failure reaches the caller with the machine still being removed.
    parts_.store->forgetDerivedRows(machine);
    parts_.store->removeMachine(machine);
    try {
        // From here a mirror that cannot be deleted is logged and the removal goes on, unlike the
        // store calls above.
        found->mirror->remove();
    } catch (const std::exception &error) {
        Log::remote().error("{}'s mirror could not be deleted: {}", Log::pub(machine.rawValue()),
                            Log::priv(error.what()));
    }
    parts_.configuration.files->deleteFolder(machine);
    if (reach)
        deleteRuntimeFolder(machine, *reach);
    else
        Log::remote().notice("{}'s runtime folder stays: it cannot be reached",
                             Log::pub(machine.rawValue()));
    found->connection->finishRemoval();
    // Declared outside the locked block so that these references outlive it, and neither
    // destruction nor stop() runs while lock_ is held.
    std::shared_ptr<Entry> dropped;
    std::shared_ptr<GitService> droppedGit;
    {
        std::lock_guard guard(lock_);
        if (const auto held = entries_.find(machine); held != entries_.end()) {
            dropped = held->second;
            entries_.erase(held);
        }
        order_.erase(std::remove(order_.begin(), order_.end(), machine), order_.end());
        if (const auto git = gitServices_.find(machine); git != gitServices_.end()) {
            droppedGit = git->second.service;
            gitServices_.erase(git);
        }
        // Cleared in the same locked block that erases the entry, so no other thread sees the
        // entry present but no longer marked.
        removing_.erase(machine);
    }
    if (droppedGit)
        droppedGit->stop();
    publish();
    Log::remote().notice("{} removed", Log::pub(machine.rawValue()));
}

} // namespace corvane::core
