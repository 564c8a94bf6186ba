/*
 * Keeps the outline's selection, the folders marked expanded in the tree and the workspace's
 * record of the selection in step. Requests to show a path come in through select() and
 * revealFolder(). A revealing one waits in a coroutine for the tree's listing, or in
 * awaitedReveal_ while there is no tree, and revealSerial_ lets a later one overtake it. Both end
 * in selectNode(), which opens the folders above and picks the row. The other way,
 * selectionChanged(), expansionChanged() and clicked() pass on what happens in the outline.
 */
#include "CorvaneUI/Views/Files/FilePanelView.h"

#include "CorvaneUI/Files/Buffers/EditorBuffer.h"
#include "CorvaneUI/Files/Workspace/WorkspaceFiles.h"
#include "CorvaneUI/Kit/MainTask.h"

#include "CorvaneCore/Files/FilePathText.h"

#include <QApplication>
#include <QItemSelectionModel>
#include <QTreeView>

#include <algorithm>
#include <utility>

namespace corvane::ui {

namespace fs = std::filesystem;

// The folder a new entry or a selection of the row goes with: a folder itself, a file's parent.
fs::path FilePanelView::folderOf(const FileNode &node) {
    return node.isDirectory() ? fs::path(node.path())
                              : fs::path(core::FilePathText::parent(node.path()));
}

void FilePanelView::select(const std::optional<std::string> &path, bool revealing) {
    // Recorded even if nothing can be shown yet, as a waiting reveal compares it with its own
    // path. A call that does not reveal leaves the serial alone, so a reveal of the same path goes
    // on, while another path stops it.
    selected_ = path;
    if (revealing)
        ++revealSerial_;
    const std::shared_ptr<FileTreeModel> &tree = items_->tree();
    // Only a revealing request is kept for later. It carries the root it was asked in, and no
    // folder, which tells revealAwaited() to select the wanted file instead.
    if (!tree) {
        if (revealing)
            awaitedReveal_ = AwaitedReveal{files_.root().location(), std::nullopt};
        return;
    }
    if (!path) {
        outline_->selectionModel()->clearSelection();
        return;
    }
    // Looks only among nodes already loaded and opens no folder. A file that is not loaded clears
    // the selection, so no other row stays marked in its place.
    if (!revealing) {
        FileTreeModel::Node node = tree->loadedNode(*path);
        if (!node)
            outline_->selectionModel()->clearSelection();
        else
            selectNode(node.get(), false);
        return;
    }
    const std::optional<std::string> relative = tree->relativePath(*path);
    // Everything is passed as a parameter instead of captured: parameters are copied into the
    // coroutine's frame, while captures would die with the lambda object at the first wait.
    detach(
        [](QPointer<FilePanelView> self, std::shared_ptr<FileTreeModel> tree,
           std::optional<std::string> relative, std::string path, int serial) -> QCoro::Task<> {
            // The panel, its tree or the request may change during either wait, so the checks come
            // after both of them.
            co_await tree->refreshFinished();
            FileTreeModel::Node node;
            if (relative)
                node = co_await tree->node(*relative, true);
            // A newer request, another tree or another front file makes this one stale.
            if (!self || self->revealSerial_ != serial || self->items_->tree() != tree ||
                self->selected_ != path)
                co_return;
            if (node)
                self->selectNode(node.get(), true);
            else
                self->outline_->selectionModel()->clearSelection();
        }(this, tree, relative, *path, revealSerial_),
        "revealing in the file panel");
}

void FilePanelView::selectNode(FileNode *node, bool revealing) {
    if (!items_->tree())
        return;
    // Marks every closed folder between the node and the root first, then opens them in one go.
    // For "a/b/c.txt" the walk marks b and then a, and expandShown() goes down from the top, where
    // b can be reached only through a.
    if (revealing) {
        bool opened = false;
        for (auto up = node->parent.lock(); up && up != items_->tree()->rootNode();
             up = up->parent.lock())
            if (!up->isExpanded) {
                up->isExpanded = true;
                opened = true;
            }
        if (opened) {
            expandShown();
            items_->tree()->shownFoldersChanged();
        }
    }
    const QModelIndex index = items_->indexOf(node);
    if (!index.isValid())
        return;
    // With a, b and c selected, a request for b that does not reveal leaves all three selected; a
    // request for d replaces them.
    const QModelIndexList rows = outline_->selectionModel()->selectedRows();
    // A multiple selection that holds the file stays as it is.
    if (!revealing && rows.size() >= 2 && rows.contains(index))
        return;
    selectOnly(index, revealing);
}

void FilePanelView::revealFolder(const std::string &path) {
    // Shares the counter with select(), so the two kinds of reveal overtake each other. selected_
    // is left alone, and is not checked below, because a folder shown this way is not the front
    // file.
    const int serial = ++revealSerial_;
    const std::shared_ptr<FileTreeModel> &tree = items_->tree();
    if (!tree) {
        awaitedReveal_ = AwaitedReveal{files_.root().location(), path};
        return;
    }
    const std::optional<std::string> relative = tree->relativePath(path);
    if (!relative)
        return;
    detach(
        [](QPointer<FilePanelView> self, std::shared_ptr<FileTreeModel> tree, std::string relative,
           int serial) -> QCoro::Task<> {
            co_await tree->refreshFinished();
            FileTreeModel::Node node = co_await tree->node(relative, true);
            if (!self || self->revealSerial_ != serial || self->items_->tree() != tree || !node)
                co_return;
            self->selectNode(node.get(), true);
            // selectNode() opened only the folders above, so the folder itself is opened here to
            // show what it holds.
            if (node->isDirectory() && node != tree->rootNode() && !node->isExpanded) {
                node->isExpanded = true;
                self->expandShown();
                tree->shownFoldersChanged();
            }
        }(this, tree, *relative, serial),
        "revealing in the file panel");
}

void FilePanelView::revealAwaited(const std::optional<std::string> &wanted) {
    // To be called only while a request is waiting and the tree is there, since both are used
    // unchecked. The request is cleared before it is acted on, so it runs once.
    const AwaitedReveal awaited = *std::exchange(awaitedReveal_, std::nullopt);
    // Asked in a root since left: its folder or file is not this tree's to show.
    if (awaited.root != items_->tree()->location())
        return;
    if (awaited.folder)
        revealFolder(*awaited.folder);
    else
        select(wanted, true);
}

void FilePanelView::selectPending() {
    if (!pendingSelection_ || !items_->tree())
        return;
    FileTreeModel::Node node = items_->tree()->loadedNode(*pendingSelection_);
    if (!node)
        return; // waits for the reload that lists it
    // Cleared once the node is loaded, even if it turns out to have no row, so the same request is
    // not tried again at each reload.
    pendingSelection_.reset();
    const QModelIndex index = items_->indexOf(node.get());
    if (!index.isValid())
        return;
    selectOnly(index, true);
}

// Makes the row current as well as selected, which openSelected() and selectionChanged() rely on
// when they ask for the current index.
void FilePanelView::selectOnly(const QModelIndex &index, bool scrolling) {
    outline_->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect |
                                                           QItemSelectionModel::Rows);
    if (scrolling)
        outline_->scrollTo(index);
}

