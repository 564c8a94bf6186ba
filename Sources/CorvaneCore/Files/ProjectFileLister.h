#pragma once

#include "CorvaneCore/Files/ProjectFileListing.h"
#include "CorvaneCore/Git/GitCommands.h"
#include "model/CommandRunning.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string_view>

namespace corvane::core {

// Lists every file under a project folder of this computer for Open File: through git when the
// folder lies in a work tree, else by a bounded walk. Failures show in the listing's
// completeness and notice, never as errors.
class ProjectFileLister {
public:
    using Listing = ProjectFileListing;

    static constexpr std::int64_t walkLimit = 20000;
    // Folders the walk never enters, at any depth, matched exactly.
    static constexpr std::array<std::string_view, 20> skippedFolders{
        ".git",        "node_modules",  ".build",     "DerivedData", "Pods",  ".swiftpm", ".venv",
        "venv",        "__pycache__",   ".cache",     ".next",       ".nuxt", ".gradle",  ".tox",
        ".mypy_cache", ".pytest_cache", ".terraform", "target",      "dist",  "build"};

    // `home` is the folder Open File never walks whole (nor anything above it).
    ProjectFileLister(std::shared_ptr<CommandRunning> runner, GitCommands git,
                      std::filesystem::path home);

    Listing files(const std::filesystem::path &folder, bool showingHidden) const;

    static Listing walk(const std::filesystem::path &root, bool showingHidden, std::int64_t limit);
    // Whether any non-empty component begins with ".".
    static bool isHiddenPath(std::string_view path);

private:
    struct GitAnswer {
        std::vector<std::string> paths;
        bool isComplete = true;
    };
    std::optional<GitAnswer> gitFiles(const std::filesystem::path &folder) const;

    std::shared_ptr<CommandRunning> runner_;
    GitCommands git_;
    std::filesystem::path home_;
};

} // namespace corvane::core
