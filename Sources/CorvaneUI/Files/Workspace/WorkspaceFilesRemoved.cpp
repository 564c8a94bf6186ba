// A file or folder removed from a computer, by this window or another: its tabs close, the
// tabs still waiting for their root forget it, and the trees re-read the folder that held it.
#include "CorvaneUI/Files/Tree/FileTreeModel.h"
#include "CorvaneUI/Files/Workspace/WorkspaceFiles.h"

#include "CorvaneCore/Files/ProjectFileSystem.h"

#include <algorithm>

namespace corvane::ui {

void WorkspaceFiles::entryRemoved(const FileRemoval &removal, const FileLocation &listed,
                                  const std::vector<std::shared_ptr<EditorBuffer>> &buffers,
                                  const core::ProjectFileSystem &fileSystem) {
    const auto removed = [&](const std::string &path) {
        return fileSystem.isAtOrUnder(path, listed.path) ||
               fileSystem.isAtOrUnder(path, removal.path);
    };
    struct Closing {
        FileKey group;
        Uuid id;
        bool discarding;
    };
    // Chosen over the groups as they are now; each removal below changes them.
    std::vector<Closing> closing;
    for (const auto &[group, tabs] : editors_)
        for (const Editor &tab : tabs.files) {
            const auto *text = std::get_if<std::shared_ptr<EditorBuffer>>(&tab.content);
            if (text && std::find(buffers.begin(), buffers.end(), *text) != buffers.end())
                // The removal asked first when these held unsaved edits.
                closing.push_back({group, tab.id, true});
            else if (tab.location.machine == listed.machine && removed(tab.location.path))
                // Reached through a path that went, but its buffer lies elsewhere: its edits
                // stay in the store, listed with the unsaved files.
                closing.push_back({group, tab.id, false});
        }
    for (const Closing &one : closing)
        removeTab(one.id, one.group, one.discarding);

    bool restoredChanged = false;
    for (auto entry = restoredFiles.begin(); entry != restoredFiles.end();) {
        RestoredTabs &restored = entry->second;
        if (restored.root.machine != listed.machine) {
            ++entry;
            continue;
        }
        const std::size_t files = restored.files.size(), previews = restored.previews.size();
        std::erase_if(restored.files, removed);
        std::erase_if(restored.previews, removed);
        bool changed = files != restored.files.size() || previews != restored.previews.size();
        if (restored.front && removed(*restored.front)) {
            restored.front.reset();
            changed = true;
        }
        restoredChanged = restoredChanged || changed;
        if (restored.files.empty())
            entry = restoredFiles.erase(entry);
        else
            ++entry;
    }
    if (restoredChanged)
        stateChanged();

    for (const auto &[key, tree] : trees)
        if (key.machine == listed.machine)
            tree->entryChanged(listed.path);
}

} // namespace corvane::ui
