#pragma once

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace corvane::core {

// The key under which the core compares folders, keys maps of folders and stores folder paths:
// the plain path without trailing "/" (the root stays "/").
std::string pathKey(const std::filesystem::path &location);

// Where every file and folder of the core lives. No path of the support folder is spelled
// anywhere else.
struct CoreConfiguration {
    std::filesystem::path supportDirectory;
    std::filesystem::path databaseURL;
    std::filesystem::path hookSocketURL;
    std::filesystem::path launchSupportDirectory;
    std::optional<std::filesystem::path> hookHelperURL;
    // The program and arguments of shells beside a session; absent or empty: the login shell.
    std::optional<std::vector<std::string>> shellCommand;
    std::optional<std::filesystem::path> statusLineHelperURL;
    std::optional<std::filesystem::path> bundledTmuxURL;

    // The layout inside `dataHome` (normally $XDG_DATA_HOME) + "Corvane". Touches no file.
    static CoreConfiguration standard(const std::filesystem::path &dataHome,
                                      std::optional<std::filesystem::path> hookHelperURL = {});
    // $XDG_DATA_HOME when it is an absolute path, else ~/.local/share.
    static std::filesystem::path defaultDataHome();

    std::filesystem::path consoleDirectory() const { return supportDirectory / "console"; }
    std::filesystem::path consoleSocketURL() const { return supportDirectory / "console.sock"; }
    std::filesystem::path tmuxSocketURL() const { return supportDirectory / "tmux.sock"; }
    std::filesystem::path tmuxConfigurationURL() const { return supportDirectory / "tmux.conf"; }
    std::filesystem::path planUsageCheckDirectory() const {
        return supportDirectory / "usage-check";
    }
    // The folders in which the application runs agent sessions of its own.
    std::array<std::filesystem::path, 2> ownFolders() const {
        return {consoleDirectory(), planUsageCheckDirectory()};
    }

    bool operator==(const CoreConfiguration &) const = default;
};

} // namespace corvane::core
