/*
 * Wires the core services together in one constructor, from ports that stand for the system
 * outside. Each service is made after those it takes, so the order of the statements is also the
 * dependency order. The remote machines service needs the most and is assembled by a helper from
 * the ports and the services already built. Callbacks passed between services look up the login
 * environment, the provider registry and the process manager through weak pointers and answer with
 * empty values once these are gone. The finished set is published only at the end, and copies of
 * the value share it.
 */
#include "CorvaneUI/App/CoreServices.h"

#include "CorvaneCore/Execution/ProcessManager.h"
#include "CorvaneCore/Remote/Connection/NetworkChanges.h"
#include "CorvaneCore/Remote/Projects/RemoteProjectResolver.h"
#include "CorvaneCore/System/PrivateFolder.h"

#include "model/ConsoleEnvelope.h"

#include <unistd.h>

namespace corvane::ui {

namespace {

// What the remote machines service is built over, made by the steps before it.
struct CoreServicesParts {
    // The constructor fills these fields by position, so a field added or moved here needs the
    // same change in the braces there.
    std::shared_ptr<core::SQLiteSessionStore> store;
    std::shared_ptr<core::ProviderRegistry> registry;
    std::shared_ptr<core::Indexer> indexer;
    std::shared_ptr<core::MachineProjectResolvers> machineProjects;
    std::shared_ptr<core::ShellEnvironment> shellEnvironment;
    std::shared_ptr<core::ProcessManager> processes;
};

// Keeps the providers' order and does not remove a root that two providers share.
std::vector<std::filesystem::path>
joinedStorageRoots(const std::vector<std::shared_ptr<SessionProvider>> &providers) {
    std::vector<std::filesystem::path> roots;
    for (const auto &provider : providers) {
        auto own = provider->storageRoots();
        roots.insert(roots.end(), own.begin(), own.end());
    }
    return roots;
}

// Where the ssh masters' control sockets live: short, so that socket paths stay within the
// system's limit, and per user.
std::filesystem::path controlDirectory() {
    // User id 1000 gives "/tmp/corvane-1000". Only the path is formed here; the folder is not
    // created.
    return "/tmp/corvane-" + std::to_string(::getuid());
}

// Reads the store and the project resolvers from the built parts, not from the ports, because the
// constructor may have moved the ports' own pointers away by then.
std::shared_ptr<core::RemoteMachines> makeMachines(const CoreServices::Ports &ports,
                                                   const core::CoreConfiguration &configuration,
                                                   const CoreServicesParts &made) {
    core::RemoteMachines::Parts parts;
    parts.configuration.files =
        std::make_shared<core::MachineFiles>(configuration.supportDirectory);
    parts.configuration.controlDirectory = controlDirectory();
    parts.configuration.sshConfig = ports.homeDirectory / ".ssh" / "config";
    parts.store = made.store;
    parts.registry = made.registry;
    // Both index callbacks own the indexer, so it stays alive for as long as they are held.
    parts.indexPass = [indexer = made.indexer] {
        indexer->refresh(core::Indexer::RefreshReason::fileChange(std::filesystem::path("/")));
    };
    parts.indexSettle = [indexer = made.indexer](std::stop_token stop) { indexer->settle(stop); };
    parts.resolvers = made.machineProjects;
    // Each computer's folders are sorted into projects by asking git there.
    parts.makeResolver = [](const MachineID &machine) {
        return std::make_shared<core::RemoteProjectResolver>(machine);
    };
    parts.mirrors = ports.mirrors;
    parts.providers = ports.remoteProviders;
    // Held weakly so that this callback does not prolong the environment's life. The values are
    // asked for at each call, not copied while wiring.
    std::weak_ptr<core::ShellEnvironment> environment = made.shellEnvironment;
    parts.environment = [environment]() -> std::map<std::string, std::string> {
        auto alive = environment.lock();
        return alive ? alive->values() : std::map<std::string, std::string>{};
    };
    parts.local = ports.commandRunner;
    parts.clock = ports.clock;
    // Weak for the same reason; with the process manager gone, no session is reported as running.
    std::weak_ptr<core::ProcessManager> processes = made.processes;
    parts.runningSessions = [processes](const MachineID &machine) {
        auto alive = processes.lock();
        return alive ? alive->remote().runningSessions(machine) : std::vector<SessionKey>{};
    };
    parts.networkChanges = [] { return core::NetworkChanges::stream(); };
    parts.probeDeadline = std::chrono::seconds(5);
    // Points at the manager's remote part but shares ownership of the whole process manager, which
    // therefore lives as long as this pointer is held. A separate owner for the part would delete
    // something the manager owns.
    parts.hosting =
        std::shared_ptr<core::MachineHosting>(made.processes, &made.processes->remote());
    parts.inspector = ports.processInspector;
    return core::RemoteMachines::make(std::move(parts));
}

} // namespace

// Everything is built into a local block first, so an exception on the way releases it and leaves
// no half-wired value behind.
CoreServices::CoreServices(Ports ports) {
    auto s = std::make_shared<Services>();
    s->configuration = ports.configuration;
    s->clock = ports.clock;
    s->commandRunner = ports.commandRunner;
    s->watcher = ports.watcher;
    s->processInspector = ports.processInspector;

    s->registry = std::make_shared<core::ProviderRegistry>(
        ports.providers, core::ProviderRegistry::MachinePorts{
                             ports.fileSystem, ports.watcher, ports.processInspector, {}});
    // Collected once from the local providers; the list does not follow later changes in what a
    // provider answers.
    s->providerStorageRoots = joinedStorageRoots(ports.providers);

    // The two steps that may fail come before anything that could hold a thread or a file.
    core::makeSupportFolder(s->configuration.supportDirectory);
    // Opened early but handed over only when the store is made, so a database failure comes before
    // the process manager and the other services exist.
    std::optional<core::CorvaneDatabase> database;
    if (!ports.store)
        database = core::CorvaneDatabase::open(s->configuration.databaseURL);

    s->projects =
        std::make_shared<core::ProjectResolver>(ports.commandRunner, ports.fileSystem, ports.git);
    s->shellEnvironment =
        std::make_shared<core::ShellEnvironment>(ports.commandRunner, ports.loginShell);
    s->processes = core::ProcessManager::create(ports.clock, s->shellEnvironment, s->configuration,
                                                ports.tmux, std::chrono::seconds(5));
    // Exactly one source is present: a given store leaves the database empty, and without one the
    // database was opened above, so dereferencing it is valid. Later steps must use s->store, as
    // the port may be moved from.
    s->store = ports.store
                   ? std::move(ports.store)
                   : std::make_shared<core::SQLiteSessionStore>(std::move(*database), ports.clock);
    // The runner, watcher and clock are dereferenced here, so none of them may be null. The block
    // declares them ahead of git and so lets go of git first.
    s->git = core::GitService::local(*ports.commandRunner, *ports.watcher, ports.git, *ports.clock,
                                     ports.homeDirectory);
    s->files = std::make_shared<core::ProjectFileLister>(ports.commandRunner, ports.git,
                                                         ports.homeDirectory);
    // The indexer and the remote machines service must get this same object, or projects resolved
    // for a machine by one would be unknown to the other.
    s->machineProjects = ports.machineProjects ? std::move(ports.machineProjects)
                                               : std::make_shared<core::MachineProjectResolvers>();
    s->indexer = std::make_shared<core::Indexer>(s->store, s->registry, s->projects,
                                                 s->machineProjects, ports.clock);
    s->transcripts = std::make_shared<core::TranscriptReader>(s->registry, s->store);

    // The usage check waits for the login environment only when it first runs.
    std::weak_ptr<core::ShellEnvironment> environment = s->shellEnvironment;
    std::weak_ptr<core::ProviderRegistry> registry = s->registry;
    s->planUsage = std::make_shared<core::PlanUsageReader>(
        [registry] {
            // The list is rebuilt from the registry at each call, and is empty once the registry
            // is gone.
            std::vector<std::shared_ptr<SessionProvider>> providers;
            if (auto alive = registry.lock())
                for (const auto &entry : alive->local())
                    providers.push_back(entry.provider);
            return providers;
        },
        ports.commandRunner,
        [environment]() -> core::PlanUsageReader::Environment {
            auto alive = environment.lock();
            return alive ? alive->values() : core::PlanUsageReader::Environment{};
        },
        s->configuration.planUsageCheckDirectory());

    s->launcher = std::make_shared<core::SessionLauncher>(
        s->registry, s->processes, s->indexer, s->store, core::SessionLauncher::LaunchSettings{},
        ports.clock, ports.processInspector, ports.commandRunner, ports.fileSystem);
    // With either factory absent the pointer stays null, so callers of machines() must check it.
    if (ports.mirrors && ports.remoteProviders)
        s->machines = makeMachines(ports, s->configuration,
                                   {s->store, s->registry, s->indexer, s->machineProjects,
                                    s->shellEnvironment, s->processes});
    s->console = std::make_shared<core::ConsoleListener>(s->configuration.consoleSocketURL(),
                                                         ConsoleEnvelope::appBudget,
                                                         ConsoleEnvelope::helperWait);
    // The pointer becomes one to const: the set of services is fixed from here on, though each
    // service can still change its own state.
    shared_ = std::move(s);
}

} // namespace corvane::ui
