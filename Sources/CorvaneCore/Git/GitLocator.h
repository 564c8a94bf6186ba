#pragma once

#include "model/FileSystemReading.h"

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>

namespace corvane::core {

// Finds the git program once at start-up. On Linux a git in /usr/bin is the real program (no
// stub that asks for developer tools first), so no candidate needs a check beyond being
// executable; /usr/bin/git is tried last when the login shell's PATH does not name it.
class GitLocator {
public:
    using ExecutableTest = std::function<bool(const std::filesystem::path &)>;

    static constexpr const char *systemGit = "/usr/bin/git";

    // The first executable "git" along the environment's PATH, as PATH names it (a link is not
    // resolved), else /usr/bin/git when it is executable; nothing when neither is. Never throws.
    static std::optional<std::filesystem::path>
    locate(const std::map<std::string, std::string> &environment, FileSystemReading &fileSystem,
           const ExecutableTest &isExecutable = {});
};

} // namespace corvane::core