void FilePanelView::expandShown() {
    const std::shared_ptr<FileTreeModel> &tree = items_->tree();
    if (!tree)
        return;
    // A std::function, because the lambda calls itself for the rows below. It only opens folders
    // marked as expanded; it closes none.
    std::function<void(const QModelIndex &)> visit = [&](const QModelIndex &parent) {
        const int count = items_->rowCount(parent);
        for (int row = 0; row < count; ++row) {
            const QModelIndex index = items_->index(row, 0, parent);
            FileNode *node = items_->node(index);
            // An unlisted folder is expanded too: asking for its rows lists it, and the
            // reload that follows comes back here for what lies below.
            if (node && node->isDirectory() && node->isExpanded) {
                outline_->setExpanded(index, true);
                if (node->children)
                    visit(index);
            }
        }
    };
    // The nodes already carry their marks, so the outline's own expansion signals are held back
    // while it catches up with them.
    const QSignalBlocker quiet(outline_);
    visit({});
}

void FilePanelView::expansionChanged(const QModelIndex &index, bool expanded) {
    FileNode *node = items_->node(index);
    // A mark that already agrees means the change came from the tree's side, so the tree is not
    // told again.
    if (!node || node->isExpanded == expanded)
        return;
    node->isExpanded = expanded;
    // The tree lists what now shows and tells the window, which saves the expanded folders.
    if (items_->tree())
        items_->tree()->shownFoldersChanged();
}

