// A file or folder removed from a computer, by this window or another: its tabs close, the
// tabs still waiting for their root forget it, and the trees re-read the folder that held it.
// One moved: its tabs, the tabs still waiting and the trees follow it.
#include "CorvaneUI/Files/Tree/FileTreeModel.h"
#include "CorvaneUI/Files/Workspace/WorkspaceFiles.h"

#include "CorvaneCore/Files/ProjectFileSystem.h"

#include <algorithm>

namespace corvane::ui {

void WorkspaceFiles::entryRemoved(const FileRemoval &removal, const FileLocation &listed,
                                  const std::vector<std::shared_ptr<EditorBuffer>> &buffers,
                                  const core::ProjectFileSystem &fileSystem) {
    // A path counts as removed when it is at or under either of the two paths given, the listed
    // one or the one in the removal, because the two can differ and a tab may be stored under
    // either.
    const auto removed = [&](const std::string &path) {
        return fileSystem.isAtOrUnder(path, listed.path) ||
               fileSystem.isAtOrUnder(path, removal.path);
    };
    editorTabs_->closeRemoved(buffers, listed.machine, removed);

    bool restoredChanged = false;
    for (auto entry = restoredFiles_.begin(); entry != restoredFiles_.end();) {
        RestoredTabs &restored = entry->second;
        if (restored.root.machine != listed.machine) {
            ++entry;
            continue;
        }
        // The sizes are taken before the erasing, since comparing them afterwards is how a dropped
        // path is noticed; an entry that lost nothing causes no save.
        const std::size_t files = restored.files.size(), previews = restored.previews.size();
        std::erase_if(restored.files, removed);
        std::erase_if(restored.previews, removed);
        bool changed = files != restored.files.size() || previews != restored.previews.size();
        // The front file is held apart from the list, so erasing from `files` does not clear it.
        if (restored.front && removed(*restored.front)) {
            restored.front.reset();
            changed = true;
        }
        restoredChanged = restoredChanged || changed;
        // An entry with no files left has nothing to reopen. `erase` returns the next entry, which
        // is why the loop header has no increment of its own.
        if (restored.files.empty())
            entry = restoredFiles_.erase(entry);
        else
            ++entry;
    }
    if (restoredChanged)
        stateChanged();

    // The kept trees of that computer are all told, not just the one the panel shows.
    for (const auto &[key, tree] : trees_)
        if (key.machine == listed.machine)
            tree->entryChanged(listed.path);
}

void WorkspaceFiles::entryMoved(
    const FileMove &move, const FileLocation &from, const FileLocation &to,
    const std::unordered_map<FileKey, std::shared_ptr<EditorBuffer>> &refiled,
    const core::ProjectFileSystem &fileSystem) {
    const auto rebase = [&](const std::string &path) {
        // The listed pair of paths is tried first and the pair in the move second; a path under
        // neither gives none.
        std::optional<std::string> moved = fileSystem.rebased(path, from.path, to.path);
        return moved ? moved : fileSystem.rebased(path, move.from, move.to);
    };
    const bool changed = editorTabs_->followMove(from.machine, rebase, refiled);
    for (auto &[key, restored] : restoredFiles_) {
        if (restored.root.machine != from.machine)
            continue;
        // `value_or` leaves a path outside the moved entry as it was, and the order of the tabs
        // does not change.
        for (std::string &file : restored.files)
            file = rebase(file).value_or(file);
        if (restored.front)
            restored.front = rebase(*restored.front).value_or(*restored.front);
        for (std::string &preview : restored.previews)
            preview = rebase(preview).value_or(preview);
    }
    for (const auto &[key, tree] : trees_)
        if (key.machine == from.machine)
            tree->entryMoved(from.path, to.path);
    if (changed)
        stateChanged();
}

} // namespace corvane::ui
