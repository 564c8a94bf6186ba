#pragma once

#include "CorvaneUI/Files/Tree/FileDropRule.h"

#include <QPersistentModelIndex>
#include <QPointer>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

class QDragMoveEvent;
class QDropEvent;
class QMimeData;
class QPainter;
class QTreeView;

namespace corvane::ui {

class FileTreeItemModel;
class WorkspaceFiles;

// The outline's side of drag and drop: rows dragged within the tree move between its folders;
// files dropped from the file manager or another window's tree are copied or moved into the
// folder under the pointer, which is highlighted (the whole outline for the root). The file
// work is the workspace's. Main thread; volume lookups run in the background.
class FileTreeDrops {
public:
    FileTreeDrops(QTreeView &outline, FileTreeItemModel &items, WorkspaceFiles &files);

    // The rows of a drag that began in this outline, until that drag ends.
    void dragStarted(std::vector<FileNode *> nodes) { dragged_ = std::move(nodes); }
    void dragEnded() { dragged_.clear(); }
    // Enter and move: accepts with the action shown, or ignores.
    void hover(QDragMoveEvent &event, bool entering);
    void left();
    void drop(QDropEvent &event);
    // Draws the highlight over the viewport.
    void paint(QPainter &painter) const;

    // Told of the one entry a drop placed, to select once the tree lists it; a drop of several
    // entries, or one that placed nothing, tells nothing. It may run after this object is gone.
    std::function<void(const std::string &path)> onLanded;

    // What the outline's drag carries: file URLs for files of this computer, the computer's
    // record and the paths as text for files of another.
    static QMimeData *mimeData(const std::vector<FileNode *> &nodes);

private:
    struct Plan {
        FileNode *folder = nullptr;
        // Rows of this tree, moved; else what comes from outside.
        bool inner = false;
        FileDropRule::OutsideDrop outside;
        Qt::DropAction action = Qt::IgnoreAction;
    };
    std::optional<Plan> plan(const QDropEvent &event);
    bool fromAnotherVolume(const std::vector<std::filesystem::path> &files,
                           const std::string &folder);
    // The device of a path of this computer when known; asks in the background otherwise.
    std::optional<std::optional<std::uint64_t>> device(const std::string &path);
    void highlight(FileNode *folder);

    QTreeView &outline_;
    FileTreeItemModel &items_;
    QPointer<WorkspaceFiles> files_;
    std::vector<FileNode *> dragged_;
    QPersistentModelIndex target_;
    bool wholeOutline_ = false;
    std::unordered_map<std::string, std::optional<std::uint64_t>> devices_;
    std::unordered_set<std::string> asking_;
};

} // namespace corvane::ui
