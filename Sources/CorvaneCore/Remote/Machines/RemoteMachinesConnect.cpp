/*
 * Turns a working SSH runner into a connected machine in two stages. establish reads the machine,
 * checks that it is the recorded one, probes its tools, prepares tmux hosting and stores the
 * findings in the entry. Its connected outcome carries a callback that later runs commit, which
 * hands the session to the mirror, Git and hosting. lock_ covers short copies and writes but not
 * the remote calls, so a machine can be removed between steps, and liveEntry is asked again after
 * slow ones.
 */
#include "CorvaneCore/Remote/Machines/RemoteMachines.h"

#include "CorvaneCore/Remote/Connection/MachineConnectReading.h"
#include "CorvaneCore/Remote/Machines/RemoteMachinesEntry.h"
#include "model/Log.h"

namespace corvane::core {

namespace {

const std::string removedReason = "the computer was removed";

// The process-id domain of a connected machine: where pids seen there are comparable.
std::optional<std::string> pidDomain(const RemoteConnectReport &report) {
    if (report.system.kind == RemoteConnectReport::System::Kind::darwin)
        return "darwin";
    // Linux numbers pids per namespace, so the hardware alone is not enough: hardware h1 with
    // namespace n7 gives "linux:h1:n7". A missing or empty namespace gives no domain, rather than
    // one that two containers on the same computer would share.
    if (report.system.kind == RemoteConnectReport::System::Kind::linux && report.identity &&
        report.identity->kind == RemoteIdentity::Kind::linux && report.pidNamespace &&
        !report.pidNamespace->empty())
        return "linux:" + report.identity->hardware + ":" + *report.pidNamespace;
    return std::nullopt;
}

// The reason shown for a system the application cannot use.
std::string describe(const MachineCheck &refusal) {
    if (const auto *unsupported = std::get_if<MachineCheck::UnsupportedSystem>(&refusal.value())) {
        // BusyBox is named ahead of the system itself, as the tools are then the reason for the
        // refusal. An empty system name gives "it runs a system that did not say".
        if (unsupported->busybox)
            return "its tools are BusyBox's (" + unsupported->os + ")";
        return "it runs " + (unsupported->os.empty() ? std::string("a system that did not say")
                                                     : unsupported->os);
    }
    return "it is not a computer Corvane can use";
}

// The codex executable the person chose for the machine, if any.
std::optional<std::string> codexExecutable(const Machine &record) {
    if (const auto found = record.executables.find(ProviderID::codex);
        found != record.executables.end())
        return found->second;
    return std::nullopt;
}

// The storage roots of the machine's providers that its mirror follows.
std::vector<MirroredRoot> mirroredRoots(const ProviderRegistry &registry,
                                        const MachineID &machine) {
    std::vector<MirroredRoot> roots;
    for (const auto &registered : registry.all()) {
        if (registered.instance.machine != machine)
            continue;
        const auto storage = registered.provider->storageRoots();
        if (storage.empty())
            continue;
        // Just the first storage root of a provider is mirrored; a provider without roots was
        // skipped above, so front() has an element.
        roots.push_back(MirroredRoot{registered.instance.provider,
                                     MachineReading::trimmedHome(storage.front().string()),
                                     registered.provider->storageLayout()});
    }
    return roots;
}

// The lines a connected machine shows: reached, its system, then what was found there.
std::vector<MachineCheck> connectChecklist(const RemoteConnectReport &report,
                                           std::chrono::nanoseconds elapsed,
                                           const MachineFacts &facts) {
    std::vector<MachineCheck> checklist;
    checklist.push_back(
        MachineCheck(MachineCheck::Reachable{report.user.value_or(""), elapsed, facts.home}));
    checklist.push_back(MachineConnectReading::systemLine(report));
    for (auto &line : MachineConnectReading::checklist(facts, report))
        checklist.push_back(std::move(line));
    return checklist;
}

} // namespace

// A failed read or a removal part-way comes back as unreachable, while a finding that a person has
// to settle, such as an unsupported system, comes back as needsYou.
MachineConnection::Outcome
RemoteMachines::establish(const MachineID &machine,
                          const std::shared_ptr<SSHCommandRunner> &runner) {
    using Outcome = MachineConnection::Outcome;
    const auto first = liveEntry(machine);
    if (!first)
        return Outcome::unreachable(removedReason);
    // Copied under the lock, so the remote calls below work from one consistent record without
    // holding lock_.
    const Machine record = [&] {
        std::lock_guard guard(lock_);
        return first->machine;
    }();
    // The same list goes into the read and later to cleaned(), so what was asked for can be
    // matched with what the machine kept.
    const auto staging = first->files->stagingFilesToClean();
    const std::optional<std::string> codex = codexExecutable(record);

    const auto reading = MachineReading::readMachine(
        *runner, installID(), codex, parts_.configuration.asksCodexAppServer,
        ConnectScript::Reach::connect(record.identity()), staging);
    if (!reading.isRead())
        return Outcome::unreachable(reading.unreachable());
    const RemoteConnectReport &report = reading.read().report;
    if (const auto refusal = MachineConnectReading::systemRefusal(report))
        return Outcome::needsYou({MachineAttention::Kind::unsupported, describe(*refusal)});
    if (!report.identity)
        return Outcome::needsYou({MachineAttention::Kind::unsupported,
                                  record.name + " did not say which computer it is"});
    const std::string identity = report.identity->description();
    // Checked before anything is stored or prepared, so a destination that now leads elsewhere
    // cannot overwrite what is known of the recorded machine.
    if (identity != record.identity())
        return Outcome::needsYou({MachineAttention::Kind::differentMachine,
                                  record.name + " now reaches a different computer or account"});

    // A report without a session maximum sets nullopt, which replaces a limit left from an earlier
    // report. This runs before the tool probes, which use the same runner.
    if (const auto budget = runner->channelBudget())
        budget->setLimit(report.maxSessions
                             ? std::optional<int>(static_cast<int>(*report.maxSessions))
                             : std::nullopt);
    if (report.stagingFilesRemoved)
        first->files->cleaned(staging, report.stagingFilesKept);

    const auto tools = MachineReading::probeTools(*runner, report, record.executables);
    if (!tools.isRead())
        return Outcome::unreachable(tools.unreachable());
    MachineFacts facts = MachineReading::facts(report, tools.read().tools, parts_.clock->now());

    // Takes facts by reference and may mark tmux unusable in it, so it has to run before the
    // connect record and the checklist are built from facts.
    auto prepared = prepareHosting(machine, *runner, report, facts);
    if (!prepared.isRead())
        return Outcome::unreachable(prepared.unreachable());

    const ConnectRecord connectRecord(facts, identity, report.environment);
    // The remote calls above can take long; a machine removed meanwhile must not get a new record
    // on disk.
    if (!liveEntry(machine))
        return Outcome::unreachable(removedReason);
    try {
        // A failed write is logged and the connection goes on, since the steps below use the
        // values in memory.
        parts_.configuration.files->writeConnectRecord(connectRecord, machine);
    } catch (const std::exception &) {
        Log::remote().error("{}'s connect.json could not be written", Log::pub(machine.rawValue()));
    }
    makeInstances(machine, connectRecord, report.environment, pidDomain(report));
    const auto current = liveEntry(machine);
    if (!current)
        return Outcome::unreachable(removedReason);

    if (current->resolver)
        current->resolver->connected(runner, facts.gitPath);

    const std::vector<MirroredRoot> roots = mirroredRoots(*parts_.registry, machine);
    MirrorSession session{runner, report, roots, tools.read().executables, facts.clockSkew};

    const std::vector<MachineCheck> checklist =
        connectChecklist(report, reading.read().elapsed, facts);
    {
        std::lock_guard guard(lock_);
        // Looked up again because the entry may have gone since current was fetched; find, unlike
        // operator[], does not create one.
        if (const auto found = entries_.find(machine); found != entries_.end()) {
            found->second->facts = facts;
            found->second->checklist = checklist;
            found->second->session = session;
        }
    }
    std::vector<std::string> rootPaths;
    for (const auto &root : roots)
        rootPaths.push_back(root.path);
    current->files->connected(runner, report, rootPaths);
    publish();

    const auto plan = hostingPlan(machine, runner, report, prepared.read(), current->mirror);
    // Holds the service weakly, so a waiting callback does not keep it alive and does nothing once
    // it is gone. The mirror, session and plan are captured, so commit works with what this
    // connection found.
    return Outcome::connected([weak = weak_from_this(), machine, mirror = current->mirror, session,
                               plan](const std::function<bool()> &isCurrent) {
        if (const auto service = weak.lock())
            service->commit(machine, isCurrent, mirror, session, plan);
    });
}

int RemoteMachines::beginCommit(const MachineID &machine) {
    std::lock_guard guard(lock_);
    const auto found = entries_.find(machine);
    if (found == entries_.end())
        return 0;
    // Numbers start at 1, as the counter begins at 0. After commits 1 and 2 have begun,
    // isLatestCommit is false for 1 and true for 2.
    return ++found->second->commits;
}

bool RemoteMachines::isLatestCommit(int generation, const MachineID &machine) const {
    std::lock_guard guard(lock_);
    const auto found = entries_.find(machine);
    return found != entries_.end() && found->second->commits == generation;
}

void RemoteMachines::commit(const MachineID &machine, const std::function<bool()> &isCurrent,
                            const std::shared_ptr<MachineMirroring> &mirror,
                            const MirrorSession &session,
                            const std::shared_ptr<const HostingPlan> &plan) {
    if (!liveEntry(machine))
        return;
    // Asked before a generation is taken, so a connection that is already over does not make a
    // newer commit look outdated.
    if (!isCurrent())
        return;
    const int generation = beginCommit(machine);
    mirror->connected(session);
    gitConnected(machine);
    // Asked again because the steps above take time and the connection may have ended during them.
    if (isCurrent())
        commitHosting(machine, plan);
    if (isCurrent()) {
        Log::remote().notice("{} connected", Log::pub(machine.rawValue()));
        return;
    }
    // The connection ended during this commit, so its steps are undone, but not if a newer commit
    // has begun: undoing 1 after 2 started would disconnect the mirror that 2 has just connected.
    if (isLatestCommit(generation, machine)) {
        mirror->disconnected();
        lostHosting(machine);
    }
}

} // namespace corvane::core
