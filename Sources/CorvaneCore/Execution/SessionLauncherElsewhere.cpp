/*
 * Surveys and stops agent processes outside the application through the launch guard, which is
 * told the application's own processes apart by an ownership function. A survey takes a ticket,
 * has the guard read the registers, adds the executions still running and has changed names
 * written to the store. What the last noted survey saw is the baseline for the next one; it is
 * shared under lock_, which is released around calls to the guard and the store.
 */
#include "CorvaneCore/Execution/SessionLauncher.h"

#include "CorvaneCore/Execution/ProcessManager.h"

namespace corvane::core {

ExternalSessionSurvey SessionLauncher::externalSessions(const SessionSummary &summary) {
    auto owner = ownership();
    return guard_.check(summary,
                        [&owner](const ProcessRef &process) { return owner(process).has_value(); });
}

bool SessionLauncher::stopExternal(const ProcessRef &process, Date startedAt,
                                   std::optional<std::uint64_t> startTicks) {
    return guard_.stop(process, startedAt, startTicks);
}

LiveSurvey SessionLauncher::survey() {
    long long ticket = 0;
    {
        std::lock_guard guard(lock_);
        // Taken before anything is read, so tickets follow the order in which surveys began,
        // however late each one finishes.
        ticket = ++surveysBegun_;
    }
    const auto processes = processes_->liveProcesses();
    auto result = guard_.survey(ownership(processes, processes_->liveConsoleProcesses(),
                                          registry_->processInspectors(), inspector_));
    // Looked at after the registers: an agent takes its entry away as it ends, and tmux may
    // record that end seconds later.
    for (const auto &[process, execution] : processes)
        if (process.machine() || !inspector_ || inspector_->startTime(process.number()))
            result.running.insert(execution);
    noteEntryNames(result, ticket);
    return result;
}

void SessionLauncher::noteEntryNames(const LiveSurvey &survey, long long ticket) {
    std::unordered_set<RemoteControlEntry> seen;
    std::unordered_map<RemoteControlEntry, std::string> chosenBefore;
    {
        std::lock_guard guard(lock_);
        // Once ticket 5 is noted, a late ticket 4 returns here and leaves the baseline alone.
        if (surveyNoted_ >= ticket)
            return;
        surveyNoted_ = ticket;
        seen = seenEntries_;
        chosenBefore = seenChosen_;
    }
    const auto *names = dynamic_cast<const RemoteControlNameStore *>(store_.get());
    if (!names)
        return;
    std::unordered_set<RemoteControlEntry> failed;
    for (const auto &[entry, name] : survey.chosenNames) {
        // The first sighting of an entry only sets its baseline. From the next survey on, a name
        // is written when it is new or differs from the one kept.
        if (!seen.contains(entry))
            continue;
        if (auto before = chosenBefore.find(entry);
            before != chosenBefore.end() && before->second == name)
            continue;
        try {
            names->recordRemoteControlName(name, entry.bridge, entry.machine, clock_->now(), true);
        } catch (...) {
            failed.insert(entry);
        }
        std::lock_guard guard(lock_);
        if (surveyNoted_ != ticket)
            return;
    }
    std::unordered_set<std::optional<MachineID>> silentMachines;
    for (const auto &instance : survey.unanswered)
        silentMachines.insert(instance.machine);
    std::unordered_set<RemoteControlEntry> carried;
    for (const auto &entry : seen) {
        // These entries keep their old state. If writing a change from "a" to "b" failed, "a"
        // stays the baseline, so the next survey sees the change again and retries it.
        if (silentMachines.contains(entry.machine) || failed.contains(entry))
            carried.insert(entry);
    }
    std::lock_guard guard(lock_);
    if (surveyNoted_ != ticket)
        return;
    seenEntries_ = survey.entries;
    seenEntries_.insert(carried.begin(), carried.end());
    seenChosen_ = survey.chosenNames;
    for (const auto &entry : carried) {
        if (auto before = chosenBefore.find(entry); before != chosenBefore.end())
            seenChosen_[entry] = before->second;
        else
            seenChosen_.erase(entry);
    }
}

} // namespace corvane::core
