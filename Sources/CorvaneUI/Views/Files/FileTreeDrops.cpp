/*
 * Turns drag events over the file outline into a plan: the target folder, what lands there and the
 * action to show. Hovering and dropping both go through plan, so the cursor's action follows the
 * same rules as the work done on release. Volume numbers are looked up off the main thread and
 * cached per path, so an early hover may answer "copy" and a later one "move" for the same files.
 * The drop itself copies what it needs out of the tree and hands it to the workspace in a detached
 * task.
 */
#include "CorvaneUI/Views/Files/FileTreeDrops.h"

#include "CorvaneUI/Files/FileServices.h"
#include "CorvaneUI/Files/Workspace/WorkspaceFiles.h"
#include "CorvaneUI/Kit/MainTask.h"
#include "CorvaneUI/Terminal/MachineFileDrag.h"
#include "CorvaneUI/Views/Files/FilePanelView.h"

#include "CorvaneCore/Files/FilePathText.h"

#include <QDropEvent>
#include <QMimeData>
#include <QPainter>
#include <QTreeView>
#include <QUrl>

#include <sys/stat.h>

namespace corvane::ui {

namespace fs = std::filesystem;
using core::FilePathText;

namespace {

QString machineType() {
    return QString::fromUtf8(MachineFileDrag::mimeType.data(),
                             static_cast<qsizetype>(MachineFileDrag::mimeType.size()));
}

// The (computer, path) rows of another window's tree; rows naming no computer are skipped.
std::vector<std::pair<MachineID, std::string>> machineRows(const QMimeData &data) {
    std::vector<std::pair<MachineID, std::string>> rows;
    if (!data.hasFormat(machineType()))
        return rows;
    const QByteArray payload = data.data(machineType());
    // The view points into payload's bytes, so payload has to stay a named local until decode
    // returns.
    const auto files = MachineFileDrag::decode(std::string_view(payload.data(), payload.size()));
    if (!files)
        return rows;
    for (const MachineFileDrag::File &file : *files)
        if (auto machine = MachineID::fromRawValue(file.machine))
            rows.emplace_back(*machine, file.path);
    return rows;
}

std::vector<fs::path> localFiles(const QMimeData &data) {
    std::vector<fs::path> files;
    // Web links and local URLs with an empty path are left out, so a drop made up of only those
    // gives an empty list.
    for (const QUrl &url : data.urls())
        if (url.isLocalFile() && !url.toLocalFile().isEmpty())
            files.emplace_back(url.toLocalFile().toStdString());
    return files;
}

} // namespace

// The outline and the item model are held by reference and must outlive this object. The workspace
// is held by a QPointer, which turns null when it is destroyed, hence the checks before each use.
FileTreeDrops::FileTreeDrops(QTreeView &outline, FileTreeItemModel &items, WorkspaceFiles &files)
    : outline_(outline), items_(items), files_(&files) {}

// The caller owns the result. In a mixed selection, a.txt here and /srv/b on another computer, the
// URL list holds a.txt while the record and the text hold only /srv/b.
QMimeData *FileTreeDrops::mimeData(const std::vector<FileNode *> &nodes) {
    auto *data = new QMimeData;
    QList<QUrl> urls;
    std::vector<MachineFileDrag::File> remote;
    QStringList paths;
    for (FileNode *node : nodes) {
        const QString path = QString::fromStdString(node->path());
        if (node->machine) {
            remote.push_back({node->machine->rawValue(), node->path()});
            paths.push_back(path);
        } else {
            urls.push_back(QUrl::fromLocalFile(path));
        }
    }
    if (!urls.isEmpty())
        data->setUrls(urls);
    if (!remote.empty()) {
        data->setData(machineType(), QByteArray::fromStdString(MachineFileDrag::encode(remote)));
        // Text destinations get the paths.
        data->setText(paths.join('\n'));
    }
    return data;
}

// The outer optional is empty while the answer is still awaited. The inner one is empty when there
// is an answer but no device number, as after a failed stat.
std::optional<std::optional<std::uint64_t>> FileTreeDrops::device(const std::string &path) {
    // Failed lookups are cached too, so an unreadable path is asked about once per drag and not at
    // every mouse move.
    if (const auto found = devices_.find(path); found != devices_.end())
        return found->second;
    WorkspaceFiles *files = files_.data();
    // Nothing is cached here, so a later call tries again once a background pool is available.
    if (!files || !files->services() || !files->services()->fileSystems().background)
        return std::optional<std::uint64_t>();
    // Move events repeat quickly; insert reports true only for the first, so one path has one
    // lookup under way.
    if (asking_.insert(path).second) {
        // A hung mount must not stop the window: the answer comes from the pool.
        detach(
            [](QPointer<QTreeView> outline, FileTreeDrops *self, Background *background,
               std::string path) -> QCoro::Task<> {
                std::optional<std::uint64_t> found;
                const auto looking = [&] {
                    struct stat record {};
                    // stat follows links, so a link reports the device of what it points to.
                    if (::stat(path.c_str(), &record) == 0)
                        found = static_cast<std::uint64_t>(record.st_dev);
                };
                co_await offMain(*background, looking);
                // self is a plain pointer, so the outline's QPointer decides whether it may still
                // be touched. This relies on the drops object living as long as the outline.
                if (!outline)
                    co_return;
                self->asking_.erase(path);
                self->devices_[path] = found;
            }(&outline_, this, files->services()->fileSystems().background, path),
            "finding the volume of a dropped file");
    }
    return std::nullopt;
}

bool FileTreeDrops::fromAnotherVolume(const std::vector<fs::path> &files,
                                      const std::string &folder) {
    // Until a volume is known the drop counts as coming from another one: it then copies,
    // which loses nothing.
    const auto target = device(folder);
    bool another = !target || !*target;
    if (files.empty())
        return another;
    // The loop runs on after a mismatch, so the first hover starts the lookups for all files at
    // once rather than one per move.
    for (const fs::path &file : files) {
        const auto one = device(FilePathText::trimmed(file.string()));
        // With the folder on device 5 and files on 5 and 7, the second file makes the whole drop
        // count as coming from another volume.
        if (!one || !*one || (target && *target && **one != **target))
            another = true;
    }
    return another;
}

// Works out what a drop at the event's position would do, or nothing when it is refused. Rows of
// this outline come first, since they always move and need neither the mime data nor the modifier
// keys.
std::optional<FileTreeDrops::Plan> FileTreeDrops::plan(const QDropEvent &event) {
    const std::shared_ptr<FileTreeModel> &tree = items_.tree();
    if (!tree || !files_)
        return std::nullopt;
    FileNode *proposed = items_.node(outline_.indexAt(event.position().toPoint()));
    QObject *source = event.source();
    if (source == &outline_) {
        FileNode *folder = FileDropRule::dropFolder(proposed, tree->rootNode(), dragged_);
        if (!folder)
            return std::nullopt;
        return Plan{folder, true, {}, Qt::MoveAction};
    }
    // Drags begun elsewhere in this application, other than in a file tree, never land here.
    if (source && source->objectName() != "fileOutline")
        return std::nullopt;
    FileNode *folder = FileDropRule::folder(proposed, tree->rootNode());
    if (!folder || !event.mimeData())
        return std::nullopt;
    // Control is tested first, so Control with Shift copies. If the source does not offer the
    // action the key asks for, the mask ends up empty and neither action is allowed.
    Qt::DropActions mask = event.possibleActions();
    const Qt::KeyboardModifiers keys = event.modifiers();
    if (keys.testFlag(Qt::ControlModifier))
        mask &= Qt::CopyAction;
    else if (keys.testFlag(Qt::ShiftModifier))
        mask &= Qt::MoveAction;
    const FileDropRule::Allowed allowed{mask.testFlag(Qt::CopyAction),
                                        mask.testFlag(Qt::MoveAction)};
    const std::vector<fs::path> files = localFiles(*event.mimeData());
    const auto rows = machineRows(*event.mimeData());
    const FileLocation target = folder->location();
    // The order of the tests keeps volume lookups to plain files dropped on a folder of this
    // computer; other drops start none.
    const bool another = !target.machine && rows.empty() && !files.empty() &&
                         fromAnotherVolume(files, FilePathText::trimmed(target.path));
    auto outside = FileDropRule::outsideDrop(files, rows, allowed, target, another);
    if (!outside)
        return std::nullopt;
    // Rows of another window's tree show a move even if copying is set, matching drop, which
    // passes them to the move operation.
    const Qt::DropAction action =
        outside->machineFiles.empty() && outside->copying ? Qt::CopyAction : Qt::MoveAction;
    return Plan{folder, false, std::move(*outside), action};
}

// The root has no row and therefore no valid index, so a separate flag tells "the root" from "no
// folder", which both give an invalid one.
void FileTreeDrops::highlight(FileNode *folder) {
    const std::shared_ptr<FileTreeModel> &tree = items_.tree();
    const bool whole = folder && tree && folder == tree->rootNode().get();
    const QPersistentModelIndex index(folder && !whole ? items_.indexOf(folder) : QModelIndex());
    if (index == target_ && whole == wholeOutline_)
        return;
    // The persistent index follows its row when a listing arrives in mid-drag and shifts the rows.
    target_ = index;
    wholeOutline_ = whole;
    outline_.viewport()->update();
}

void FileTreeDrops::hover(QDragMoveEvent &event, bool entering) {
    if (entering) {
        // Cached devices hold for one drag only. Clearing asking_ as well lets a path be asked
        // about again while an older lookup is still running.
        devices_.clear();
        asking_.clear();
    }
    const auto planned = plan(event);
    if (!planned) {
        highlight(nullptr);
        event.ignore();
        return;
    }
    highlight(planned->folder);
    // accept keeps the action set here, whereas acceptProposedAction would put the proposed one
    // back.
    event.setDropAction(planned->action);
    event.accept();
}

void FileTreeDrops::left() {
    highlight(nullptr);
}

void FileTreeDrops::drop(QDropEvent &event) {
    highlight(nullptr);
    // Planned afresh, because the keys, the tree or the known volumes may have changed since the
    // last hover.
    auto planned = plan(event);
    if (!planned || !files_) {
        event.ignore();
        return;
    }
    event.setDropAction(planned->action);
    event.accept();
    FileNode *folder = planned->folder;
    const std::shared_ptr<FileTreeModel> &tree = items_.tree();
    if (!folder->isExpanded && folder != tree->rootNode().get()) {
        const QModelIndex index = items_.indexOf(folder);
        if (index.isValid())
            outline_.setExpanded(index, true);
    }
    // The task gets locations by value and no node pointers, so it does not depend on nodes
    // surviving while it waits.
    const FileLocation target{folder->machine, FilePathText::trimmed(folder->path())};
    if (planned->inner || !planned->outside.machineFiles.empty()) {
        std::vector<FileLocation> entries = planned->outside.machineFiles;
        std::optional<std::string> landing;
        if (planned->inner) {
            // dragged_ is read now and not in the task, since dragEnded empties it.
            for (FileNode *node : dragged_)
                entries.push_back(node->location());
            if (dragged_.size() == 1)
                landing = FilePathText::joined(target.path, dragged_.front()->name());
        }
        // The lambda captures nothing and takes its values as parameters: those are copied into
        // the coroutine's frame, while captures would die with the closure at the first
        // suspension.
        detach(
            [](QPointer<WorkspaceFiles> files, std::vector<FileLocation> entries,
               FileLocation target, std::optional<std::string> landing,
               std::function<void(const std::string &)> landed) -> QCoro::Task<> {
                if (!files)
                    co_return;
                co_await files->operations().move(std::move(entries), target);
                // Even after a failed move: nothing is selected unless the entry shows up there.
                if (landing && landed)
                    landed(*landing);
            }(files_, std::move(entries), target, landing, onLanded),
            "moving dropped entries");
        return;
    }
    detach(
        [](QPointer<WorkspaceFiles> files, std::vector<fs::path> urls, FileLocation target,
           bool copying, std::function<void(const std::string &)> landed) -> QCoro::Task<> {
            if (!files)
                co_return;
            // The path to select comes from the operation's answer here, not from a path worked
            // out beforehand as for inner moves.
            const auto paths =
                co_await files->operations().dropFiles(std::move(urls), target, copying);
            // One arrived item is selected once the tree shows it.
            if (paths.size() == 1 && landed)
                landed(paths.front());
        }(files_, planned->outside.files, target, planned->outside.copying, onLanded),
        "dropping files into the file panel");
}

void FileTreeDrops::paint(QPainter &painter) const {
    QRect area;
    // The two-pixel pen straddles the edge, so the rectangle is drawn in: a 200 by 100 viewport
    // gives 197 by 97, starting at 1,1.
    if (wholeOutline_)
        area = outline_.viewport()->rect().adjusted(1, 1, -2, -2);
    else if (target_.isValid())
        area = outline_.visualRect(target_).adjusted(1, 0, -2, -1);
    if (area.isNull())
        return;
    QColor colour = outline_.palette().color(QPalette::Highlight);
    // The pen takes the opaque colour before the alpha drops to 40 of 255 for the fill; swapped,
    // the border would fade too.
    painter.setPen(QPen(colour, 2));
    colour.setAlpha(40);
    painter.setBrush(colour);
    painter.drawRoundedRect(area, 4, 4);
}

} // namespace corvane::ui
