#include "CorvaneCore/Execution/ProcessManager.h"
#include "CorvaneCore/Execution/RemoteExecutionHost.h"

#include "CorvaneCore/Execution/RemoteMachineRecord.h"
#include "CorvaneCore/Remote/Connection/RemoteRunning.h"
#include "CorvaneCore/Remote/Hosting/RemoteExit.h"
#include "CorvaneCore/System/HostedLaunch.h"
#include "model/Log.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <unordered_map>

namespace corvane::core {

using namespace std::chrono_literals;

namespace {

constexpr auto sweepTimeout = 15s;
constexpr std::int64_t sweepOutputLimit = 4096;

std::optional<Date> secondsSince1970(const std::string &text) {
    double seconds = 0;
    const auto *end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, seconds);
    if (text.empty() || error != std::errc() || stop != end || !std::isfinite(seconds))
        return std::nullopt;
    return date::fromSecondsSince1970(seconds);
}

// The listed sessions by name, names in the order they first appear.
std::vector<std::pair<std::string, std::vector<const RemoteHostedSession *>>>
grouped(const std::vector<RemoteHostedSession> &sessions) {
    std::vector<std::pair<std::string, std::vector<const RemoteHostedSession *>>> groups;
    for (const auto &session : sessions) {
        auto found = std::find_if(groups.begin(), groups.end(), [&](const auto &group) {
            return group.first == session.session;
        });
        if (found == groups.end()) {
            groups.push_back({session.session, {}});
            found = std::prev(groups.end());
        }
        found->second.push_back(&session);
    }
    return groups;
}

} // namespace

HostedSurvey RemoteExecutionHost::adopt(const RemoteHostLink &link,
                                        const RemoteHostedListing &listing,
                                        const std::map<std::string, PendingClear> &clearing,
                                        const std::unordered_set<ExecutionID> &unlisted) {
    const MachineID &machine = link.machine;
    Adopted adopted;
    for (const auto &[session, pending] : clearing)
        adopted.clears.push_back({session, true, pending.execution, pending.pid});
    const auto groups = grouped(listing.sessions);
    for (const auto &id : heldOn(machine, adopted.owned))
        reviewHeld(id, link, listing, groups, unlisted.contains(id));

    // The sessions listed there that no one holds; one whose launch is under way is held by
    // its launch. A launch holds its session before it leaves the marks, so the mark is looked
    // at first.
    if (link.tmux) {
        for (const auto &[name, records] : groups) {
            const auto id = TmuxServer::execution(name);
            if (!id)
                continue;
            if (isLaunching(machine, *id) || table_.contains(*id))
                continue;
            if (std::any_of(clearing.begin(), clearing.end(),
                            [&](const auto &pending) { return pending.second.execution == *id; }))
                continue;
            adoptListed(*id, name, *records.front(), link, adopted);
        }
    }

    clearRemote(adopted.clears, machine);
    if (listsCompletely(listing, link) && !listing.hasNoTmux) {
        // A launch under way keeps the folder it writes, whether the listing shows its session
        // yet or not.
        auto owned = adopted.owned;
        {
            std::lock_guard guard(lock_);
            if (const auto record = machines_.find(machine); record != machines_.end())
                owned.insert(owned.end(), record->second->launching.begin(),
                             record->second->launching.end());
        }
        sweepLaunchFolders(link, owned);
    }
    Log::process().info(
        "{}: adopted {} and {} shells, cleared {} that ended while away{}",
        Log::pub(machine.description()), Log::pub(adopted.agents), Log::pub(adopted.shells),
        Log::pub(adopted.endedWhileAway.size()),
        Log::pub(listing.isComplete ? "" : ", from a listing that was not complete"));
    HostedSurvey survey;
    survey.endedWhileAway = std::move(adopted.endedWhileAway);
    survey.shortfall = shortfall(listing, link);
    return survey;
}

std::vector<ExecutionID> RemoteExecutionHost::heldOn(const MachineID &machine,
                                                     std::vector<ExecutionID> &owned) {
    std::vector<ExecutionID> held;
    table_.forEach([&](const Entry &entry) {
        const auto &host = entry.execution.host();
        const bool onMachine = (host.kind() == ExecutionHost::Kind::remoteTmux ||
                                host.kind() == ExecutionHost::Kind::remoteForeignTmux ||
                                host.kind() == ExecutionHost::Kind::remoteDirect) &&
                               host.machine() == machine;
        if (!onMachine)
            return;
        if (!entry.execution.exit())
            owned.push_back(entry.execution.id());
        if (entry.hosted && entry.hosted->kind.kase() == Hosted::Kind::Case::remote &&
            !entry.execution.exit())
            held.push_back(entry.execution.id());
    });
    return held;
}

void RemoteExecutionHost::reviewHeld(const ExecutionID &id, const RemoteHostLink &link,
                                     const RemoteHostedListing &listing, const ListedGroups &groups,
                                     bool listedBeforeLaunch) {
    const MachineID &machine = link.machine;
    auto recordsOf = [&](const std::string &name) -> std::vector<const RemoteHostedSession *> {
        for (const auto &[session, records] : groups)
            if (session == name)
                return records;
        return {};
    };
    bool needsViewer = true;
    std::optional<ProcessRef> pid;
    std::string session;
    bool hasTerminal = false;
    table_.update(id, [&](Entry &entry) {
        if (!entry.hosted)
            return;
        entry.hosted->failedAttaches = 0;
        hasTerminal = entry.terminal != nullptr;
        needsViewer = !hasTerminal && !entry.hosted->droppedForStall;
        pid = entry.execution.pid();
        session = entry.hosted->session;
    });
    const auto records = recordsOf(session);
    const auto record = std::find_if(records.begin(), records.end(), [&](const auto *listed) {
        return !pid || listed->pid == pid->number();
    });
    if (record == records.end()) {
        if (listing.isComplete && !listedBeforeLaunch)
            heldEnded(id, ExitStatus::unknown(), machine, true);
        else if (needsViewer)
            (void)context_.attach(id);
        return;
    }
    if (!(*record)->isDead) {
        if (needsViewer)
            (void)context_.attach(id);
        return;
    }
    const auto status =
        RemoteExit::status((*record)->deadStatus, (*record)->deadSignal, link.system);
    if (hasTerminal) {
        heldEnded(id, status, machine, false);
    } else if (needsViewer) {
        // A viewer that starts shows the dead pane's last screen.
        const bool viewing = context_.attach(id);
        heldEnded(id, status, machine, !viewing);
    } else {
        heldEnded(id, status, machine, true);
    }
}

