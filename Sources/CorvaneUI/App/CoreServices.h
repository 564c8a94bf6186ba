#pragma once

#include "CorvaneCore/Console/ConsoleListener.h"
#include "CorvaneCore/CoreConfiguration.h"
#include "CorvaneCore/Database/CorvaneDatabase.h"
#include "CorvaneCore/Execution/SessionLauncher.h"
#include "CorvaneCore/Files/ProjectFileLister.h"
#include "CorvaneCore/Git/GitCommands.h"
#include "CorvaneCore/Git/GitService.h"
#include "CorvaneCore/Indexer.h"
#include "CorvaneCore/PlanUsageReader.h"
#include "CorvaneCore/ProjectResolver.h"
#include "CorvaneCore/ProviderRegistry.h"
#include "CorvaneCore/Remote/Machines/RemoteMachines.h"
#include "CorvaneCore/Remote/Projects/MachineProjectResolvers.h"
#include "CorvaneCore/Store/SQLiteSessionStore.h"
#include "CorvaneCore/Store/TranscriptReader.h"
#include "CorvaneCore/System/ShellEnvironment.h"
#include "CorvaneCore/System/TmuxServer.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

namespace corvane::core {
class ProcessManager;
}

namespace corvane::ui {

// The wired core: every core service, built once in a fixed order and shared by copies of this
// value. Building runs nothing, starts nothing and opens no socket; the only effects on disk are
// the support folder and the database.
class CoreServices {
public:
    struct Ports {
        core::CoreConfiguration configuration;
        std::vector<std::shared_ptr<SessionProvider>> providers;
        std::shared_ptr<Clock> clock;
        std::shared_ptr<FileSystemReading> fileSystem;
        std::shared_ptr<FileSystemWatching> watcher;
        std::shared_ptr<CommandRunning> commandRunner;
        std::shared_ptr<ProcessInspecting> processInspector;
        std::optional<core::TmuxServer> tmux;
        core::GitCommands git = core::GitCommands::local(std::nullopt, {}, {});
        std::filesystem::path homeDirectory;
        // The shell asked for the login environment; absent: the person's own.
        std::optional<std::filesystem::path> loginShell;
        // The transcript mirror of a machine, and the agents' providers for a machine: the
        // remote machines service is built only when both are given.
        core::RemoteMachines::Mirrors mirrors;
        core::RemoteMachines::Providers remoteProviders;
        // The store when start-up opened its database ahead of the rest; absent: opened here.
        std::shared_ptr<core::SQLiteSessionStore> store{};
        // The machines' project resolvers, which the indexer and the remote machines service
        // share; absent: made here, empty.
        std::shared_ptr<core::MachineProjectResolvers> machineProjects{};
    };

    // Throws the file error when the support folder cannot be made, and the database's error
    // when it cannot be opened or migrated; what was built so far is released.
    explicit CoreServices(Ports ports);

    const core::CoreConfiguration &configuration() const { return shared_->configuration; }
    const core::CorvaneDatabase &database() const { return shared_->store->database(); }
    std::shared_ptr<core::SQLiteSessionStore> store() const { return shared_->store; }
    std::shared_ptr<core::ProjectResolver> projects() const { return shared_->projects; }
    std::shared_ptr<core::GitService> git() const { return shared_->git; }
    std::shared_ptr<core::Indexer> indexer() const { return shared_->indexer; }
    std::shared_ptr<core::ProcessManager> processes() const { return shared_->processes; }
    std::shared_ptr<core::SessionLauncher> launcher() const { return shared_->launcher; }
    // Absent without a mirror factory or a provider factory for machines.
    std::shared_ptr<core::RemoteMachines> machines() const { return shared_->machines; }
    std::shared_ptr<core::ConsoleListener> console() const { return shared_->console; }
    std::shared_ptr<core::ProviderRegistry> registry() const { return shared_->registry; }
    std::shared_ptr<core::TranscriptReader> transcripts() const { return shared_->transcripts; }
    std::shared_ptr<core::PlanUsageReader> planUsage() const { return shared_->planUsage; }
    const std::vector<std::filesystem::path> &providerStorageRoots() const {
        return shared_->providerStorageRoots;
    }
    std::shared_ptr<core::ProjectFileLister> files() const { return shared_->files; }
    std::shared_ptr<FileSystemWatching> watcher() const { return shared_->watcher; }
    std::shared_ptr<ProcessInspecting> processInspector() const {
        return shared_->processInspector;
    }
    std::shared_ptr<CommandRunning> commandRunner() const { return shared_->commandRunner; }
    std::shared_ptr<Clock> clock() const { return shared_->clock; }

private:
    // Declared in build order, so that they are released in the reverse order.
    struct Services {
        core::CoreConfiguration configuration;
        std::shared_ptr<Clock> clock;
        std::shared_ptr<CommandRunning> commandRunner;
        std::shared_ptr<FileSystemWatching> watcher;
        std::shared_ptr<ProcessInspecting> processInspector;
        std::shared_ptr<core::ProviderRegistry> registry;
        std::vector<std::filesystem::path> providerStorageRoots;
        std::shared_ptr<core::ProjectResolver> projects;
        std::shared_ptr<core::ShellEnvironment> shellEnvironment;
        std::shared_ptr<core::ProcessManager> processes;
        std::shared_ptr<core::SQLiteSessionStore> store;
        std::shared_ptr<core::GitService> git;
        std::shared_ptr<core::ProjectFileLister> files;
        std::shared_ptr<core::MachineProjectResolvers> machineProjects;
        std::shared_ptr<core::Indexer> indexer;
        std::shared_ptr<core::TranscriptReader> transcripts;
        std::shared_ptr<core::PlanUsageReader> planUsage;
        std::shared_ptr<core::SessionLauncher> launcher;
        std::shared_ptr<core::RemoteMachines> machines;
        std::shared_ptr<core::ConsoleListener> console;
    };
    std::shared_ptr<const Services> shared_;
};

} // namespace corvane::ui
