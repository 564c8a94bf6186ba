#include "CorvaneUI/Views/Files/FilePanelView.h"
#include "CorvaneUI/Views/Files/FileCellDelegate.h"
#include "CorvaneUI/Views/Files/FileCopyRowsView.h"
#include "CorvaneUI/Views/Files/FileIcons.h"
#include "CorvaneUI/Views/Files/FileTreeDrops.h"

#include "CorvaneUI/Files/Buffers/BufferStore.h"
#include "CorvaneUI/Files/Buffers/EditorBuffer.h"
#include "CorvaneUI/Files/FileServices.h"
#include "CorvaneUI/Files/Tree/FilePanelPresentation.h"
#include "CorvaneUI/Files/Workspace/WorkspaceFiles.h"
#include "CorvaneUI/Kit/Icons.h"
#include "CorvaneUI/Kit/LiveUpdate.h"
#include "CorvaneUI/Kit/MainTask.h"
#include "CorvaneUI/Kit/QtText.h"
#include "CorvaneUI/Kit/Shortcuts.h"

#include "CorvaneCore/Files/FilePathText.h"
#include "CorvaneCore/Files/ProjectFileSystem.h"
#include "CorvaneCore/Files/SymbolicLink.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QStackedLayout>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

namespace corvane::ui {

namespace fs = std::filesystem;

namespace {

// The outline with the panel's keys: Return opens, F2 renames, Ctrl+Delete trashes, Escape
// gives the keyboard back to the terminal.
class Outline : public QTreeView {
public:
    std::function<void()> onOpen, onRename, onRemove, onEscape;
    std::function<void(bool)> onKeyboard;
    std::function<void(QContextMenuEvent *)> onMenu;
    std::unique_ptr<FileTreeDrops> drops;

protected:
    // Other applications are offered copies only: a file manager would otherwise move a
    // project's file out of it by default. Drops back into a tree move all the same.
    void startDrag(Qt::DropActions) override {
        std::vector<FileNode *> nodes;
        auto *items = static_cast<FileTreeItemModel *>(model());
        for (const QModelIndex &index : selectionModel()->selectedRows())
            if (FileNode *node = items->node(index))
                nodes.push_back(node);
        if (drops)
            drops->dragStarted(nodes);
        QTreeView::startDrag(Qt::CopyAction);
        if (drops)
            drops->dragEnded();
    }
    void dragEnterEvent(QDragEnterEvent *event) override {
        setState(DraggingState);
        if (drops)
            drops->hover(*event, true);
    }
    void dragMoveEvent(QDragMoveEvent *event) override {
        if (drops)
            drops->hover(*event, false);
        // Near the top or bottom edge the outline scrolls, so that any folder can be reached.
        const int y = event->position().toPoint().y();
        if (y < autoScrollMargin() || y > viewport()->height() - autoScrollMargin())
            startAutoScroll();
    }
    void dragLeaveEvent(QDragLeaveEvent *) override {
        stopAutoScroll();
        setState(NoState);
        if (drops)
            drops->left();
    }
    void dropEvent(QDropEvent *event) override {
        stopAutoScroll();
        setState(NoState);
        if (drops)
            drops->drop(*event);
    }
    void paintEvent(QPaintEvent *event) override {
        QTreeView::paintEvent(event);
        if (drops) {
            QPainter painter(viewport());
            drops->paint(painter);
        }
    }
    // A right click opens the menu of the row under it without changing the selection: the
    // menu acts on that row alone, or on the selection when the row belongs to it.
    void mousePressEvent(QMouseEvent *event) override {
        if (event->button() == Qt::RightButton) {
            event->accept();
            return;
        }
        QTreeView::mousePressEvent(event);
    }
    void mouseReleaseEvent(QMouseEvent *event) override {
        if (event->button() == Qt::RightButton) {
            event->accept();
            return;
        }
        QTreeView::mouseReleaseEvent(event);
    }
    void focusInEvent(QFocusEvent *event) override {
        QTreeView::focusInEvent(event);
        if (onKeyboard)
            onKeyboard(true);
    }
    void focusOutEvent(QFocusEvent *event) override {
        QTreeView::focusOutEvent(event);
        if (onKeyboard)
            onKeyboard(false);
    }
    void keyPressEvent(QKeyEvent *event) override {
        if (state() != QAbstractItemView::EditingState) {
            const auto mods = event->modifiers() & ~Qt::KeypadModifier;
            // Return alone never reaches the outline's own handling.
            if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
                mods == Qt::NoModifier) {
                if (onOpen)
                    onOpen();
                return;
            }
            if (event->key() == Qt::Key_Escape && mods == Qt::NoModifier && onEscape) {
                onEscape();
                return;
            }
            if (event->key() == Qt::Key_F2 && mods == Qt::NoModifier && onRename) {
                onRename();
                return;
            }
            if (event->key() == Qt::Key_Delete && mods == Qt::ControlModifier && onRemove) {
                onRemove();
                return;
            }
        }
        QTreeView::keyPressEvent(event);
    }
    void contextMenuEvent(QContextMenuEvent *event) override {
        if (onMenu)
            onMenu(event);
    }
};

// The folder a new entry or a selection of the row goes with: a folder itself, a file's parent.
fs::path folderOf(const FileNode &node) {
    return node.isDirectory() ? fs::path(node.path())
                              : fs::path(core::FilePathText::parent(node.path()));
}

// A one-line text cut in its middle to the room it has, so that both ends of a long folder name
// stay readable.
class MiddleElidedLabel : public QLabel {
public:
    void setFullText(const QString &text) {
        full_ = text;
        elide();
    }

protected:
    void resizeEvent(QResizeEvent *event) override {
        QLabel::resizeEvent(event);
        elide();
    }

private:
    void elide() {
        const int room = contentsRect().width();
        setText(room > 0 ? fontMetrics().elidedText(full_, Qt::ElideMiddle, room) : full_);
    }
    QString full_;
};

} // namespace