std::vector<FileNode *> FilePanelView::selectedNodes() const {
    std::vector<FileNode *> nodes;
    // selectedRows() promises no order, hence the sort by position on screen.
    QModelIndexList rows = outline_->selectionModel()->selectedRows();
    // In row order, as the outline shows them.
    std::sort(rows.begin(), rows.end(), [this](const QModelIndex &a, const QModelIndex &b) {
        return outline_->visualRect(a).top() < outline_->visualRect(b).top();
    });
    for (const QModelIndex &index : rows)
        if (FileNode *node = items_->node(index))
            nodes.push_back(node);
    return nodes;
}

void FilePanelView::selectionChanged() {
    std::vector<fs::path> selected;
    std::optional<fs::path> folder;
    // The current row can be unselected, for example after a Ctrl click that takes it out of the
    // selection, so it counts only while selected. Otherwise the topmost selected row gives the
    // folder. With the folder docs and the file src/main.cpp selected and the file current, the
    // folder is src and the file list holds main.cpp alone. An empty selection passes on no folder
    // and no files.
    const QModelIndex current = outline_->currentIndex();
    if (FileNode *node = items_->node(current);
        node && outline_->selectionModel()->isSelected(current))
        folder = folderOf(*node);
    for (FileNode *node : selectedNodes()) {
        if (!node->isDirectory())
            selected.push_back(node->path());
        if (!folder)
            folder = folderOf(*node);
    }
    files_.setPanelSelectionFolder(folder);
    files_.setPanelSelectedFiles(std::move(selected));
}

void FilePanelView::clicked(const QModelIndex &index, bool doubleClick) {
    FileNode *node = items_->node(index);
    if (!node)
        return;
    if (!doubleClick) {
        // With Ctrl or Shift held the click is there to change the selection, so no file is
        // opened. A plain click on a folder opens nothing either.
        const Qt::KeyboardModifiers mods = QApplication::keyboardModifiers();
        if (mods.testFlag(Qt::ControlModifier) || mods.testFlag(Qt::ShiftModifier))
            return;
        if (!node->isDirectory())
            files_.editorTabs().open(node->location(), std::nullopt, false);
        return;
    }
    // Switched through the outline instead of node->isExpanded: were the mark set first,
    // expansionChanged() would find it equal and not tell the tree.
    if (node->isDirectory())
        outline_->setExpanded(index, !outline_->isExpanded(index));
    else
        files_.editorTabs().open(node->location(), std::nullopt, true);
}

void FilePanelView::openSelected() {
    // As a double click on the current row, when it is selected.
    QModelIndex index = outline_->currentIndex();
    if (!index.isValid() || !outline_->selectionModel()->isSelected(index)) {
        // Without a selected current row the last one that selectedRows() lists is opened; with
        // nothing selected, nothing is.
        const QModelIndexList rows = outline_->selectionModel()->selectedRows();
        if (rows.isEmpty())
            return;
        index = rows.back();
    }
    clicked(index, true);
}

void FilePanelView::renameSelected() {
    const std::vector<FileNode *> nodes = selectedNodes();
    // The count is tested first, so front() is never asked of an empty list. None, several or a
    // protected entry ring instead of opening a field.
    if (nodes.size() != 1 || isProtected(*nodes.front())) {
        files_.ring();
        return;
    }
    beginRename(nodes.front());
}

} // namespace corvane::ui
