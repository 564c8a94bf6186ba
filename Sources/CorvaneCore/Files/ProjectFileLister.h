#pragma once

#include "CorvaneCore/Files/ProjectFileListing.h"
#include "CorvaneCore/Git/GitCommands.h"
#include "model/CommandRunning.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string_view>
#include <vector>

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

    // After "-C" and the folder: the tracked files and the untracked ones git's ignore rules
    // keep, NUL-ended, relative to the folder, each behind a tag that tells a tracked file gone
    // from the work tree.
    static constexpr std::array<std::string_view, 7> gitListArguments{
        "ls-files", "-z", "-t", "--cached", "--deleted", "--others", "--exclude-standard"};

    // `home` is the folder Open File never walks whole (nor anything above it).
    ProjectFileLister(std::shared_ptr<CommandRunning> runner, GitCommands git,
                      std::filesystem::path home);

    Listing files(const std::filesystem::path &folder, bool showingHidden) const;

    static Listing walk(const std::filesystem::path &root, bool showingHidden, std::int64_t limit);
    // Whether any non-empty component begins with ".".
    static bool isHiddenPath(std::string_view path);
    // The paths of `gitListArguments`' pieces that are on disk, each once, in git's order. git
    // tags a tracked file once per stage of the index, each time followed by a "R" piece of the
    // same path when the file is gone from the work tree; a piece without a tag is left out.
    static std::vector<std::string_view> presentPaths(const std::vector<std::string_view> &tagged);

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
