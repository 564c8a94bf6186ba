#include "CorvaneUI/Files/Editor/EditorTab.h"
#include "CorvaneUI/Files/FileServices.h"
#include "CorvaneUI/Files/Tree/FileTreeModel.h"
#include "CorvaneUI/Files/Workspace/WorkspaceFiles.h"

#include "CorvaneCore/Files/FilePaths.h"
#include "CorvaneCore/Files/ProjectFileSystem.h"

#include <exception>

namespace corvane::ui {

// The file system a tree of the root lists through: this computer's, or the one its computer
// answered with.
static WorkspaceFiles::FileSystem treeFileSystem(const WorkspaceFiles &files) {
    const auto &root = files.root().location();
    if (!root || !files.services())
        return nullptr;
    return root->machine ? files.root().fileSystem() : files.services()->fileSystems().local;
}

void WorkspaceFiles::showTree() {
    const std::optional<FileKey> key = root_->key();
    const FileSystem fileSystem = treeFileSystem(*this);
    if (!isPanelVisible_ || !root_->location() || !fileSystem || !key)
        return;
    if (auto kept = trees_.find(*key); kept != trees_.end()) {
        std::shared_ptr<FileTreeModel> tree = kept->second;
        const bool hidden = services_->showsHiddenFiles();
        if (tree->showsHidden() != hidden)
            tree->setShowsHidden(hidden);
        if (root_->location()->machine)
            tree->answered(fileSystem);
        else
            tree->refreshEverything();
        if (tree_ != tree)
            setTree(tree);
        tree->startWatching();
        return;
    }
    if (makingTreeFor_ == key)
        return;
    makingTreeFor_ = key;
    detach(makeTree(this, *root_->location(), fileSystem), "making the file panel's tree");
}

// The canonical root may wait on the disk, so it is worked out in the background.
QCoro::Task<> WorkspaceFiles::makeTree(QPointer<WorkspaceFiles> self, FileLocation root,
                                       FileSystem fileSystem) {
    if (!self || !self->services_)
        co_return;
    const FileSystems &systems = self->services_->fileSystems();
    std::string canonical;
    try {
        canonical = co_await offMain(
            *systems.background, [&] { return FileTreeModel::canonicalRoot(root, *fileSystem); });
    } catch (const std::exception &) {
        canonical = fileSystem->matchKey(root.path);
    }
    if (!self)
        co_return;
    const std::optional<FileKey> key = self->root_->key();
    if (self->makingTreeFor_ == key)
        self->makingTreeFor_.reset();
    if (self->root_->location() != root || treeFileSystem(*self) != fileSystem || !key ||
        !self->isPanelVisible_)
        co_return;
    auto tree =
        std::make_shared<FileTreeModel>(root, self->services_->showsHiddenFiles(), fileSystem,
                                        canonical, *systems.background, *systems.sleeper);
    tree->read(tree->rootNode(), false);
    // The expanded folders are part of the window's saved state.
    tree->onExpansionChange = [files = self] {
        if (files)
            files->stateChanged();
    };
    tree->onRootUnreadable = [files = self, root] {
        if (files)
            Q_EMIT files->rootUnreadable(root);
    };
    if (auto saved = self->restoredExpansion_.find(*key); saved != self->restoredExpansion_.end()) {
        tree->expand(saved->second.second);
        self->restoredExpansion_.erase(saved);
    }
    self->trees_[*key] = tree;
    self->setTree(tree);
    tree->startWatching();
}

void WorkspaceFiles::rootChanged() {
    // A link followed into the project was looked up in the folder the panel showed then.
    projectLookup_.cancel();
    // What the editor was asked to do belongs to the tabs of the root left.
    setWantsEditorFocus(false);
    finders_->dropLineRequest();
    finders_->setGoToLineVisible(false);
    putTreeAway();
    if (editorTabs_->comparing())
        editorTabs_->setComparing(nullptr);
    showTree();
}

void WorkspaceFiles::windowBecameKey() {
    if (!tree_ || tree_->isRemote())
        return;
    // A tree that follows no file events (the home folder or above, or a watch that could not
    // start) catches up when its window comes to the front.
    if (tree_->watchFailure() ||
        core::FilePaths::isHomeOrAbove(tree_->location().path, tree_->fileSystem()->home()))
        tree_->refreshEverything();
}

void WorkspaceFiles::treesChanged(const std::optional<MachineID> &machine,
                                  const std::string &path) {
    if (services_)
        services_->noteEntryChanged(machine, path);
}

void WorkspaceFiles::treeEntryChanged(const std::optional<MachineID> &machine,
                                      const std::string &path) {
    for (const auto &[key, tree] : trees_)
        if (key.machine == machine)
            tree->entryChanged(path);
}

void WorkspaceFiles::revealInPanel() {
    const Editor *editor = editorTabs_->frontEditor();
    if (!editor || !editorTabs_->isOnRootsFileSystem(*editor))
        return;
    setPanelVisible(true);
    requestReveal();
    setWantsPanelFocus(true);
}

} // namespace corvane::ui
