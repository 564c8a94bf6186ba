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

void WorkspaceFiles::entryMoved(
    const FileMove &move, const FileLocation &from, const FileLocation &to,
    const std::unordered_map<FileKey, std::shared_ptr<EditorBuffer>> &refiled,
    const core::ProjectFileSystem &fileSystem) {
    const auto rebase = [&](const std::string &path) {
        std::optional<std::string> moved = fileSystem.rebased(path, from.path, to.path);
        return moved ? moved : fileSystem.rebased(path, move.from, move.to);
    };
    bool changed = false;
    struct Moved {
        FileKey group;
        Uuid id;
        FileLocation location;
        FileKey key;
    };
    std::vector<Moved> moved;
    for (const auto &[groupKey, group] : editors_) {
        for (const Editor &tab : group.files) {
            if (tab.location.machine != from.machine)
                continue;
            std::shared_ptr<EditorBuffer> buffer;
            if (const auto *text = std::get_if<std::shared_ptr<EditorBuffer>>(&tab.content))
                for (const auto &[old, one] : refiled)
                    if (one == *text)
                        buffer = one;
            std::optional<std::string> path = rebase(tab.location.path);
            if (!path && buffer)
                path = buffer->location().path;
            if (!path)
                continue;
            const FileLocation location{tab.location.machine, *path};
            moved.push_back(
                {groupKey, tab.id, location, buffer ? buffer->id() : EditorTab::keyFor(location)});
        }
    }
    // Written after the walk: each write tells the observers, who may read the groups.
    for (const Moved &one : moved) {
        changed = true;
        editGroup(one.group, [&](Tabs &tabs) {
            if (Editor *live = tabs.find(one.id)) {
                live->location = one.location;
                live->url = std::filesystem::path(one.location.path);
                live->fileKey = one.key;
                live->linkTarget.reset();
                live->resolved.reset();
            }
        });
        if (const auto found = editors_.find(one.group); found != editors_.end())
            if (const Editor *live = found->second.find(one.id))
                lookUpLink(*live);
    }
    for (auto &[key, restored] : restoredFiles) {
        if (restored.root.machine != from.machine)
            continue;
        for (std::string &file : restored.files)
            file = rebase(file).value_or(file);
        if (restored.front)
            restored.front = rebase(*restored.front).value_or(*restored.front);
        for (std::string &preview : restored.previews)
            preview = rebase(preview).value_or(preview);
    }
    for (const auto &[key, tree] : trees)
        if (key.machine == from.machine)
            tree->entryMoved(from.path, to.path);
    if (changed)
        stateChanged();
}

} // namespace corvane::ui