void RemoteExecutionHost::adoptListed(const ExecutionID &id, const std::string &name,
                                      const RemoteHostedSession &listed, const RemoteHostLink &link,
                                      Adopted &adopted) {
    const MachineID &machine = link.machine;
    const auto &metadata = listed.metadata;
    const auto providerText = hostedVariable(metadata, hostedVariables::provider);
    const auto provider = providerText && (*providerText == "claude" || *providerText == "codex")
                              ? corvane::fromRawValue<ProviderID>(*providerText)
                              : std::nullopt;
    if (!provider) {
        adopted.owned.push_back(id);
        Log::process().error("{} on {} carries no provider; not adopting it", Log::pub(name),
                             Log::pub(machine.description()));
        return;
    }
    const ExecutionRole role = hostedRole(metadata);
    if (role == ExecutionRole::console) {
        adopted.owned.push_back(id);
        Log::process().error("{} on {} says it is a console; not adopting it", Log::pub(name),
                             Log::pub(machine.description()));
        return;
    }
    std::optional<SessionKey> key;
    if (const auto stored = hostedSessionKey(metadata))
        key = stored->qualified(machine);
    std::optional<Date> launchedAt;
    if (const auto text = hostedVariable(metadata, hostedVariables::launchedAt))
        launchedAt = secondsSince1970(*text);
    if (!launchedAt)
        launchedAt = listed.createdAt;
    const auto folder = hostedVariable(metadata, hostedVariables::workingDirectory);
    const auto rejoined = HostedLaunch::rejoinedEntry(metadata);
    const Execution execution(id, *provider, std::filesystem::path(folder.value_or(link.home)),
                              launchedAt.value_or(context_.clock()->now()),
                              ExecutionOrigin::corvane, ProcessRef::remote(machine, listed.pid),
                              std::nullopt,
                              ExecutionHost::remoteTmux(machine, link.tmux->socket, name), role,
                              hostedVariable(metadata, hostedVariables::remoteControlName),
                              rejoined.entry, rejoined.isKnown);
    if (listed.isDead) {
        adopted.clears.push_back({name, true, id, listed.pid});
        if (role == ExecutionRole::agent)
            adopted.endedWhileAway.push_back(execution.ended(
                RemoteExit::status(listed.deadStatus, listed.deadSignal, link.system)));
        return;
    }
    adopted.owned.push_back(id);
    {
        std::lock_guard guard(lock_);
        if (const auto record = machines_.find(machine); record != machines_.end())
            record->second->unannounced.push_back(id);
    }
    context_.holdBack(id);
    context_.hold(execution, Hosted::Kind::remote(machine), name, std::nullopt,
                  remoteHistory(machine, name), key);
    context_.postStarted(execution);
    if (role == ExecutionRole::agent)
        adopted.agents += 1;
    else
        adopted.shells += 1;
}

bool RemoteExecutionHost::isLaunching(const MachineID &machine, const ExecutionID &id) const {
    std::lock_guard guard(lock_);
    const auto record = machines_.find(machine);
    return record != machines_.end() && record->second->launching.contains(id);
}

void RemoteExecutionHost::sweepLaunchFolders(const RemoteHostLink &link,
                                             const std::vector<ExecutionID> &owned) {
    try {
        (void)link.runner->run(RemoteHostingScripts::sweep(link.runtimeFolder, owned), sweepTimeout,
                               sweepOutputLimit);
    } catch (const std::exception &) {
        Log::process().notice("{}'s launch folders were not swept: it did not answer",
                              Log::pub(link.machine.description()));
    }
}

HostedSurvey RemoteExecutionHost::announcement(const MachineID &machine,
                                               const HostedSurvey &survey) {
    HostedSurvey announced;
    announced.endedWhileAway = survey.endedWhileAway;
    announced.shortfall = survey.shortfall;
    std::lock_guard guard(lock_);
    const auto record = machines_.find(machine);
    if (record == machines_.end())
        return announced;
    const auto unannounced = std::exchange(record->second->unannounced, {});
    // One look at the table for all of them, in the order they were adopted.
    std::unordered_map<ExecutionID, HostedSurvey::Adoption> found;
    table_.forEach([&](const Entry &entry) {
        const ExecutionID &id = entry.execution.id();
        if (std::find(unannounced.begin(), unannounced.end(), id) != unannounced.end())
            found.insert_or_assign(id, HostedSurvey::Adoption{entry.execution, entry.session});
    });
    for (const auto &id : unannounced) {
        const auto adoption = found.find(id);
        if (adoption == found.end())
            continue;
        if (adoption->second.execution.role() == ExecutionRole::agent)
            announced.adopted.push_back(adoption->second);
        else if (adoption->second.execution.role() == ExecutionRole::shell)
            announced.shells.push_back(adoption->second);
    }
    return announced;
}

} // namespace corvane::core
