#include "CorvaneUI/App/CoreServices.h"

#include "model/ConsoleEnvelope.h"

namespace corvane::ui {

namespace {

std::vector<std::filesystem::path>
joinedStorageRoots(const std::vector<std::shared_ptr<SessionProvider>> &providers) {
    std::vector<std::filesystem::path> roots;
    for (const auto &provider : providers) {
        auto own = provider->storageRoots();
        roots.insert(roots.end(), own.begin(), own.end());
    }
    return roots;
}

} // namespace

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
    s->providerStorageRoots = joinedStorageRoots(ports.providers);

    // The two steps that may fail come before anything that could hold a thread or a file.
    s->configuration.makeSupportDirectory();
    auto database = core::CorvaneDatabase::open(s->configuration.databaseURL);

    s->projects =
        std::make_shared<core::ProjectResolver>(ports.commandRunner, ports.fileSystem, ports.git);
    s->shellEnvironment = std::make_shared<core::ShellEnvironment>(ports.commandRunner);
    s->processes = core::ProcessManager::create(ports.clock, s->shellEnvironment, s->configuration,
                                                ports.tmux, std::chrono::seconds(5));
    s->store = std::make_shared<core::SQLiteSessionStore>(std::move(database), ports.clock);
    s->git = core::GitService::local(*ports.commandRunner, *ports.watcher, ports.git, *ports.clock,
                                     ports.homeDirectory);
    s->files = std::make_shared<core::ProjectFileLister>(ports.commandRunner, ports.git,
                                                         ports.homeDirectory);
    s->machineProjects = std::make_shared<core::MachineProjectResolvers>();
    s->indexer = std::make_shared<core::Indexer>(s->store, s->registry, s->projects,
                                                 s->machineProjects, ports.clock);
    s->transcripts = std::make_shared<core::TranscriptReader>(s->registry, s->store);

    // The usage check waits for the login environment only when it first runs.
    std::weak_ptr<core::ShellEnvironment> environment = s->shellEnvironment;
    std::weak_ptr<core::ProviderRegistry> registry = s->registry;
    s->planUsage = std::make_shared<core::PlanUsageReader>(
        [registry] {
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
    s->console = std::make_shared<core::ConsoleListener>(s->configuration.consoleSocketURL(),
                                                         ConsoleEnvelope::appBudget,
                                                         ConsoleEnvelope::helperWait);
    shared_ = std::move(s);
}

} // namespace corvane::ui
