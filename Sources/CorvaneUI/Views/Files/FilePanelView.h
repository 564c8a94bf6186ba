#pragma once

#include "CorvaneUI/Files/Tree/FileTreeModel.h"
#include "CorvaneUI/Machines/MachineBadge.h"

#include <QAbstractItemModel>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <vector>

class QGraphicsOpacityEffect;
class QLabel;
class QMenu;
class QToolButton;
class QTimer;
class QTreeView;
class QStackedLayout;

namespace corvane::ui {

class WorkspaceFiles;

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
    // A folder started or stopped reading slowly.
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

// The left column of the file workspace: a header with the root folder's name, the New File
// button and the options menu; a notice when the root's computer is away or changes are not
// followed; and the tree, or the sentence why there is none. The tree's selection follows the
// front editor's file; its context menu makes, renames, trashes, reveals and copies the paths of
// entries.
class FilePanelView : public QWidget {
public:
    // The badge of a computer, none for this one.
    using Badges = std::function<std::optional<MachineBadge>(const std::optional<MachineID> &)>;

    FilePanelView(WorkspaceFiles &files, Badges badges, QWidget *parent = nullptr);

    QTreeView *outline() const { return outline_; }
    FileTreeItemModel *items() const { return items_; }
    QLabel *title() const { return title_; }
    QLabel *notice() const { return notice_; }
    QLabel *sentence() const { return problem_; }
    QToolButton *newFileButton() const { return newFile_; }
    // The options menu as it would open now.
    QMenu *optionsMenu();
    // The context menu of a row (none: empty space), as the outline shows it.
    QMenu *contextMenu(FileNode *node);
    // Starts the in-place rename of the node's row, the name before its extension selected.
    void beginRename(FileNode *node);
    // The outline's keys: Return opens the current row, F2 renames the one selected row.
    void openSelected();
    void renameSelected();

    // The help text of the title: the root's path, on another computer with its name and how
    // often a very large root is refreshed.
    static std::string rootHelp(const WorkspaceFiles &files,
                                const std::optional<std::string> &machineName);

private:
    void render();
    void followUnsaved();
    void followReading();
    void expandShown();
    void selectionChanged();
    void clicked(const QModelIndex &index, bool doubleClick);
    void expansionChanged(const QModelIndex &index, bool expanded);
    std::vector<FileLocation> actedOn(FileNode *node) const;
    std::vector<FileNode *> selectedNodes() const;
    bool isProtected(const FileNode &node) const;
    // A selection request: the front editor's file, revealed (its folders listed) or only
    // selected when it is loaded.
    void select(const std::optional<std::string> &path, bool revealing);
    void selectNode(FileNode *node, bool revealing);
    // Exactly that row, made the current one.
    void selectOnly(const QModelIndex &index, bool scrolling);
    void revealFolder(const std::string &path);
    // Selects the entry a rename or drop asked for once the tree lists it.
    void selectPending();
    void toggleHidden();

    WorkspaceFiles &files_;
    Badges badges_;
    QLabel *title_;
    QLabel *machineIcon_;
    QToolButton *newFile_;
    QToolButton *options_;
    QLabel *notice_;
    QLabel *problem_;
    QTreeView *outline_;
    QGraphicsOpacityEffect *dimmed_;
    QStackedLayout *stack_;
    FileTreeItemModel *items_;
    // Turns the reading marks while a folder reads slowly.
    QTimer *spinning_;
    int revealSeen_ = 0;
    int folderRevealSeen_ = 0;
    // The last selection request (the front editor's file), not the user's clicks.
    std::optional<std::string> selected_;
    // Counts reveals: a reveal that finds a newer one started does nothing.
    int revealSerial_ = 0;
    std::optional<std::string> pendingSelection_;
    std::optional<bool> hiddenSeen_;
    // The computer's name and state as the notice rows were last worded.
    std::string noticeWording_;
};

} // namespace corvane::ui
