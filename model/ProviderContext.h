#pragma once

#include "model/CommandRunning.h"
#include "model/FileSystemReading.h"
#include "model/FileSystemWatching.h"
#include "model/ProcessDomain.h"
#include "model/ProcessInspecting.h"
#include "model/WallClock.h"

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace corvane {

// Everything a provider is given about the place its agent runs: this computer or one remote
// computer. A provider reaches files, programs, processes and the time only through these
// ports, so that one provider serves every place. Copies share the ports.
//
// Folder paths that this type makes carry no trailing slash.
struct ProviderContext {
    // The environment there: this computer's login shell, or the remote login environment.
    std::map<std::string, std::string> environment;
    std::filesystem::path homeDirectory;
    // The agent executable the user chose in place of the one the provider would look for.
    std::optional<std::filesystem::path> executableOverride;
    std::shared_ptr<FileSystemReading> fileSystem;
    std::shared_ptr<FileSystemWatching> watcher;
    std::shared_ptr<CommandRunning> commandRunner;
    std::shared_ptr<ProcessInspecting> processInspector;
    std::shared_ptr<WallClock> clock;
    ProcessDomain processDomain;
    // Folders in which the application itself runs agent sessions; set by whoever built the
    // context, empty until then.
    std::vector<std::filesystem::path> ownFolders;

    ProviderContext(std::map<std::string, std::string> environment,
                    std::filesystem::path homeDirectory,
                    std::optional<std::filesystem::path> executableOverride,
                    std::shared_ptr<FileSystemReading> fileSystem,
                    std::shared_ptr<FileSystemWatching> watcher,
                    std::shared_ptr<CommandRunning> commandRunner,
                    std::shared_ptr<ProcessInspecting> processInspector,
                    std::shared_ptr<WallClock> clock, ProcessDomain processDomain);

    // The folder an agent's storage variable (such as CLAUDE_CONFIG_DIR) names, "~" expanded
    // against this context's home folder; absent when the variable is unset or empty.
    std::optional<std::filesystem::path> storageRootOverride(const std::string &variable) const;

    // The override when there is one, else `fallback` under the home folder.
    std::filesystem::path storageRoot(const std::string &variable,
                                      const std::filesystem::path &fallback) const;

    // The variable to hand to the agent's process so that it uses the same folder: the
    // expanded path, or nothing when there is no override.
    std::map<std::string, std::string> storageRootEnvironment(const std::string &variable) const;
};

} // namespace corvane
