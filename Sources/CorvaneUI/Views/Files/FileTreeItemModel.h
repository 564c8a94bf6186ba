#pragma once

#include "CorvaneUI/Files/Tree/FileTreeModel.h"

#include <QAbstractItemModel>

#include <functional>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace corvane::ui {

// The outline's rows over a file tree: nodes and notice rows, listed when a folder is first
// asked for its rows. A folder whose rows changed is laid out anew in one layout change that
// keeps the rows that remain, with their expansion and selection; a new tree resets the
// outline.
class FileTreeItemModel : public QAbstractItemModel {
public:
    explicit FileTreeItemModel(QObject *parent = nullptr);
    ~FileTreeItemModel() override;

    void setTree(std::shared_ptr<FileTreeModel> tree);
    const std::shared_ptr<FileTreeModel> &tree() const { return tree_; }
    // Words the notice rows; set by the panel.
    std::function<QString(const FileNotice &)> noticeText;
    // A committed rename: the node and the new name.
    std::function<void(FileNode *, const QString &)> onRename;

    FileNode *node(const QModelIndex &index) const;
    QModelIndex indexOf(const FileNode *node) const;

    QModelIndex index(int row, int column, const QModelIndex &parent) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent) const override;
    int columnCount(const QModelIndex &) const override { return 1; }
    bool hasChildren(const QModelIndex &parent) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role) override;
    QStringList mimeTypes() const override;
    QMimeData *mimeData(const QModelIndexList &indexes) const override;
    Qt::DropActions supportedDropActions() const override;
    Qt::DropActions supportedDragActions() const override;

    // After a change of the rows: the view opens the folders marked expanded.
    std::function<void()> onReload;
    // A folder started or stopped reading slowly; also after any change of rows, which may end one.
    std::function<void()> onReadingChange;

    // Whether a notice stands in place of a folder's listing somewhere: its row is taller, so
    // the outline cannot take every row's height from the first.
    bool hasTallRows() const;

    // The files whose buffers hold unsaved edits; whether the set changed.
    bool setUnsaved(std::unordered_set<FileKey> unsaved);

private:
    // One shown row: a node or a notice, with the folder it belongs to.
    struct Item {
        FileTreeModel::Row row;
        FileNode *folder = nullptr;
        int index = 0;
    };
    using Rows = std::vector<std::unique_ptr<Item>>;
    const Rows &rowsOf(const FileTreeModel::Node &folder) const;
    std::unique_ptr<Item> made(const FileTreeModel::Row &row, FileNode *folder, int index) const;
    FileTreeModel::Node shared(FileNode *node) const;
    void clear();
    // Brings the shown rows of one folder (null: the root) in line with the tree.
    void update(FileNode *folder);
    // Forgets an item that left, with the rows made under it.
    void forget(const Item &item);
    bool isUnsaved(const FileNode &node) const;

    std::shared_ptr<FileTreeModel> tree_;
    std::unordered_set<FileKey> unsaved_;
    mutable std::unordered_map<const FileNode *, Rows> rows_;
    mutable std::unordered_map<const void *, Item *> itemOf_;
};

} // namespace corvane::ui
