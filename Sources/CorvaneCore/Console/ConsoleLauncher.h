#pragma once

#include "CorvaneCore/CoreConfiguration.h"
#include "CorvaneCore/ProviderRegistry.h"

#include "model/ConsoleLaunchOptions.h"
#include "model/Execution.h"
#include "model/ProviderAvailability.h"

#include <filesystem>
#include <memory>
#include <string>

namespace corvane::core {

class ProcessManager;

// The console's secret: 32 random bytes from the system's secure generator, written as 64
// lower-case hexadecimal digits. Made anew for every console launch.
namespace ConsoleToken {
inline constexpr std::size_t byteCount = 32;
std::string make();
} // namespace ConsoleToken

// Starts the phone console's own Claude Code session with Remote Control in the application's
// tmux, in the console folder, with a fresh token in its environment and in its launch folder,
// so that the console listener can tell its prompts from anyone else's.
class ConsoleLauncher {
public:
    struct Launch {
        Execution execution;
        std::string token;
    };

    ConsoleLauncher(std::shared_ptr<ProviderRegistry> registry,
                    std::shared_ptr<ProcessManager> processes,
                    const CoreConfiguration &configuration);

    // Throws CorvaneError, or whatever the provider's console specification or the process
    // manager's start throws.
    Launch launch(const ConsoleLaunchOptions &options, const ProviderAvailability &availability);

    // Makes the folder and its parents, private to the user where they are new; throws
    // CorvaneError::launchFailed for `provider`.
    static void makeFolder(const std::filesystem::path &folder, ProviderID provider);

private:
    std::shared_ptr<ProviderRegistry> registry_;
    std::shared_ptr<ProcessManager> processes_;
    std::filesystem::path folder_;
};

} // namespace corvane::core
