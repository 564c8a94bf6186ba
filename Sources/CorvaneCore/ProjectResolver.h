#pragma once

#include "CorvaneCore/Git/GitCommands.h"

#include "model/CommandRunning.h"
#include "model/FileSystemReading.h"
#include "model/ProjectRef.h"

#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

namespace corvane::core {

// Which project a folder of this computer belongs to: the top level of the git worktree that
// holds it, else the folder itself. Each folder costs one git run for the life of the process,
// unless the answer was provisional (the folder is gone, or git did not answer in time), which
// is asked again at the next request. Safe to use from any thread; concurrent requests for one
// folder share one git run.
class ProjectResolver {
public:
    struct Resolved {
        ProjectRef project;
        // False: provisional, resolved again at the next request.
        bool isDurable = false;
    };

    ProjectResolver(std::shared_ptr<CommandRunning> git,
                    std::shared_ptr<FileSystemReading> fileSystem, GitCommands commands);
    ~ProjectResolver();

    // Never fails: whatever goes wrong makes the folder a project of its own.
    ProjectRef project(const std::filesystem::path &folder);
    // Forgets the folder's answer; callers already waiting for a resolution still get it.
    void invalidate(const std::filesystem::path &folder);

    static Resolved resolve(const std::filesystem::path &folder, CommandRunning &git,
                            const GitCommands &commands, FileSystemReading &fileSystem);

private:
    struct Resolution;

    std::shared_ptr<CommandRunning> git_;
    std::shared_ptr<FileSystemReading> fileSystem_;
    GitCommands commands_;

    std::mutex lock_;
    std::unordered_map<std::string, std::shared_ptr<Resolution>> resolved_;
};

} // namespace corvane::core