// ---- The item model ----

FileTreeItemModel::FileTreeItemModel(QObject *parent) : QAbstractItemModel(parent) {}

FileTreeItemModel::~FileTreeItemModel() {
    if (tree_) {
        tree_->onChange = nullptr;
        tree_->onProgressChange = nullptr;
    }
}

void FileTreeItemModel::setTree(std::shared_ptr<FileTreeModel> tree) {
    if (tree == tree_)
        return;
    if (tree_) {
        tree_->onChange = nullptr;
        tree_->onProgressChange = nullptr;
    }
    beginResetModel();
    tree_ = std::move(tree);
    clear();
    if (tree_) {
        QPointer<FileTreeItemModel> self(this);
        tree_->onChange = [self](FileNode *folder) {
            if (self)
                self->update(folder);
        };
        // A listing that turns slow or ends without changing rows redraws its folder's row.
        tree_->onProgressChange = [self](FileNode *folder) {
            if (!self)
                return;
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

bool FileTreeItemModel::setUnsaved(std::unordered_set<FileKey> unsaved) {
    if (unsaved == unsaved_)
        return false;
    unsaved_ = std::move(unsaved);
    return true;
}

void FileTreeItemModel::clear() {
    itemOf_.clear();
    rows_.clear();
}

namespace {

const void *keyOf(const FileTreeModel::Row &row) {
    return std::visit([](const auto &value) -> const void * { return value.get(); }, row);
}

} // namespace

std::unique_ptr<FileTreeItemModel::Item>
FileTreeItemModel::made(const FileTreeModel::Row &row, FileNode *folder, int index) const {
    auto item = std::make_unique<Item>(Item{row, folder, index});
    itemOf_[keyOf(row)] = item.get();
    return item;
}

void FileTreeItemModel::forget(const Item &item) {
    itemOf_.erase(keyOf(item.row));
    const auto *node = std::get_if<FileTreeModel::Node>(&item.row);
    if (!node)
        return;
    if (auto found = rows_.find(node->get()); found != rows_.end()) {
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
    const bool same = std::equal(rows.begin(), rows.end(), fresh.begin(), fresh.end(),
                                 [](const auto &item, const FileTreeModel::Row &row) {
                                     return keyOf(item->row) == keyOf(row);
                                 });
    if (!same) {
        // One layout change for the whole folder, however many rows came and went: the rows
        // that stay keep their items, and with them their expansion and selection.
        Q_EMIT layoutAboutToBeChanged();
        std::unordered_map<const void *, std::unique_ptr<Item>> old;
        old.reserve(rows.size());
        for (auto &item : rows) {
            const void *key = keyOf(item->row);
            old.emplace(key, std::move(item));
        }
        Rows now;
        now.reserve(fresh.size());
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
            for (const Item *at = item; at;) {
                if (at->folder == folder.get())
                    return old.contains(keyOf(at->row));
                auto up = itemOf_.find(at->folder);
                at = up == itemOf_.end() ? nullptr : up->second;
            }
            return false;
        };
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
        for (const auto &[key, item] : old)
            forget(*item);
        Q_EMIT layoutChanged();
    } else if (!rows.empty()) {
        // The same rows may show new details (hidden, a link).
        Q_EMIT dataChanged(index(0, 0, parent),
                           index(static_cast<int>(rows.size()) - 1, 0, parent));
    }
    if (onReload)
        onReload();
}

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

const FileTreeItemModel::Rows &FileTreeItemModel::rowsOf(const FileTreeModel::Node &folder) const {
    auto found = rows_.find(folder.get());
    if (found != rows_.end())
        return found->second;
    // Asking for the rows starts the folder's first listing; its answer updates the outline.
    std::vector<FileTreeModel::Row> listed = tree_->rows(folder);
    Rows &rows = rows_[folder.get()];
    rows.reserve(listed.size());
    for (const FileTreeModel::Row &row : listed)
        rows.push_back(made(row, folder.get(), static_cast<int>(rows.size())));
    return rows;
}

FileNode *FileTreeItemModel::node(const QModelIndex &index) const {
    if (!index.isValid())
        return nullptr;
    auto *item = static_cast<Item *>(index.internalPointer());
    const auto *node = std::get_if<FileTreeModel::Node>(&item->row);
    return node ? node->get() : nullptr;
}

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
    auto *item = static_cast<Item *>(child.internalPointer());
    return indexOf(item->folder);
}

int FileTreeItemModel::rowCount(const QModelIndex &parent) const {
    if (!tree_)
        return 0;
    FileTreeModel::Node folder = parent.isValid() ? shared(node(parent)) : tree_->rootNode();
    if (!folder || !folder->isDirectory())
        return 0;
    return static_cast<int>(rowsOf(folder).size());
}

bool FileTreeItemModel::hasChildren(const QModelIndex &parent) const {
    if (!parent.isValid())
        return tree_ != nullptr;
    FileNode *folder = node(parent);
    // Unlisted folders show their arrow; listing waits for the expansion.
    return folder && folder->isDirectory() &&
           (!folder->children || !folder->children->empty() || !tree_->notices(*folder).empty());
}

QVariant FileTreeItemModel::data(const QModelIndex &index, int role) const {
    if (!index.isValid())
        return {};
    auto *item = static_cast<Item *>(index.internalPointer());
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
        if (parts.empty())
            return {};
        std::string text = parts.front();
        for (std::size_t i = 1; i < parts.size(); ++i)
            text += "\n" + parts[i];
        return plainToolTip(QString::fromStdString(text));
    }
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

bool FileTreeItemModel::hasTallRows() const {
    return tree_ && tree_->hasNoticesInPlace();
}

bool FileTreeItemModel::isUnsaved(const FileNode &node) const {
    // Folders are never marked.
    return !node.isDirectory() && !unsaved_.empty() && unsaved_.contains(node.resolvedKey());
}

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

Qt::DropActions FileTreeItemModel::supportedDragActions() const {
    return Qt::MoveAction | Qt::CopyAction;
}

// ---- The panel ----

FilePanelView::FilePanelView(WorkspaceFiles &files, Badges badges, QWidget *parent)
    : QWidget(parent), files_(files), badges_(std::move(badges)), title_(new MiddleElidedLabel),
      machineIcon_(new QLabel), newFile_(new QToolButton), options_(new QToolButton),
      notice_(new QLabel), problem_(new QLabel), outline_(new Outline),
      dimmed_(new QGraphicsOpacityEffect(this)), stack_(new QStackedLayout),
      items_(new FileTreeItemModel(this)), spinning_(new QTimer(this)) {
    setObjectName("filePanel");
    // A folder reveal asked for before the panel was made is not acted on.
    folderRevealSeen_ = files_.folderRevealRequest();
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *header = new QWidget;
    header->setFixedHeight(30);
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(10, 0, 10, 0);
    row->setSpacing(6);
    QFont bold = title_->font();
    bold.setBold(true);
    title_->setFont(bold);
    title_->setForegroundRole(QPalette::PlaceholderText);
    title_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    row->addWidget(title_, 1);
    machineIcon_->hide();
    row->addWidget(machineIcon_);
    newFile_->setObjectName("newFileButton");
    newFile_->setAutoRaise(true);
    newFile_->setIcon(Icons::named("doc.badge.plus"));
    newFile_->setToolTip(
        QString::fromStdString(Shortcuts::labelled("New file in the selected folder", "newFile")));
    newFile_->setAccessibleName("New file");
    connect(newFile_, &QToolButton::clicked, this,
            [this] { files_.operations().askForNewFile(std::nullopt); });
    row->addWidget(newFile_);
    options_->setObjectName("filePanelOptions");
    options_->setAutoRaise(true);
    options_->setIcon(Icons::named("ellipsis.circle"));
    options_->setToolTip("File panel options");
    options_->setAccessibleName("File panel options");
    options_->setPopupMode(QToolButton::InstantPopup);
    options_->setStyleSheet("QToolButton::menu-indicator { image: none; }");
    // Built when it opens, so that it follows the setting and the root.
    auto *optionsMenu = new QMenu(options_);
    connect(optionsMenu, &QMenu::aboutToShow, this, [this, optionsMenu] {
        optionsMenu->clear();
        QMenu *fresh = this->optionsMenu();
        for (QAction *action : fresh->actions()) {
            action->setParent(optionsMenu);
            optionsMenu->addAction(action);
        }
        fresh->deleteLater();
    });
    options_->setMenu(optionsMenu);
    row->addWidget(options_);
    column->addWidget(header);

    notice_->setObjectName("filePanelNotice");
    notice_->setWordWrap(true);
    notice_->setContentsMargins(10, 0, 10, 6);
    notice_->setForegroundRole(QPalette::PlaceholderText);
    notice_->hide();
    column->addWidget(notice_);
    auto *line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    line->setForegroundRole(QPalette::Mid);
    column->addWidget(line);
    column->addLayout(stack_, 1);
    column->addWidget(new FileCopyRowsView(files_, this));
    problem_->setWordWrap(true);
    problem_->setAlignment(Qt::AlignCenter);
    problem_->setForegroundRole(QPalette::PlaceholderText);
    problem_->setContentsMargins(12, 12, 12, 12);
    stack_->addWidget(outline_);
    stack_->addWidget(problem_);
    stack_->addWidget(new QWidget);

    outline_->setObjectName("fileOutline");
    outline_->setAccessibleName("Project files");
    outline_->setHeaderHidden(true);
    outline_->setModel(items_);
    outline_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    outline_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    outline_->setDragEnabled(true);
    outline_->setAcceptDrops(true);
    outline_->setDropIndicatorShown(true);
    outline_->setDragDropMode(QAbstractItemView::DragDrop);
    outline_->setDefaultDropAction(Qt::MoveAction);
    outline_->setUniformRowHeights(true);
    outline_->setFrameShape(QFrame::NoFrame);
    outline_->setTextElideMode(Qt::ElideMiddle);
    outline_->setItemDelegate(new FileCellDelegate(outline_));
    dimmed_->setOpacity(0.5);
    dimmed_->setEnabled(false);
    outline_->setGraphicsEffect(dimmed_);
    spinning_->setInterval(50);
    connect(spinning_, &QTimer::timeout, outline_->viewport(), qOverload<>(&QWidget::update));
    items_->onReadingChange = [this] { followReading(); };

    items_->noticeText = [this](const FileNotice &notice) {
        const auto &root = files_.root().location();
        std::string name;
        MachineWording::State state;
        if (root && root->machine)
            if (auto badge = badges_(root->machine)) {
                name = badge->name;
                state = badge->state;
            }
        return QString::fromStdString(FilePanelPresentation::noticeText(notice.kind, name, state));
    };
    items_->onRename = [this](FileNode *node, const QString &name) {
        // An unchanged name closes the field and does nothing else.
        if (name.toStdString() == node->name())
            return;
        const std::string path = core::FilePathText::trimmed(node->path());
        const std::string parent = core::FilePathText::trimmed(core::FilePathText::parent(path));
        const std::string landing =
            (parent == "/" ? std::string() : parent) + "/" + name.trimmed().toStdString();
        detach(
            [](QPointer<WorkspaceFiles> files, QPointer<FilePanelView> self, FileLocation entry,
               std::string name, std::string landing) -> QCoro::Task<> {
                if (!files)
                    co_return;
                const bool renamed = co_await files->operations().rename(entry, name);
                if (renamed && self) {
                    self->pendingSelection_ = landing;
                    self->selectPending();
                }
            }(&files_, this, node->location(), name.toStdString(), landing),
            "renaming in the file panel");
    };
    items_->onReload = [this] {
        // Uniform heights spare the outline a size question per row in folders of many
        // thousand entries; only a tree showing a taller notice row gives them up.
        const bool uniform = !items_->hasTallRows();
        if (outline_->uniformRowHeights() != uniform) {
            outline_->setUniformRowHeights(uniform);
            outline_->doItemsLayout();
        }
        const bool nothingSelected = outline_->selectionModel()->selectedRows().isEmpty();
        expandShown();
        // When no selected row survived, the front editor's file is selected again.
        if (nothingSelected && selected_)
            select(selected_, false);
        selectPending();
    };
    connect(outline_, &QTreeView::expanded, this,
            [this](const QModelIndex &index) { expansionChanged(index, true); });
    connect(outline_, &QTreeView::collapsed, this,
            [this](const QModelIndex &index) { expansionChanged(index, false); });
    connect(outline_, &QTreeView::clicked, this,
            [this](const QModelIndex &index) { clicked(index, false); });
    connect(outline_, &QTreeView::doubleClicked, this,
            [this](const QModelIndex &index) { clicked(index, true); });
    auto *outline = static_cast<Outline *>(outline_);
    outline->drops = std::make_unique<FileTreeDrops>(*outline_, *items_, files_);
    outline->drops->onLanded = [self = QPointer<FilePanelView>(this)](const std::string &path) {
        if (!self)
            return;
        self->pendingSelection_ = path;
        self->selectPending();
    };
    outline->onOpen = [this] { openSelected(); };
    outline->onRename = [this] { renameSelected(); };
    outline->onEscape = [this] {
        if (files_.onFocusTerminal)
            files_.onFocusTerminal();
    };
    // Focus moves as windows close: the workspace may be gone by then.
    outline->onKeyboard = [files = QPointer<WorkspaceFiles>(&files_)](bool holds) {
        if (files)
            files->setPanelHasKeyboard(holds);
    };
    outline->onRemove = [this] {
        std::vector<FileLocation> entries;
        for (FileNode *node : selectedNodes()) {
            if (isProtected(*node)) {
                files_.ring();
                return;
            }
            entries.push_back(node->location());
        }
        if (!entries.empty())
            files_.operations().askToRemove(entries);
    };
    outline->onMenu = [this](QContextMenuEvent *event) {
        FileNode *node = items_->node(outline_->indexAt(event->pos()));
        QMenu *menu = contextMenu(node);
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(event->globalPos());
    };
    connect(outline_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { selectionChanged(); });
    LiveUpdate::bind(this, [this] { render(); });
    LiveUpdate::bind(this, [this] { followUnsaved(); });
}

void FilePanelView::followUnsaved() {
    std::unordered_set<FileKey> unsaved;
    if (FileServices *services = files_.services())
        for (const auto &[key, buffer] : services->buffers().buffers())
            if (buffer->isDirty())
                unsaved.insert(key);
    // Only the rows in sight are drawn again; a row scrolled in later reads the new set.
    if (items_->setUnsaved(std::move(unsaved)))
        outline_->viewport()->update();
}

void FilePanelView::followReading() {
    const bool reading = items_->tree() && items_->tree()->isReadingAnySlowly();
    if (reading && !spinning_->isActive())
        spinning_->start();
    else if (!reading)
        spinning_->stop();
}

std::string FilePanelView::rootHelp(const WorkspaceFiles &files,
                                    const std::optional<std::string> &machineName) {
    if (auto url = files.root().url())
        return url->string();
    const auto &root = files.root().location();
    if (!root)
        return {};
    if (!machineName)
        return root->path;
    std::string help = MachineWording::panelRootHelp(root->path, *machineName);
    if (const auto &tree = files.tree())
        if (auto slow = tree->slowRefresh(*tree->rootNode()))
            help +=
                "\n" + MachineWording::refreshedEvery(slow->first, static_cast<int>(slow->second));
    return help;
}

void FilePanelView::render() {
    const auto &root = files_.root().location();
    const std::shared_ptr<FileTreeModel> &tree = files_.tree();
    const std::optional<MachineBadge> badge =
        root && root->machine ? badges_(root->machine) : std::nullopt;
    const bool offline =
        badge && (!badge->state || badge->state->kind != core::MachineState::Kind::connected);

    std::string title = "Files";
    if (root) {
        const std::string name = core::FilePathText::name(core::FilePathText::trimmed(root->path));
        if (!name.empty())
            title = name;
    }
    static_cast<MiddleElidedLabel *>(title_)->setFullText(QString::fromStdString(title));
    title_->setToolTip(QString::fromStdString(
        rootHelp(files_, badge ? std::optional<std::string>(badge->name) : std::nullopt)));
    machineIcon_->setVisible(badge.has_value());
    if (badge) {
        machineIcon_->setPixmap(Icons::named(badge->icon).pixmap(10, 10));
        machineIcon_->setToolTip(QString::fromStdString(badge->tooltip));
    }
    // This computer's file system is always at hand; another's once it answered.
    newFile_->setEnabled(root && (!root->machine || files_.root().hasFileSystem()));

    // What stands under the divider: a problem wins over a tree.
    if (const auto &problem = files_.root().problem()) {
        problem_->setText(QString::fromStdString(*problem));
        stack_->setCurrentWidget(problem_);
    } else if (tree) {
        stack_->setCurrentWidget(outline_);
    } else if (badge && root && !files_.root().isAskingForFileSystem() &&
               !files_.root().hasFileSystem()) {
        problem_->setText(
            QString::fromStdString(MachineWording::cantBeReadWhileAway(badge->name, badge->state)));
        stack_->setCurrentWidget(problem_);
    } else {
        stack_->setCurrentIndex(2);
    }
    dimmed_->setEnabled(offline);
    // The notice rows name the computer and its state: drawn again when either changes.
    const std::string wording =
        badge ? badge->name + "\n" + MachineWording::notConnectedClause(badge->name, badge->state)
              : std::string();
    if (wording != noticeWording_) {
        noticeWording_ = wording;
        outline_->viewport()->update();
    }

    if (items_->tree() != tree) {
        items_->setTree(tree);
        if (tree) {
            QPointer<FilePanelView> self(this);
            tree->onWatchFailure = [self] {
                if (self)
                    self->render();
            };
        }
    }
    std::optional<std::string> notice;
    if (offline && tree)
        notice = MachineWording::filesAsLastSeen(badge->name, badge->state);
    else if (tree && tree->watchFailure())
        notice = FilePanelPresentation::unwatchedNotice(*tree->watchFailure());
    notice_->setVisible(notice.has_value());
    if (notice)
        notice_->setText(QString::fromStdString(*notice));

    // The shared hidden-files setting, changed here or in another window.
    if (FileServices *services = files_.services()) {
        const bool hidden = services->showsHiddenFiles();
        if (hiddenSeen_ && *hiddenSeen_ != hidden && tree && tree->showsHidden() != hidden)
            tree->setShowsHidden(hidden);
        hiddenSeen_ = hidden;
    }

    // The front editor's file is the row to select when it lies on the root's file system.
    std::optional<std::string> wanted;
    if (const auto *front = files_.editorTabs().frontEditor();
        front && files_.editorTabs().isOnRootsFileSystem(*front))
        wanted = core::FilePathText::trimmed(front->location.path);
    const int folderReveal = files_.folderRevealRequest();
    if (folderReveal != folderRevealSeen_) {
        folderRevealSeen_ = folderReveal;
        if (files_.folderToReveal())
            revealFolder(files_.folderToReveal()->string());
    }
    const int reveal = files_.revealRequest();
    if (reveal != revealSeen_) {
        revealSeen_ = reveal;
        select(wanted, true);
    } else if (wanted != selected_) {
        select(wanted, false);
    }

    if (files_.wantsPanelFocus()) {
        // After this update, once the outline is in its window.
        QTimer::singleShot(0, this, [this] {
            if (outline_->window() && !outline_->hasFocus())
                outline_->setFocus(Qt::OtherFocusReason);
            if (files_.wantsPanelFocus())
                files_.setWantsPanelFocus(false);
        });
    }
}

void FilePanelView::select(const std::optional<std::string> &path, bool revealing) {
    selected_ = path;
    if (revealing)
        ++revealSerial_;
    const std::shared_ptr<FileTreeModel> &tree = items_->tree();
    if (!tree)
        return;
    if (!path) {
        outline_->selectionModel()->clearSelection();
        return;
    }
    if (!revealing) {
        FileTreeModel::Node node = tree->loadedNode(*path);
        if (!node)
            outline_->selectionModel()->clearSelection();
        else
            selectNode(node.get(), false);
        return;
    }
    const std::optional<std::string> relative = tree->relativePath(*path);
    detach(
        [](QPointer<FilePanelView> self, std::shared_ptr<FileTreeModel> tree,
           std::optional<std::string> relative, std::string path, int serial) -> QCoro::Task<> {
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
    const QModelIndexList rows = outline_->selectionModel()->selectedRows();
    // A multiple selection that holds the file stays as it is.
    if (!revealing && rows.size() >= 2 && rows.contains(index))
        return;
    selectOnly(index, revealing);
}

void FilePanelView::revealFolder(const std::string &path) {
    const int serial = ++revealSerial_;
    const std::shared_ptr<FileTreeModel> &tree = items_->tree();
    if (!tree)
        return;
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
            if (node->isDirectory() && node != tree->rootNode() && !node->isExpanded) {
                node->isExpanded = true;
                self->expandShown();
                tree->shownFoldersChanged();
            }
        }(this, tree, *relative, serial),
        "revealing in the file panel");
}

void FilePanelView::selectPending() {
    if (!pendingSelection_ || !items_->tree())
        return;
    FileTreeModel::Node node = items_->tree()->loadedNode(*pendingSelection_);
    if (!node)
        return; // waits for the reload that lists it
    pendingSelection_.reset();
    const QModelIndex index = items_->indexOf(node.get());
    if (!index.isValid())
        return;
    selectOnly(index, true);
}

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
    const QSignalBlocker quiet(outline_);
    visit({});
}

void FilePanelView::expansionChanged(const QModelIndex &index, bool expanded) {
    FileNode *node = items_->node(index);
    if (!node || node->isExpanded == expanded)
        return;
    node->isExpanded = expanded;
    // The tree lists what now shows and tells the window, which saves the expanded folders.
    if (items_->tree())
        items_->tree()->shownFoldersChanged();
}

std::vector<FileNode *> FilePanelView::selectedNodes() const {
    std::vector<FileNode *> nodes;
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
    files_.panelSelectionFolder = folder;
    files_.setPanelSelectedFiles(std::move(selected));
}

void FilePanelView::clicked(const QModelIndex &index, bool doubleClick) {
    FileNode *node = items_->node(index);
    if (!node)
        return;
    if (!doubleClick) {
        const Qt::KeyboardModifiers mods = QApplication::keyboardModifiers();
        if (mods.testFlag(Qt::ControlModifier) || mods.testFlag(Qt::ShiftModifier))
            return;
        if (!node->isDirectory())
            files_.editorTabs().open(node->location(), std::nullopt, false);
        return;
    }
    if (node->isDirectory())
        outline_->setExpanded(index, !outline_->isExpanded(index));
    else
        files_.editorTabs().open(node->location(), std::nullopt, true);
}

void FilePanelView::openSelected() {
    // As a double click on the current row, when it is selected.
    QModelIndex index = outline_->currentIndex();
    if (!index.isValid() || !outline_->selectionModel()->isSelected(index)) {
        const QModelIndexList rows = outline_->selectionModel()->selectedRows();
        if (rows.isEmpty())
            return;
        index = rows.back();
    }
    clicked(index, true);
}

void FilePanelView::renameSelected() {
    const std::vector<FileNode *> nodes = selectedNodes();
    if (nodes.size() != 1 || isProtected(*nodes.front())) {
        files_.ring();
        return;
    }
    beginRename(nodes.front());
}

std::vector<FileLocation> FilePanelView::actedOn(FileNode *node) const {
    const std::vector<FileNode *> selection = selectedNodes();
    if (std::find(selection.begin(), selection.end(), node) == selection.end())
        return {node->location()};
    std::vector<FileLocation> entries;
    for (FileNode *selected : selection)
        entries.push_back(selected->location());
    return entries;
}

bool FilePanelView::isProtected(const FileNode &node) const {
    if (node.machine || !files_.services())
        return false;
    // The listing's resolved key; no disk access on the main thread.
    return files_.services()->fileSystems().local->isUnderProtectedRoot(node.resolvedKey().path);
}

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
    if (files_.root().url()) {
        menu->addSeparator();
        const FileLocation location = *root;
        menu->addAction("Reveal in the File Manager", this, [files, location] {
            if (files)
                files->revealInFileManager(location);
        });
    } else if (root && root->machine) {
        menu->addSeparator();
        const std::string path = core::FilePathText::trimmed(root->path);
        menu->addAction("Copy Path", this, [files, path] {
            if (files && files->copyToPasteboard)
                files->copyToPasteboard(path);
        });
    }
    return menu;
}

