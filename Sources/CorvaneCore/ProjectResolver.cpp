/*
 * Finds the project that a folder belongs to by asking git for the worktree around it, and
 * remembers the answer per folder. The first caller for a folder enters a shared resolution in the
 * map, runs git without the map's lock and delivers; the others wait on that same resolution.
 * Durable answers stay in the map until they are invalidated, while provisional ones are taken out
 * once delivered.
 */
#include "CorvaneCore/ProjectResolver.h"

#include "CorvaneCore/CoreConfiguration.h"

#include "model/Log.h"

#include <chrono>
#include <condition_variable>

namespace corvane::core {

using namespace std::chrono_literals;

namespace {

constexpr std::chrono::nanoseconds gitTimeout = 5s;
constexpr std::int64_t gitOutputLimit = 16 * 1024 * 1024;

} // namespace

// One folder's resolution, shared by everyone who asked while it ran.
struct ProjectResolver::Resolution {
    std::mutex lock;
    std::condition_variable done;
    // Empty until the resolving caller delivers, and not changed afterwards.
    std::optional<Resolved> answer;

    Resolved wait() {
        std::unique_lock guard(lock);
        // The condition holds at once when the answer is already there, so the resolving caller
        // and later callers who find a remembered folder do not block.
        done.wait(guard, [&] { return answer.has_value(); });
        return *answer;
    }

    void deliver(Resolved resolved) {
        {
            std::lock_guard guard(lock);
            answer = std::move(resolved);
        }
        // Any number of callers may be waiting for this folder, so waking one is not enough.
        done.notify_all();
    }
};

ProjectResolver::ProjectResolver(std::shared_ptr<CommandRunning> git,
                                 std::shared_ptr<FileSystemReading> fileSystem,
                                 GitCommands commands)
    : git_(std::move(git)), fileSystem_(std::move(fileSystem)), commands_(std::move(commands)) {}

ProjectResolver::~ProjectResolver() = default;

ProjectRef ProjectResolver::project(const std::filesystem::path &folder) {
    const std::string key = pathKey(folder);
    std::shared_ptr<Resolution> resolution;
    bool resolvesHere = false;
    {
        std::lock_guard guard(lock_);
        auto found = resolved_.find(key);
        if (found != resolved_.end()) {
            resolution = found->second;
        } else {
            // Entered before git runs, so that later requests for the folder wait for this run.
            resolution = std::make_shared<Resolution>();
            resolved_.emplace(key, resolution);
            resolvesHere = true;
        }
    }

    // Runs outside lock_, so a slow git in one folder does not hold up requests for others.
    if (resolvesHere) {
        Resolved resolved;
        try {
            resolved = resolve(folder, *git_, commands_, *fileSystem_);
        } catch (...) {
            // Whoever waits for this folder must still get an answer; a later request tries again.
            resolved = {
                ProjectRef{folder, std::nullopt, std::nullopt, std::nullopt, false, std::nullopt},
                false};
        }
        resolution->deliver(std::move(resolved));
    }
    Resolved answer = resolution->wait();

    if (!answer.isDurable) {
        std::lock_guard guard(lock_);
        // Only this resolution leaves: one started after an invalidation stays.
        auto found = resolved_.find(key);
        // Say this caller waited on R1, the folder was invalidated, and another caller entered R2:
        // the pointers differ and R2 stays. Of several callers sharing R1, the first removes it
        // and the rest find nothing to do.
        if (found != resolved_.end() && found->second == resolution)
            resolved_.erase(found);
    }
    return answer.project;
}

void ProjectResolver::invalidate(const std::filesystem::path &folder) {
    std::lock_guard guard(lock_);
    // Only the map's reference goes. A git run in progress is not stopped, and its callers hold
    // the resolution themselves.
    resolved_.erase(pathKey(folder));
}

ProjectResolver::Resolved ProjectResolver::resolve(const std::filesystem::path &folder,
                                                   CommandRunning &git, const GitCommands &commands,
                                                   FileSystemReading &fileSystem) {
    ProjectRef fallback;
    fallback.path = folder;

    try {
        // Provisional, so that a folder that comes back is noticed at the next request.
        if (!fileSystem.metadata(folder)) {
            Log::git().debug("project folder is gone; its sessions are kept and labelled");
            fallback.isMissing = true;
            return {fallback, false};
        }
    } catch (...) {
        // The file system could not tell; git will.
    }

    // Durable, because the resolver's commands stay the same and asking again would end here too.
    if (!commands.executable)
        return {fallback, true};

    Command command;
    command.executable = *commands.executable;
    // Git takes -C before its subcommand and works as if started in that folder.
    command.arguments = {"-C", pathKey(folder)};
    command.arguments.insert(command.arguments.end(), GitCommands::resolveArguments.begin(),
                             GitCommands::resolveArguments.end());
    command.environment = commands.environment;
    command.inheritsEnvironment = commands.inheritsEnvironment;
    command.timeout = gitTimeout;
    command.outputLimit = gitOutputLimit;

    CommandResult result;
    try {
        result = git.run(command);
    } catch (...) {
        // No answer says nothing about the folder, so this is provisional, unlike the failures
        // below, where git did answer.
        Log::git().info("rev-parse did not answer; treating the folder as its own project for now");
        return {fallback, false};
    }

    if (result.exitCode != 0) {
        GitObservation observation = GitCommands::failure(result);
        switch (observation.kind()) {
        case GitObservation::Kind::refused:
            Log::git().info("git refused a project folder; treating it as its own project");
            break;
        // An ordinary folder outside git is an expected case and is not logged.
        case GitObservation::Kind::notARepository:
            break;
        default:
            Log::git().info("git could not read a project folder; treating it as its own project");
            break;
        }
        return {fallback, true};
    }

    std::optional<GitWorktreeLocation> location = GitCommands::location(result);
    if (!location) {
        Log::git().error("rev-parse answered in a shape this version does not understand");
        return {fallback, true};
    }

    ProjectRef project;
    // The worktree's root, not the folder asked about: for /src/app/lib inside a worktree at
    // /src/app the project is /src/app, so its subfolders share one project.
    project.path = location->root;
    project.repositoryRoot = location->root;
    project.gitDirectory = location->gitDirectory;
    project.commonGitDirectory = location->commonGitDirectory;
    return {project, true};
}

} // namespace corvane::core
