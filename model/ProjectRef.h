#pragma once

#include "model/MachineID.h"

#include <filesystem>
#include <optional>

namespace corvane {

// A project folder with its git directories, on this computer (machine absent) or a remote one.
struct ProjectRef {
    std::filesystem::path path;
    std::optional<std::filesystem::path> repositoryRoot;
    std::optional<std::filesystem::path> gitDirectory;
    std::optional<std::filesystem::path> commonGitDirectory;
    bool isMissing = false;
    std::optional<MachineID> machine;

    bool operator==(const ProjectRef&) const = default;
};

} // namespace corvane
