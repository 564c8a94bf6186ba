// The workspace saved across launches: building the saved value from the live tabs and the
// pending ones, applying a saved value, and opening a root's restored tabs once it is shown.
#include "CorvaneUI/Files/Workspace/WorkspaceFiles.h"

#include "CorvaneUI/Files/Editor/EditorTab.h"
#include "CorvaneUI/Files/Tree/FileTreeModel.h"

#include "CorvaneCore/Files/FilePathText.h"

#include <algorithm>

namespace corvane::ui {

namespace {

using Texts = WorkspaceSavedState::Texts;
using RemoteRoot = WorkspaceRemoteRootState;

// No machine means this computer, so two empty values are equal and an empty one differs from
// every remote machine.
bool sameComputer(const std::optional<MachineID> &a, const std::optional<MachineID> &b) {
    return a == b;
}

// Finds the root's entry or adds an empty one, so that tabs and expanded folders gathered in
// separate passes land in one value. The root must have a machine, as it is dereferenced here;
// callers check that first. The reference stays valid while other entries are added, because a
// `std::map` does not move its elements.
RemoteRoot &remoteEntry(std::map<FileKey, RemoteRoot> &roots, const FileKey &key,
                        const FileLocation &root) {
    auto found = roots.find(key);
    if (found == roots.end())
        found =
            roots.emplace(key, RemoteRoot{*root.machine, core::FilePathText::trimmed(root.path)})
                .first;
    return found->second;
}

// Turns an empty text list or map into an absent value, so the saved state holds no empty
// collections.
template <class T> std::optional<T> unlessEmpty(T value) {
    return value.empty() ? std::nullopt : std::optional<T>(std::move(value));
}

} // namespace

// Works in passes whose order decides which source wins: live tab groups are written first and
// pending ones only fill the gaps, while pending expanded folders are written first and live trees
// then replace them. Local roots are gathered in maps by path and remote ones in a single map by
// key.
WorkspaceSavedState WorkspaceFiles::savedState() const {
    std::map<std::string, std::string> openFiles;
    std::map<std::string, Texts> openTabs;
    std::map<std::string, Texts> expanded;
    std::map<std::string, Texts> previewTabs;
    std::map<FileKey, RemoteRoot> remote;

    // Live groups win over pending ones.
    for (const auto &[key, group] : editorTabs_->editors()) {
        // A group is saved under its root's path, so one whose root was not recorded has no place
        // to go and is left out.
        const auto rooted = rootsByKey_.find(key);
        if (rooted == rootsByKey_.end())
            continue;
        const FileLocation &root = rooted->second;
        // A saved path does not name its computer, so a tab from another computer than the root's
        // would be taken for a file of the root's computer when restored. Such tabs are left out.
        std::vector<const Editor *> kept;
        for (const Editor &tab : group.files)
            if (sameComputer(tab.machine(), root.machine))
                kept.push_back(&tab);
        if (kept.empty())
            continue;
        // When the front tab is left out for the same reason, the other tabs are still saved, just
        // without a front one.
        const Editor *front = group.front();
        if (front && !sameComputer(front->machine(), root.machine))
            front = nullptr;
        Texts paths;
        Texts previews;
        for (const Editor *tab : kept) {
            const std::string path = root.machine ? tab->location.path : tab->url.string();
            paths.push_back(path);
            if (tab->showsPreview)
                previews.push_back(path);
        }
        if (!root.machine) {
            const std::string k = core::FilePathText::trimmed(root.path);
            if (front)
                openFiles[k] = front->url.string();
            openTabs[k] = paths;
            if (!previews.empty())
                previewTabs[k] = previews;
        } else {
            RemoteRoot &entry = remoteEntry(remote, key, root);
            entry.openTabs = paths;
            entry.previewTabs = unlessEmpty(previews);
            entry.openFile = front ? std::optional(front->location.path) : std::nullopt;
        }
    }
    // Roots never shown in this run keep what they had.
    for (const auto &[key, pending] : restoredFiles_) {
        if (pending.root.machine) {
            // An entry that already has `openTabs` came from a live group, so the pending tabs
            // must not replace it.
            if (auto found = remote.find(key); found != remote.end() && found->second.openTabs)
                continue;
            RemoteRoot &entry = remoteEntry(remote, key, pending.root);
            entry.openTabs = pending.files;
            entry.previewTabs = unlessEmpty(pending.previews);
            entry.openFile = pending.front;
        } else if (!openTabs.contains(pending.root.path)) {
            if (pending.front)
                openFiles[pending.root.path] = *pending.front;
            openTabs[pending.root.path] = pending.files;
            if (!pending.previews.empty())
                previewTabs[pending.root.path] = pending.previews;
        }
    }
    for (const auto &[key, pair] : restoredExpansion_) {
        const auto &[root, folders] = pair;
        if (root.machine)
            remoteEntry(remote, key, root).expandedFolders = folders;
        else
            expanded[root.path] = folders;
    }
    // A live tree knows its folders best, including those a restore is still expanding.
    for (const auto &[key, tree] : trees_) {
        std::vector<std::string> folders = tree->expandedPaths();
        // A tree with nothing expanded writes nothing, so no empty list is stored for its root.
        if (folders.empty())
            continue;
        const FileLocation &root = tree->location();
        if (root.machine)
            remoteEntry(remote, key, root).expandedFolders = std::move(folders);
        else
            expanded[core::FilePathText::trimmed(root.path)] = std::move(folders);
    }

    std::vector<RemoteRoot> roots;
    for (auto &[key, entry] : remote)
        roots.push_back(std::move(entry));
    // Sorting by machine and then root makes the order of the saved list independent of how
    // `FileKey` compares.
    std::sort(roots.begin(), roots.end(), [](const RemoteRoot &a, const RemoteRoot &b) {
        return std::tie(a.machine.rawValue(), a.root) < std::tie(b.machine.rawValue(), b.root);
    });

    WorkspaceSavedState state;
    state.panelVisible = isPanelVisible_;
    state.panelWidth = panelWidth_;
    state.placement = placement_;
    state.editorFraction = editorFraction_;
    state.openFiles = unlessEmpty(std::move(openFiles));
    state.openTabs = unlessEmpty(std::move(openTabs));
    state.expandedFolders = unlessEmpty(std::move(expanded));
    state.previewTabs = unlessEmpty(std::move(previewTabs));
    state.remoteRoots = unlessEmpty(std::move(roots));
    return state;
}

// Applies just the fields that are present and leaves the rest as they are. Width, placement and
// fraction go through `assign` rather than the public setters, which would also call
// `stateChanged`. Tabs and expanded folders are only put aside here, to be taken up when their
// root is shown.
void WorkspaceFiles::restore(const std::optional<WorkspaceSavedState> &state,
                             const std::function<bool(const MachineID &)> &knowsMachine) {
    if (!state)
        return;
    // A saved value outside the range is pulled to its nearest end: a width of 90 comes back as
    // 160.
    if (state->panelWidth)
        assign(panelWidth_,
               std::clamp(*state->panelWidth, panelWidthRange.first, panelWidthRange.second),
               &WorkspaceFiles::panelWidthChanged);
    if (state->placement)
        assign(placement_, *state->placement, &WorkspaceFiles::placementChanged);
    if (state->editorFraction)
        assign(editorFraction_,
               std::clamp(*state->editorFraction, fractionRange.first, fractionRange.second),
               &WorkspaceFiles::editorFractionChanged);

    // Collects each root named by either map once; a root can have an open file and no list of
    // tabs.
    std::vector<std::string> roots;
    if (state->openFiles)
        for (const auto &[root, file] : *state->openFiles)
            roots.push_back(root);
    if (state->openTabs)
        for (const auto &[root, files] : *state->openTabs)
            if (std::find(roots.begin(), roots.end(), root) == roots.end())
                roots.push_back(root);
    for (const std::string &root : roots) {
        std::optional<std::string> front;
        if (state->openFiles)
            if (auto found = state->openFiles->find(root); found != state->openFiles->end())
                front = found->second;
        Texts files;
        // The list of tabs wins when there is one, even an empty one, and the root is then skipped
        // below. The open file stands in only when no list exists: a root saved with just
        // `/p/a.txt` as its open file gets that single tab.
        if (state->openTabs && state->openTabs->contains(root))
            files = state->openTabs->at(root);
        else if (front)
            files = {*front};
        if (files.empty())
            continue;
        Texts previews;
        if (state->previewTabs)
            if (auto found = state->previewTabs->find(root); found != state->previewTabs->end())
                previews = found->second;
        const FileLocation location{std::nullopt, root};
        restoredFiles_[FileKey{std::nullopt, core::FilePathText::trimmed(root)}] =
            RestoredTabs{location, std::move(files), front, std::move(previews)};
    }
    if (state->expandedFolders)
        for (const auto &[root, folders] : *state->expandedFolders)
            restoredExpansion_[FileKey{std::nullopt, core::FilePathText::trimmed(root)}] = {
                FileLocation{std::nullopt, root}, folders};
    if (state->remoteRoots)
        for (const RemoteRoot &entry : *state->remoteRoots) {
            // With no way to ask, or for a machine that is not known, the saved root is dropped
            // and its pending tabs and folders are not kept.
            if (!knowsMachine || !knowsMachine(entry.machine))
                continue;
            const std::string path = core::FilePathText::trimmed(entry.root);
            const FileKey key{entry.machine, path};
            const FileLocation root{entry.machine, path};
            if (entry.openTabs && !entry.openTabs->empty())
                restoredFiles_[key] = RestoredTabs{root, *entry.openTabs, entry.openFile,
                                                   entry.previewTabs.value_or(Texts{})};
            if (entry.expandedFolders && !entry.expandedFolders->empty())
                restoredExpansion_[key] = {root, *entry.expandedFolders};
        }
    // This comes after the expanded folders are stored, because showing the panel starts the
    // making of the tree, which takes its folders from `restoredExpansion_`.
    if (state->panelVisible)
        showPanel(*state->panelVisible);
    openRestoredTabs();
}

void WorkspaceFiles::openRestoredTabs() {
    const std::optional<FileLocation> root = root_->location();
    const std::optional<FileKey> group = root_->key();
    if (!root || !group)
        return;
    // Recorded before the early returns below, since `savedState` skips a group whose root is not
    // found here.
    rootsByKey_[*group] = *root;
    // Tabs already live for this root are not replaced by the pending ones.
    if (editorTabs_->editors().contains(*group))
        return;
    const auto pending = restoredFiles_.find(*group);
    if (pending == restoredFiles_.end())
        return;
    // The entry is moved out and erased before the tabs reopen, so a nested call finds nothing
    // pending and cannot open them twice.
    const RestoredTabs restored = std::move(pending->second);
    restoredFiles_.erase(pending);
    editorTabs_->reopen(restored.files, restored.front, restored.previews);
}

} // namespace corvane::ui
