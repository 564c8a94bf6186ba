#pragma once

#include "model/Command.h"
#include "model/GitStatus.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::core {

// The three folders that identify a worktree.
struct GitWorktreeLocation {
    std::filesystem::path root;
    std::filesystem::path gitDirectory;
    std::filesystem::path commonGitDirectory;

    bool operator==(const GitWorktreeLocation &) const = default;
};

// How git is run here: the program (absent when none was found), the environment its calls get,
// and whether that environment is laid over the application's own. Also reads git's answers
// and failures into the shared value types.
struct GitCommands {
    std::optional<std::filesystem::path> executable;
    std::map<std::string, std::string> environment;
    bool inheritsEnvironment = false;

    // After "-C" and the folder: the worktree's top level, its git directory and the common one.
    static constexpr std::array<std::string_view, 5> resolveArguments{
        "rev-parse", "--path-format=absolute", "--show-toplevel", "--absolute-git-dir",
        "--git-common-dir"};

    // The located git run with "-C" and the folder (without trailing "/") ahead of the
    // arguments, in this environment; absent when no git was found.
    std::optional<Command> command(const std::vector<std::string> &arguments,
                                   const std::filesystem::path &folder,
                                   std::chrono::nanoseconds timeout,
                                   std::int64_t outputLimit) const;

    // What a git run that exited with a failure status says about the folder.
    static GitObservation failure(const CommandResult &result);
    // The answer of a run with `resolveArguments`: exactly three absolute paths, else nothing.
    static std::optional<GitWorktreeLocation> location(const CommandResult &result);
};

} // namespace corvane::core
