/*
 * Chooses which paths to watch in a remote worktree's git directories and translates the events
 * that come back. The paths are put together from the location alone, so a listed file such as
 * packed-refs need not exist.
 */
#include "CorvaneCore/Git/GitMachineWatching.h"

#include "CorvaneCore/CoreConfiguration.h"

namespace corvane::core::GitMachineWatch {

Lists lists(const GitWorktreeLocation &location, GitRefFormat format) {
    const std::string gitDirectory = pathKey(location.gitDirectory);
    const std::string common = pathKey(location.commonGitDirectory);
    std::vector<std::string> directories{gitDirectory};
    // A main worktree has one directory in both roles and gets four files; a linked one gets the
    // same four names in each directory, eight in all.
    if (common != gitDirectory)
        directories.push_back(common);

    Lists lists;
    for (const std::string &directory : directories)
        for (const char *name : {"HEAD", "packed-refs", "index", "ORIG_HEAD"})
            lists.files.push_back(directory + "/" + name);
    if (format == GitRefFormat::reftable) {
        for (const std::string &directory : directories)
            lists.folders.push_back(directory + "/reftable");
    } else {
        // Linked worktrees share their branches, so the common directory is enough here.
        lists.folders.push_back(common + "/refs/heads");
    }
    return lists;
}

FileWatchEvent fileEvent(const ProjectFileEvent &event) {
    if (const auto *failed = std::get_if<ProjectFileEvent::StartFailed>(&event.value))
        return FileWatchEvent::startFailed(failed->reason);
    std::vector<FileChange> changes;
    // A failed start has already returned, so std::get expects the changes and would throw on
    // another kind.
    for (const ProjectFileChange &change :
         std::get<ProjectFileEvent::Changes>(event.value).changes) {
        FileChangeFlags flags = change.flags;
        if (flags.contains(FileChangeFlags::rootChanged)) {
            flags.remove(FileChangeFlags::rootChanged);
            flags.insert(FileChangeFlags::mustRescan);
        }
        changes.push_back(FileChange{change.path, change.observedAt, flags});
    }
    return FileWatchEvent::changes(std::move(changes));
}

} // namespace corvane::core::GitMachineWatch
