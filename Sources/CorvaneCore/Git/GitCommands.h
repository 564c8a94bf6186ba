#pragma once

#include "model/Command.h"
#include "model/GitStatus.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <exception>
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

    // The root's name for a main worktree; for a linked one the repository's name taken from the
    // common git directory, else the root's name.
    std::string repositoryName() const;

    bool operator==(const GitWorktreeLocation &) const = default;
};

// How a repository stores its references.
enum class GitRefFormat { files, reftable };

// What HEAD says: where it points, and the full commit unless the branch has none yet.
struct GitHeadAnswer {
    GitHead head;
    std::optional<std::string> commit;

    bool operator==(const GitHeadAnswer &) const = default;
};

struct GitMachineLocation {
    GitWorktreeLocation location;
    GitRefFormat format = GitRefFormat::files;

    bool operator==(const GitMachineLocation &) const = default;
};

// How git is run here: the program (absent when none was found), the environment its calls get,
// and whether that environment is laid over the application's own. Also builds every git command
// line and reads git's answers and failures into the shared value types.
struct GitCommands {
    std::optional<std::filesystem::path> executable;
    std::map<std::string, std::string> environment;
    bool inheritsEnvironment = false;

    // Every git call gets these, over any inherited value: no optional locks (a status must not
    // fight the user's own git for index.lock), no lazy fetches, never a prompt, C messages (the
    // failure reading below matches English texts).
    static const std::map<std::string, std::string> &callEnvironment();
    // Variables that would point git at another repository than the folder's own.
    static constexpr std::array<std::string_view, 7> repositorySelecting{
        "GIT_DIR",        "GIT_WORK_TREE",        "GIT_INDEX_FILE",
        "GIT_COMMON_DIR", "GIT_OBJECT_DIRECTORY", "GIT_NAMESPACE",
        "GIT_PREFIX"};

    // After "-C" and the folder: the worktree's top level, its git directory and the common one.
    static constexpr std::array<std::string_view, 5> resolveArguments{
        "rev-parse", "--path-format=absolute", "--show-toplevel", "--absolute-git-dir",
        "--git-common-dir"};
    // The same on another computer, with the reference format last.
    static constexpr std::array<std::string_view, 6> machineResolveArguments{
        "rev-parse",          "--path-format=absolute", "--show-toplevel",
        "--absolute-git-dir", "--git-common-dir",       "--show-ref-format"};
    static constexpr std::array<std::string_view, 4> headArguments{"rev-parse", "HEAD",
                                                                   "--symbolic-full-name", "HEAD"};
    static constexpr std::array<std::string_view, 3> unbornArguments{"symbolic-ref", "-q", "HEAD"};
    static constexpr std::array<std::string_view, 7> statusArguments{
        "-c", "core.preloadIndex=false", "status", "--porcelain=v2", "--branch", "--no-renames",
        "-z"};

    static constexpr std::int64_t outputLimit = 16 * 1024 * 1024;

    // The value for this computer: the application's environment with the login shell's laid
    // over it, without the repository-selecting variables, with `callEnvironment` on top.
    static GitCommands local(std::optional<std::filesystem::path> executable,
                             const std::map<std::string, std::string> &loginEnvironment,
                             const std::map<std::string, std::string> &processEnvironment);
    // The value for another computer: its git path, `callEnvironment` added to the remote one.
    static GitCommands machine(const std::string &executablePath);

    // git with "-C", the folder's path key and the arguments; nothing when git is absent.
    std::optional<Command> command(const std::vector<std::string> &arguments,
                                   const std::filesystem::path &folder,
                                   std::chrono::nanoseconds timeout,
                                   std::int64_t outputLimit = GitCommands::outputLimit) const;
    template <std::size_t N>
    std::optional<Command> command(const std::array<std::string_view, N> &arguments,
                                   const std::filesystem::path &folder,
                                   std::chrono::nanoseconds timeout,
                                   std::int64_t outputLimit = GitCommands::outputLimit) const {
        return command(std::vector<std::string>(arguments.begin(), arguments.end()), folder,
                       timeout, outputLimit);
    }

    // What a git run that exited with a failure status says about the folder.
    static GitObservation failure(const CommandResult &result);
    // What a git run that threw says: it could not start, or it ran past its deadline.
    static GitObservation failure(const std::exception &error, std::chrono::nanoseconds deadline);
    // The answer of a run with `resolveArguments`: exactly three absolute paths, else nothing.
    static std::optional<GitWorktreeLocation> location(const CommandResult &result);
    // The answer of a run with `machineResolveArguments`: three absolute paths and the format.
    static std::optional<GitMachineLocation> machineLocation(const CommandResult &result);
    // The answer of a run with `headArguments`: the commit line and the symbolic name line.
    static std::optional<GitHeadAnswer> head(const CommandResult &result);
    // A failed `headArguments` run on a branch without commits.
    static bool saysUnborn(const CommandResult &result);
    // "refs/heads/a/b" gives "a/b", "refs/tags/v1" gives "tags/v1".
    static std::string branchName(std::string_view reference);
};

} // namespace corvane::core
