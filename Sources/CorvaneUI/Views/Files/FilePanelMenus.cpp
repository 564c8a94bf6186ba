/*
 * Builds the panel's options menu and its context menu, and runs the rename the latter offers.
 * Each call makes a new menu with the panel as parent and hands it to the caller to show.
 * contextMenu() settles which rows are covered, then puts the file items, the creation items and
 * the entry items together. Lambdas that call the workspace directly hold it through a QPointer
 * and do nothing once it is gone. isProtected() decides whether renaming and removing are offered
 * for an entry.
 */
#include "CorvaneUI/Views/Files/FilePanelView.h"

#include "CorvaneUI/Files/FileServices.h"
#include "CorvaneUI/Files/Workspace/WorkspaceFiles.h"
#include "CorvaneUI/Kit/MainTask.h"
#include "CorvaneUI/Kit/Shortcuts.h"
#include "CorvaneUI/Platform/SystemOpener.h"

#include "CorvaneCore/Files/FilePathText.h"

#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QTreeView>

#include <algorithm>

namespace corvane::ui {

namespace fs = std::filesystem;

// The services keep the setting and the tree shows it. The tree is told only if it still differs
// after the setting changed, so one that has already followed is not set again. Without services
// nothing happens.
void FilePanelView::toggleHidden() {
    FileServices *services = files_.services();
    if (!services)
        return;
    const bool hidden = !services->showsHiddenFiles();
    services->setShowsHiddenFiles(hidden);
    if (const auto &tree = files_.tree(); tree && tree->showsHidden() != hidden)
        tree->setShowsHidden(hidden);
}

QMenu *FilePanelView::optionsMenu() {
    auto *menu = new QMenu(this);
    QAction *hidden = menu->addAction("Show Hidden Files", this, [this] { toggleHidden(); });
    hidden->setCheckable(true);
    hidden->setChecked(files_.services() && files_.services()->showsHiddenFiles());
    QPointer<WorkspaceFiles> files(&files_);
    const auto &root = files_.root().location();
    // A root with a url can be revealed in the file manager; one on another machine gets its path
    // to copy instead; with neither, the menu ends after the first item. The first branch relies
    // on a root that has a url also having a location.
    if (files_.root().url()) {
        menu->addSeparator();
        const FileLocation location = *root;
        menu->addAction(SystemOpener::revealTitle, this, [files, location] {
            if (files)
                files->revealInFileManager(location);
        });
    } else if (root && root->machine) {
        menu->addSeparator();
        const std::string path = core::FilePathText::trimmed(root->path);
        menu->addAction("Copy Path", this, [files, path] {
            if (files)
                files->copyToPasteboard(path);
        });
    }
    return menu;
}

// A file row's items: opening it and mentioning the files of the rows.
void FilePanelView::addFileItems(QMenu &menu, FileNode &node, const std::vector<FileNode *> &rows) {
    QPointer<WorkspaceFiles> files(&files_);
    const bool local = !node.machine;
    // Copied out of the node, so that the actions below do not need it to outlive a reload of the
    // tree.
    const FileLocation location = node.location();
    // Makes the same call as a double click on the file does in clicked().
    menu.addAction("Open", this, [files, location] {
        if (files)
            files->editorTabs().open(location, std::nullopt, true);
    });
    if (local)
        menu.addAction("Open with Default App", this, [files, location] {
            if (files)
                files->openWithDefaultApp(location);
        });
    menu.addSeparator();
    // Folders of the selection are not typed into a prompt.
    std::vector<fs::path> mentioned;
    // contextMenu() comes here only for a file that is itself among the rows, so at least one path
    // is gathered.
    for (FileNode *selected : rows)
        if (!selected->isDirectory())
            mentioned.push_back(selected->path());
    QAction *mention = menu.addAction("Mention in Session", this, [files, mentioned] {
        if (files)
            detach(files->mention(mentioned), "mentioning files from the panel");
    });
    mention->setToolTip(QString::fromStdString(
        std::string("Type ") + (mentioned.size() == 1 ? "this file" : "these files") +
        " into the prompt of the session in front"));
    mention->setEnabled(files_.canMention());
    menu.addSeparator();
}

// A row's own items: renaming it, trashing the rows and copying its paths.
void FilePanelView::addEntryItems(QMenu &menu, FileNode &node,
                                  const std::vector<FileNode *> &rows) {
    QPointer<WorkspaceFiles> files(&files_);
    const bool local = !node.machine;
    const FileLocation location = node.location();
    QPointer<FilePanelView> self(this);
    FileNode *renamed = &node;
    QAction *rename = menu.addAction("Rename", this, [self, renamed] {
        if (self)
            self->beginRename(renamed);
    });
    rename->setEnabled(!isProtected(node));
    // One protected entry disables removal for the whole set; it is not quietly left out of it.
    std::vector<FileLocation> entries;
    bool anyProtected = false;
    for (FileNode *acted : rows) {
        entries.push_back(acted->location());
        anyProtected = anyProtected || isProtected(*acted);
    }
    // Local and remote entries take the same call; only the label differs.
    QAction *remove =
        menu.addAction(local ? "Move to Trash" : "Delete\u2026", this, [files, entries] {
            if (files)
                files->operations().askToRemove(entries);
        });
    // Without a key assigned in the file tree's context the sequence is empty, which sets no
    // shortcut.
    remove->setShortcut(
        Shortcuts::sequence("removeFile", Shortcuts::Context::fileTree).value_or(QKeySequence()));
    remove->setEnabled(!entries.empty() && !anyProtected);
    menu.addSeparator();
    if (local)
        menu.addAction(SystemOpener::revealTitle, this, [files, location] {
            if (files)
                files->revealInFileManager(location);
        });
    menu.addAction("Copy Path", this, [files, location] {
        if (files)
            files->copyPathOf(location);
    });
    // The action shares ownership of the tree the menu was opened on, so the path stays relative
    // to that root even if the panel has moved to another one since. A location with no relative
    // path copies nothing.
    const std::shared_ptr<FileTreeModel> tree = items_->tree();
    menu.addAction("Copy Relative Path", this, [files, tree, location] {
        if (!files || !tree)
            return;
        if (auto relative = tree->relativePath(location.path))
            files->copyToPasteboard(*relative);
    });
    menu.addSeparator();
}

// A row outside the selection is acted on alone, while a row within it stands for the whole
// selection: with a and b selected, a menu on c covers c, and a menu on a covers both. A null node
// means no row, which leaves only the creation items, aimed at the tree's root, and the hidden
// files item.
QMenu *FilePanelView::contextMenu(FileNode *node) {
    auto *menu = new QMenu(this);
    QPointer<WorkspaceFiles> files(&files_);
    const std::vector<FileNode *> selection = selectedNodes();
    const bool inSelection =
        node && std::find(selection.begin(), selection.end(), node) != selection.end();
    if (node && !node->isDirectory())
        addFileItems(*menu, *node, inSelection ? selection : std::vector<FileNode *>{node});
    // Stays empty when there is neither a row nor a tree, and is then passed on so.
    std::optional<fs::path> target;
    if (node)
        target = folderOf(*node);
    else if (items_->tree())
        target = items_->tree()->rootNode()->path();
    menu->addAction("New File\u2026", this, [files, target] {
        if (files)
            files->operations().askForNewFile(target);
    });
    menu->addAction("New Folder\u2026", this, [files, target] {
        if (files)
            files->operations().askForNewFolder(target);
    });
    menu->addSeparator();
    if (node)
        addEntryItems(*menu, *node, inSelection ? selection : std::vector<FileNode *>{node});
    const bool hidden = files_.services() && files_.services()->showsHiddenFiles();
    QPointer<FilePanelView> self(this);
    menu->addAction(hidden ? "Hide Hidden Files" : "Show Hidden Files", this, [self] {
        if (self)
            self->toggleHidden();
    });
    return menu;
}

// Does nothing for a node without a row or a protected one. The protection is checked here as well
// as in the menu, since renameSelected() also leads here.
void FilePanelView::beginRename(FileNode *node) {
    const QModelIndex index = items_->indexOf(node);
    if (!index.isValid() || isProtected(*node))
        return;
    selectOnly(index, true);
    // edit() opens the field at once, through the delegate's createEditor(), so indexWidget() can
    // find it right after.
    outline_->edit(index);
    // Typing replaces the name before its extension; a folder's whole name, or a name that is
    // all extension (".gitignore").
    if (auto *field = qobject_cast<QLineEdit *>(outline_->indexWidget(index))) {
        const QString name = field->text();
        qsizetype length = name.size();
        if (!node->isDirectory()) {
            // Only the last extension is spared: in "notes.tar.gz" the last dot is at 9, so
            // "notes.tar" is selected. A dot at 0 or none at all (-1) keeps the full length.
            const qsizetype dot = name.lastIndexOf('.');
            if (dot > 0)
                length = dot;
        }
        field->setSelection(0, static_cast<int>(length));
        field->setAccessibleName("Name of " + name);
    }
}

// Follows the same rule as contextMenu(): a row outside the selection counts alone, one within
// brings the whole selection in the outline's order. The node must not be null, as it is read when
// the selection does not hold it.
std::vector<FileLocation> FilePanelView::actedOn(FileNode *node) const {
    const std::vector<FileNode *> selection = selectedNodes();
    if (std::find(selection.begin(), selection.end(), node) == selection.end())
        return {node->location()};
    std::vector<FileLocation> entries;
    for (FileNode *selected : selection)
        entries.push_back(selected->location());
    return entries;
}

// The question is put to the local file system only, so an entry on another machine counts as
// unprotected, as does every entry while there are no services.
bool FilePanelView::isProtected(const FileNode &node) const {
    if (node.machine || !files_.services())
        return false;
    // The listing's resolved key; no disk access on the main thread.
    return files_.services()->fileSystems().local->isUnderProtectedRoot(node.resolvedKey().path);
}

} // namespace corvane::ui