QMenu *FilePanelView::contextMenu(FileNode *node) {
    auto *menu = new QMenu(this);
    QPointer<WorkspaceFiles> files(&files_);
    const bool local = node ? !node->machine : true;
    const std::vector<FileNode *> selection = selectedNodes();
    const bool inSelection =
        node && std::find(selection.begin(), selection.end(), node) != selection.end();
    if (node && !node->isDirectory()) {
        const FileLocation location = node->location();
        menu->addAction("Open", this, [files, location] {
            if (files)
                files->editorTabs().open(location, std::nullopt, true);
        });
        if (local)
            menu->addAction("Open with Default App", this, [files, location] {
                if (files && files->openExternally)
                    files->openExternally(location.path);
            });
        menu->addSeparator();
        // Folders of the selection are not typed into a prompt.
        std::vector<fs::path> mentioned;
        if (inSelection) {
            for (FileNode *selected : selection)
                if (!selected->isDirectory())
                    mentioned.push_back(selected->path());
        } else {
            mentioned.push_back(node->path());
        }
        QAction *mention = menu->addAction("Mention in Session", this, [files, mentioned] {
            if (files)
                detach(files->mention(mentioned), "mentioning files from the panel");
        });
        mention->setToolTip(QString::fromStdString(
            std::string("Type ") + (mentioned.size() == 1 ? "this file" : "these files") +
            " into the prompt of the session in front"));
        mention->setEnabled(files_.mentionTarget && files_.mentionTarget().has_value());
        menu->addSeparator();
    }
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
    if (node) {
        const FileLocation location = node->location();
        QPointer<FilePanelView> self(this);
        FileNode *renamed = node;
        QAction *rename = menu->addAction("Rename", this, [self, renamed] {
            if (self)
                self->beginRename(renamed);
        });
        rename->setEnabled(!isProtected(*node));
        // The selection when the clicked row is one of it, else the clicked row alone.
        std::vector<FileLocation> entries;
        bool anyProtected = false;
        for (FileNode *acted : inSelection ? selection : std::vector<FileNode *>{node}) {
            entries.push_back(acted->location());
            anyProtected = anyProtected || isProtected(*acted);
        }
        QAction *remove =
            menu->addAction(local ? "Move to Trash" : "Delete\u2026", this, [files, entries] {
                if (files)
                    files->operations().askToRemove(entries);
            });
        remove->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Delete));
        remove->setEnabled(!entries.empty() && !anyProtected);
        menu->addSeparator();
        if (local)
            menu->addAction("Reveal in the File Manager", this, [files, location] {
                if (files)
                    files->revealInFileManager(location);
            });
        menu->addAction("Copy Path", this, [files, location] {
            if (files)
                files->copyPathOf(location);
        });
        const std::shared_ptr<FileTreeModel> tree = items_->tree();
        menu->addAction("Copy Relative Path", this, [files, tree, location] {
            if (!files || !tree || !files->copyToPasteboard)
                return;
            if (auto relative = tree->relativePath(location.path))
                files->copyToPasteboard(*relative);
        });
        menu->addSeparator();
    }
    const bool hidden = files_.services() && files_.services()->showsHiddenFiles();
    QPointer<FilePanelView> self(this);
    menu->addAction(hidden ? "Hide Hidden Files" : "Show Hidden Files", this, [self] {
        if (self)
            self->toggleHidden();
    });
    return menu;
}

void FilePanelView::beginRename(FileNode *node) {
    const QModelIndex index = items_->indexOf(node);
    if (!index.isValid() || isProtected(*node))
        return;
    selectOnly(index, true);
    outline_->edit(index);
    // Typing replaces the name before its extension; a folder's whole name, or a name that is
    // all extension (".gitignore").
    if (auto *field = qobject_cast<QLineEdit *>(outline_->indexWidget(index))) {
        const QString name = field->text();
        qsizetype length = name.size();
        if (!node->isDirectory()) {
            const qsizetype dot = name.lastIndexOf('.');
            if (dot > 0)
                length = dot;
        }
        field->setSelection(0, static_cast<int>(length));
        field->setAccessibleName("Name of " + name);
    }
}

} // namespace corvane::ui
