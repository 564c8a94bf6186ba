/*
 * Presents a file tree to Qt as a one-column item model, making the rows of a folder when a view
 * first asks for them. Two maps carry the state: rows_ owns the items of each listed folder, and
 * itemOf_ finds an item by the address of its node or notice. Every index made here carries a
 * plain pointer to its item, so an item must outlive the indexes that views hold. Changes arrive
 * through the tree's callbacks, and update then reuses the items of rows that stay and redirects
 * persistent indexes before dropping the rest. Renames go the other way, out through onRename.
 */
#include "CorvaneUI/Views/Files/FileTreeItemModel.h"
#include "CorvaneUI/Views/Files/FileCellDelegate.h"
#include "CorvaneUI/Views/Files/FileIcons.h"
#include "CorvaneUI/Views/Files/FileTreeDrops.h"

#include "CorvaneUI/Kit/QtText.h"
#include "CorvaneUI/Presentation/MachineWording.h"

#include "CorvaneCore/Files/FilePathText.h"
#include "CorvaneCore/Files/SymbolicLink.h"
#include "model/StringWarnings.h"

#include <QApplication>
#include <QIcon>
#include <QMimeData>
#include <QUrl>

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

namespace corvane::ui {

FileTreeItemModel::FileTreeItemModel(QObject *parent) : QAbstractItemModel(parent) {}

// The tree is shared and may outlive this model, so its callbacks are taken back.
FileTreeItemModel::~FileTreeItemModel() {
    if (tree_) {
        tree_->onChange = nullptr;
        tree_->onProgressChange = nullptr;
    }
}

// Setting the same tree again does nothing, which spares the view a reset and the loss of its
// expansion. The unsaved set is kept across trees.
void FileTreeItemModel::setTree(std::shared_ptr<FileTreeModel> tree) {
    if (tree == tree_)
        return;
    if (tree_) {
        tree_->onChange = nullptr;
        tree_->onProgressChange = nullptr;
    }
    // Old items are freed between the begin and end of the reset, when views must drop the indexes
    // pointing at them. onReload waits until after the end, when the view may ask for rows again.
    beginResetModel();
    tree_ = std::move(tree);
    clear();
    if (tree_) {
        QPointer<FileTreeItemModel> self(this);
        // A listing that ends with new rows ends its folder's slow read too.
        tree_->onChange = [self](FileNode *folder) {
            if (!self)
                return;
            self->update(folder);
            if (self->onReadingChange)
                self->onReadingChange();
        };
        // A listing that turns slow or ends without changing rows redraws its folder's row.
        tree_->onProgressChange = [self](FileNode *folder) {
            if (!self)
                return;
            // The root and folders not shown have no row to redraw, but onReadingChange still runs
            // for them.
            if (const QModelIndex row = self->indexOf(folder); row.isValid())
                Q_EMIT self->dataChanged(row, row, {FileCellDelegate::ReadingRole});
            if (self->onReadingChange)
                self->onReadingChange();
        };
    }
    endResetModel();
    if (onReload)
        onReload();
}

// Emits no dataChanged; a caller that gets true has to see to the repaint.
bool FileTreeItemModel::setUnsaved(std::unordered_set<FileKey> unsaved) {
    if (unsaved == unsaved_)
        return false;
    unsaved_ = std::move(unsaved);
    return true;
}

// itemOf_ holds plain pointers to items that rows_ owns, so the two must be emptied together.
void FileTreeItemModel::clear() {
    itemOf_.clear();
    rows_.clear();
}

namespace {

// A row's identity is the address of its node or notice: a new object with the same name counts as
// a new row.
const void *keyOf(const FileTreeModel::Row &row) {
    return std::visit([](const auto &value) -> const void * { return value.get(); }, row);
}

} // namespace

// Registers the item before returning it. The caller must store it in rows_, or itemOf_ is left
// with a dangling pointer.
std::unique_ptr<FileTreeItemModel::Item>
FileTreeItemModel::made(const FileTreeModel::Row &row, FileNode *folder, int index) const {
    auto item = std::make_unique<Item>(Item{row, folder, index});
    itemOf_[keyOf(row)] = item.get();
    return item;
}

// Removes the item and everything listed below it from the maps. The item itself stays alive, as
// its owner is the caller.
void FileTreeItemModel::forget(const Item &item) {
    itemOf_.erase(keyOf(item.row));
    const auto *node = std::get_if<FileTreeModel::Node>(&item.row);
    if (!node)
        return;
    if (auto found = rows_.find(node->get()); found != rows_.end()) {
        // The children are moved out first, because erasing the entry would destroy them before
        // the loop reaches them.
        Rows below = std::move(found->second);
        rows_.erase(found);
        for (const auto &child : below)
            forget(*child);
    }
}

void FileTreeItemModel::update(FileNode *changed) {
    if (!tree_)
        return;
    const FileTreeModel::Node folder = changed ? shared(changed) : tree_->rootNode();
    // A folder without a row is not shown: its rows are made when it shows.
    if (!folder)
        return;
    const QModelIndex parent = indexOf(folder.get());
    auto found = rows_.find(folder.get());
    if (found == rows_.end()) {
        // Its rows were never asked for; only its arrow may be out of date.
        Q_EMIT layoutAboutToBeChanged();
        Q_EMIT layoutChanged();
        if (onReload)
            onReload();
        return;
    }
    Rows &rows = found->second;
    const std::vector<FileTreeModel::Row> fresh = tree_->rows(folder);
    // Order counts as well: the same rows sorted differently take the layout path below.
    const bool same = std::equal(rows.begin(), rows.end(), fresh.begin(), fresh.end(),
                                 [](const auto &item, const FileTreeModel::Row &row) {
                                     return keyOf(item->row) == keyOf(row);
                                 });
    if (!same) {
        // One layout change for the whole folder, however many rows came and went: the rows
        // that stay keep their items, and with them their expansion and selection.
        Q_EMIT layoutAboutToBeChanged();
        // From here until rows is assigned again its pointers are empty, so nothing in between may
        // read it.
        std::unordered_map<const void *, std::unique_ptr<Item>> old;
        old.reserve(rows.size());
        for (auto &item : rows) {
            const void *key = keyOf(item->row);
            old.emplace(key, std::move(item));
        }
        Rows now;
        now.reserve(fresh.size());
        // With rows a, b, c and a fresh list a, c, d, the items of a and c are kept at 0 and 1, d
        // is made at 2, and b stays behind in old as the one that left.
        for (const FileTreeModel::Row &row : fresh) {
            auto kept = old.find(keyOf(row));
            if (kept == old.end()) {
                now.push_back(made(row, folder.get(), static_cast<int>(now.size())));
                continue;
            }
            kept->second->row = row;
            kept->second->index = static_cast<int>(now.size());
            now.push_back(std::move(kept->second));
            old.erase(kept);
        }
        // Indexes the view keeps: moved with their rows, or gone with a row that left (and
        // everything below it).
        const auto leaves = [&](const Item *item) {
            // Climbs from the item to its ancestor directly in the changed folder and checks
            // whether that one left. If folder b left, b/x goes up to b, finds it in old and is
            // dropped too. An item elsewhere climbs to the root, which has no item, and stays.
            for (const Item *at = item; at;) {
                if (at->folder == folder.get())
                    return old.contains(keyOf(at->row));
                auto up = itemOf_.find(at->folder);
                at = up == itemOf_.end() ? nullptr : up->second;
            }
            return false;
        };
        // The two lists must match position by position; an invalid entry in the second tells Qt
        // that the index is gone. Reading the held pointers is sound because old still owns the
        // leaving items.
        QModelIndexList from = persistentIndexList();
        QModelIndexList to;
        to.reserve(from.size());
        for (const QModelIndex &held : from) {
            auto *item = static_cast<Item *>(held.internalPointer());
            if (leaves(item))
                to.push_back(QModelIndex());
            else
                to.push_back(createIndex(item->index, held.column(), item));
        }
        changePersistentIndexList(from, to);
        rows = std::move(now);
        // Forgetting comes after the climb above, which needs the leaving folders in itemOf_, and
        // before layoutChanged, when views start asking again. The items are freed only when old
        // goes out of scope.
        for (const auto &[key, item] : old)
            forget(*item);
        Q_EMIT layoutChanged();
    } else if (!rows.empty()) {
        // The same rows may show new details (hidden, a link).
        Q_EMIT dataChanged(index(0, 0, parent),
                           index(static_cast<int>(rows.size()) - 1, 0, parent));
    }
    // Runs even when the rows stayed the same.
    if (onReload)
        onReload();
}

// Finds the shared pointer for a plain node. The root is handled apart because it has no item;
// null means the node has no row.
FileTreeModel::Node FileTreeItemModel::shared(FileNode *node) const {
    if (!tree_ || !node)
        return nullptr;
    if (node == tree_->rootNode().get())
        return tree_->rootNode();
    auto found = itemOf_.find(node);
    if (found == itemOf_.end())
        return nullptr;
    return std::get<FileTreeModel::Node>(found->second->row);
}

// Const to callers, yet it fills the mutable maps. The reference stays valid while other folders
// are added, since an unordered_map does not move its elements, and ends when this folder is
// forgotten.
const FileTreeItemModel::Rows &FileTreeItemModel::rowsOf(const FileTreeModel::Node &folder) const {
    auto found = rows_.find(folder.get());
    if (found != rows_.end())
        return found->second;
    // Asking for the rows starts the folder's first listing; its answer updates the outline.
    std::vector<FileTreeModel::Row> listed = tree_->rows(folder);
    // The entry is made even for an empty list: it marks the folder as asked for, which is how
    // update tells it from one whose rows were never wanted.
    Rows &rows = rows_[folder.get()];
    rows.reserve(listed.size());
    for (const FileTreeModel::Row &row : listed)
        rows.push_back(made(row, folder.get(), static_cast<int>(rows.size())));
    return rows;
}

// Null for an invalid index and for a notice row alike, so callers have to allow for both.
FileNode *FileTreeItemModel::node(const QModelIndex &index) const {
    if (!index.isValid())
        return nullptr;
    auto *item = static_cast<Item *>(index.internalPointer());
    const auto *node = std::get_if<FileTreeModel::Node>(&item->row);
    return node ? node->get() : nullptr;
}

// An invalid index is Qt's way to name the root, but it also comes back for a node without a row;
// callers that care must compare with the root themselves.
QModelIndex FileTreeItemModel::indexOf(const FileNode *node) const {
    if (!tree_ || !node || node == tree_->rootNode().get())
        return {};
    auto found = itemOf_.find(node);
    if (found == itemOf_.end())
        return {};
    return createIndex(found->second->index, 0, found->second);
}

QModelIndex FileTreeItemModel::index(int row, int column, const QModelIndex &parent) const {
    if (!tree_ || column != 0 || row < 0)
        return {};
    // A notice as parent has no node, so shared gives null and the index is invalid.
    FileTreeModel::Node folder = parent.isValid() ? shared(node(parent)) : tree_->rootNode();
    if (!folder)
        return {};
    const auto &rows = rowsOf(folder);
    if (row >= static_cast<int>(rows.size()))
        return {};
    return createIndex(row, 0, rows[static_cast<std::size_t>(row)].get());
}

QModelIndex FileTreeItemModel::parent(const QModelIndex &child) const {
    if (!child.isValid() || !tree_)
        return {};
    // For a top-level row the folder is the root, for which indexOf returns the invalid index Qt
    // expects.
    auto *item = static_cast<Item *>(child.internalPointer());
    return indexOf(item->folder);
}

int FileTreeItemModel::rowCount(const QModelIndex &parent) const {
    if (!tree_)
        return 0;
    FileTreeModel::Node folder = parent.isValid() ? shared(node(parent)) : tree_->rootNode();
    // Files stop here, so rowsOf neither asks the tree about them nor leaves an empty entry in
    // rows_.
    if (!folder || !folder->isDirectory())
        return 0;
    return static_cast<int>(rowsOf(folder).size());
}

// Qt's default asks rowCount, which here would start a listing for every folder that comes into
// view. This looks only at what is already known.
bool FileTreeItemModel::hasChildren(const QModelIndex &parent) const {
    if (!parent.isValid())
        return tree_ != nullptr;
    FileNode *folder = node(parent);
    // Unlisted folders show their arrow; listing waits for the expansion.
    return folder && folder->isDirectory() &&
           (!folder->children || !folder->children->empty() || !tree_->notices(*folder).empty());
}

CORVANE_STRING_WARNINGS_OFF
QVariant FileTreeItemModel::data(const QModelIndex &index, int role) const {
    if (!index.isValid())
        return {};
    auto *item = static_cast<Item *>(index.internalPointer());
    // Notices are answered in full here, whatever the role, because the std::get below throws for
    // a row that is not a node.
    if (const auto *notice = std::get_if<FileTreeModel::Notice>(&item->row)) {
        if (role == Qt::DisplayRole)
            return noticeText ? noticeText(**notice) : QString();
        if (role == Qt::ForegroundRole)
            return QApplication::palette().color(QPalette::PlaceholderText);
        if (role == FileCellDelegate::NoticeInPlaceRole)
            return (*notice)->isInPlace();
        return {};
    }
    const FileNode &node = *std::get<FileTreeModel::Node>(item->row);
    switch (role) {
    case Qt::DisplayRole:
    // The editor opens with the same text as the row shows.
    case Qt::EditRole:
        return QString::fromStdString(node.name());
    case Qt::DecorationRole:
        return FileIcons::forNode(node);
    case Qt::ToolTipRole: {
        std::vector<std::string> parts;
        if (!node.machine && node.linkTarget)
            parts.push_back(core::SymbolicLink::help(node.name(), *node.linkTarget));
        if (tree_)
            if (auto slow = tree_->slowRefresh(node))
                parts.push_back(
                    MachineWording::refreshedEvery(slow->first, static_cast<int>(slow->second)));
        // An empty value means no tooltip at all; otherwise the parts follow one another on
        // separate lines, the link first.
        if (parts.empty())
            return {};
        std::string text = parts.front();
        for (std::size_t i = 1; i < parts.size(); ++i)
            text += "\n" + parts[i];
        return plainToolTip(QString::fromStdString(text));
    }
    // A link notes.txt to docs/notes.txt with edits reads "notes.txt, a link to docs/notes.txt,
    // unsaved changes".
    case Qt::AccessibleTextRole: {
        std::string text = node.name();
        if (!node.machine && node.linkTarget)
            text += ", a link to " + *node.linkTarget;
        if (isUnsaved(node))
            text += ", unsaved changes";
        return QString::fromStdString(text);
    }
    case FileCellDelegate::UnsavedRole:
        return isUnsaved(node);
    // Queried again when onProgressChange reports this role as changed for the folder's row.
    case FileCellDelegate::ReadingRole:
        return tree_ && node.isDirectory() && tree_->isReadingSlowly(node);
    case Qt::ForegroundRole:
        if (node.entry.isHidden)
            return QApplication::palette().color(QPalette::PlaceholderText);
        return {};
    default:
        return {};
    }
}
CORVANE_STRING_WARNINGS_ON

bool FileTreeItemModel::hasTallRows() const {
    return tree_ && tree_->hasNoticesInPlace();
}

// The set is keyed by the resolved key, not by the shown path. The key is not even asked for while
// nothing is unsaved.
bool FileTreeItemModel::isUnsaved(const FileNode &node) const {
    // Folders are never marked.
    return !node.isDirectory() && !unsaved_.empty() && unsaved_.contains(node.resolvedKey());
}

// The invalid index stands for the empty area and accepts drops meant for the root. Notice rows
// are enabled but can be neither selected, renamed nor dragged.
Qt::ItemFlags FileTreeItemModel::flags(const QModelIndex &index) const {
    if (!index.isValid())
        return Qt::ItemIsDropEnabled;
    FileNode *entry = node(index);
    if (!entry)
        return Qt::ItemIsEnabled;
    Qt::ItemFlags flags =
        Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable | Qt::ItemIsDragEnabled;
    if (entry->isDirectory())
        flags |= Qt::ItemIsDropEnabled;
    return flags;
}

// Only passes the new name on. True means the rename was handed over, not that it succeeded, and
// the row changes when the tree reports it.
bool FileTreeItemModel::setData(const QModelIndex &index, const QVariant &value, int role) {
    FileNode *entry = node(index);
    if (role != Qt::EditRole || !entry || !onRename)
        return false;
    onRename(entry, value.toString());
    return true;
}

QStringList FileTreeItemModel::mimeTypes() const {
    return {"text/uri-list"};
}

// Notice rows are left out; if nothing else was selected the result is an empty object, not null.
QMimeData *FileTreeItemModel::mimeData(const QModelIndexList &indexes) const {
    std::vector<FileNode *> nodes;
    for (const QModelIndex &index : indexes)
        if (FileNode *entry = node(index))
            nodes.push_back(entry);
    return FileTreeDrops::mimeData(nodes);
}

Qt::DropActions FileTreeItemModel::supportedDropActions() const {
    return Qt::MoveAction | Qt::CopyAction;
}

// Qt's standard startDrag hands these to the drag as the actions a destination may choose from.
Qt::DropActions FileTreeItemModel::supportedDragActions() const {
    return Qt::MoveAction | Qt::CopyAction;
}

// ---- The panel ----

} // namespace corvane::ui
