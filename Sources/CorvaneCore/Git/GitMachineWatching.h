#pragma once

#include "CorvaneCore/Git/GitCommands.h"
#include "model/FileChange.h"
#include "model/ProjectFileEvent.h"
#include "model/Stream.h"

#include <string>
#include <vector>

namespace corvane::core {

// Where the file events of git directories on another computer come from: that computer's own
// watch. Callable from any thread.
class GitMachineWatching {
public:
    virtual ~GitMachineWatching() = default;

    // Changes under the folders and of the files (paths on that computer).
    virtual Stream<ProjectFileEvent> gitEvents(const std::vector<std::string> &folders,
                                               const std::vector<std::string> &files) = 0;
    // Whether the computer's watch polls at its fast tick now.
    virtual bool isAtFastTick() const = 0;
};

// What a worktree on another computer has watched there, and how its events reach the git
// service. Only a few files and the reference folders inside the git directories are watched:
// the working tree is looked at by the service's pulse instead.
namespace GitMachineWatch {

struct Lists {
    std::vector<std::string> folders;
    std::vector<std::string> files;
    bool operator==(const Lists &) const = default;
};

Lists lists(const GitWorktreeLocation &location, GitRefFormat format);

// A watch event in the form the git service takes. A watched root that went away is reported
// as a rescan: the folder may come back, and the service looks again either way.
FileWatchEvent fileEvent(const ProjectFileEvent &event);

} // namespace GitMachineWatch
} // namespace corvane::core
