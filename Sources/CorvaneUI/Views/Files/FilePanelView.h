#pragma once

#include "CorvaneUI/Files/Tree/FileTreeModel.h"
#include "CorvaneUI/Machines/MachineBadge.h"
#include "CorvaneUI/Views/Files/FileTreeItemModel.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class QLabel;
class QMenu;
class QToolButton;
class QTimer;
class QTreeView;
class QStackedLayout;

namespace corvane::ui {

class CutLabel;
class WorkspaceFiles;

// The left column of the file workspace: a header with the root folder's name, the New File
// button and the options menu; a notice when the root's computer is away or changes are not
// followed; and the tree (saying so when the root holds nothing), or the sentence why there is
// none. The tree's selection follows the front editor's file; its context menu makes, renames,
// trashes, reveals and copies the paths of entries. The rows' model, the menus and the selection
// live in files of their own.
class FilePanelView : public QWidget {
public:
    // The badge of a computer, none for this one.
    using Badges = std::function<std::optional<MachineBadge>(const std::optional<MachineID> &)>;

    FilePanelView(WorkspaceFiles &files, Badges badges, QWidget *parent = nullptr);

    // Shown over the outline once the root is listed and holds nothing that is shown.
    static constexpr const char *emptyFolderText = "This folder is empty.";

    QTreeView *outline() const { return outline_; }
    QLabel *title() const { return title_; }
    // The notice under the header: the warning mark ("filePanelNoticeMark") beside its text
    // ("filePanelNoticeText"), cut after two lines.
    QWidget *notice() const { return notice_; }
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

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    // The root's name, the New File button and the options menu.
    QWidget *makeHeader();
    QWidget *makeNotice();
    void makeOutline();
    void followItems();
    void followOutline();
    void render();
    void followRequests();
    void followUnsaved();
    void followReading();
    void expandShown();
    // The words over the outline of a root listed with nothing in it.
    void followEmptiness();
    // The tree and those words, dimmed while the root's computer is away.
    void dimTree(bool dimmed);
    void selectionChanged();
    void clicked(const QModelIndex &index, bool doubleClick);
    void expansionChanged(const QModelIndex &index, bool expanded);
    std::vector<FileLocation> actedOn(FileNode *node) const;
    // The context menu's parts for a row; `rows`: the selection when the row is one of it, else
    // the row alone.
    void addFileItems(QMenu &menu, FileNode &node, const std::vector<FileNode *> &rows);
    void addEntryItems(QMenu &menu, FileNode &node, const std::vector<FileNode *> &rows);
    std::vector<FileNode *> selectedNodes() const;
    bool isProtected(const FileNode &node) const;
    // The folder a new entry or a selection of the row goes with: a folder itself, a file's
    // parent.
    static std::filesystem::path folderOf(const FileNode &node);
    // A selection request: the front editor's file, revealed (its folders listed) or only
    // selected when it is loaded.
    void select(const std::optional<std::string> &path, bool revealing);
    void selectNode(FileNode *node, bool revealing);
    // Exactly that row, made the current one.
    void selectOnly(const QModelIndex &index, bool scrolling);
    void revealFolder(const std::string &path);
    // Carries out the reveal asked for before the outline had a tree, now that it has one.
    void revealAwaited(const std::optional<std::string> &wanted);
    // Selects the entry a rename or drop asked for once the tree lists it.
    void selectPending();
    void toggleHidden();

    WorkspaceFiles &files_;
    Badges badges_;
    QLabel *title_;
    QLabel *machineIcon_;
    QToolButton *newFile_;
    QToolButton *options_;
    QWidget *notice_;
    QLabel *noticeMark_;
    CutLabel *noticeText_;
    QLabel *problem_;
    QTreeView *outline_;
    // Over the outline's empty space, so that drops and the menu of the root still reach it.
    QLabel *empty_;
    QStackedLayout *stack_;
    FileTreeItemModel *items_;
    // Turns the reading marks while a folder reads slowly and the panel is on screen.
    QTimer *spinning_;
    int revealSeen_ = 0;
    int folderRevealSeen_ = 0;
    // The last selection request (the front editor's file), not the user's clicks.
    std::optional<std::string> selected_;
    // Counts reveals: a reveal that finds a newer one started does nothing.
    int revealSerial_ = 0;
    std::optional<std::string> pendingSelection_;
    // The last reveal asked for while the outline had no tree (the panel hidden, the tree still
    // being made, the computer not answering yet): a folder, or none for the front editor's file,
    // with the root it was asked in. A tree of another root drops it.
    struct AwaitedReveal {
        std::optional<FileLocation> root;
        std::optional<std::string> folder;
    };
    std::optional<AwaitedReveal> awaitedReveal_;
    std::optional<bool> hiddenSeen_;
    // The computer's name and state as the notice rows were last worded.
    std::string noticeWording_;
};

} // namespace corvane::ui
