#include "CorvaneUI/Views/Files/FilePanelView.h"
#include "CorvaneUI/Views/Files/FileCellDelegate.h"
#include "CorvaneUI/Views/Files/FileCopyRowsView.h"
#include "CorvaneUI/Views/Files/FileTreeDrops.h"

#include "CorvaneUI/Files/FileServices.h"
#include "CorvaneUI/Files/Tree/FilePanelPresentation.h"
#include "CorvaneUI/Files/Workspace/WorkspaceFiles.h"
#include "CorvaneUI/Kit/Icons.h"
#include "CorvaneUI/Kit/LiveUpdate.h"
#include "CorvaneUI/Kit/MainTask.h"
#include "CorvaneUI/Kit/Shortcuts.h"
#include "CorvaneUI/Kit/SpinnerDrawing.h"
#include "CorvaneUI/Views/Common/CutLabel.h"
#include "CorvaneUI/Views/Common/ElidedLabel.h"

#include "CorvaneCore/Files/FilePathText.h"
#include "model/StringWarnings.h"

#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QStackedLayout>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

namespace corvane::ui {

namespace fs = std::filesystem;

namespace {

// How strongly the tree is drawn while its computer is away.
constexpr qreal dimmedOpacity = 0.5;

// A colour drawn at the dimmed strength over the ground.
QColor dimmedOver(const QColor &colour, const QColor &ground) {
    const auto mix = [](float a, float b) { return a * dimmedOpacity + b * (1 - dimmedOpacity); };
    return QColor::fromRgbF(mix(colour.redF(), ground.redF()),
                            mix(colour.greenF(), ground.greenF()),
                            mix(colour.blueF(), ground.blueF()));
}

// The outline with the panel's keys: Return opens, F2 renames, Ctrl+Shift+Backspace trashes,
// Escape gives the keyboard back to the terminal.
class Outline : public QTreeView {
public:
    std::function<void()> onOpen, onRename, onRemove, onEscape;
    std::function<void(bool)> onKeyboard;
    std::function<void(QContextMenuEvent *)> onMenu;
    std::unique_ptr<FileTreeDrops> drops;

    // Rings the row `menu` acts on until that menu closes, so that a menu opened on a row
    // outside the selection shows which row it is for.
    void ringWhileOpen(const QModelIndex &row, QMenu *menu) {
        ringed_ = row;
        ringedBy_ = menu;
        connect(menu, &QMenu::aboutToHide, this, [this, menu] {
            if (ringedBy_ != menu)
                return;
            ringed_ = QPersistentModelIndex();
            viewport()->update();
        });
        viewport()->update();
    }

    // While the computer is away the tree is drawn as it would be at half opacity over the
    // panel, by painting: an opacity effect over a view that scrolls leaves stale copies of its
    // rows on screen when the view moves.
    void setDimmed(bool dimmed) {
        if (dimmed_ == dimmed)
            return;
        dimmed_ = dimmed;
        viewport()->update();
    }
    // The panel's ground, what shows through the dimmed tree.
    QColor panelGround() const { return palette().color(QPalette::Window); }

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
        if (dimmed_) {
            QPainter ground(viewport());
            ground.fillRect(event->rect(), dimmedOver(viewportGround(), panelGround()));
        }
        QTreeView::paintEvent(event);
        if (drops) {
            QPainter painter(viewport());
            painter.setOpacity(dimmed_ ? dimmedOpacity : 1);
            drops->paint(painter);
        }
        if (ringed_.isValid() && ringedBy_) {
            QPainter painter(viewport());
            painter.setOpacity(dimmed_ ? dimmedOpacity : 1);
            paintRing(painter);
        }
    }
    // A dimmed row is drawn whole on the outline's ground first, so that what overlaps in it
    // (a name over the selection) fades as one, then laid at half strength over the panel's
    // ground.
    void drawRow(QPainter *painter, const QStyleOptionViewItem &option,
                 const QModelIndex &index) const override {
        if (!dimmed_) {
            QTreeView::drawRow(painter, option, index);
            return;
        }
        const QRect row(0, option.rect.top(), viewport()->width(), option.rect.height());
        if (row.isEmpty())
            return;
        const qreal ratio = viewport()->devicePixelRatioF();
        QPixmap layer(row.size() * ratio);
        layer.setDevicePixelRatio(ratio);
        layer.fill(viewportGround());
        {
            QPainter onLayer(&layer);
            onLayer.translate(-row.topLeft());
            QTreeView::drawRow(&onLayer, option, index);
        }
        painter->save();
        painter->fillRect(row, panelGround());
        painter->setOpacity(dimmedOpacity);
        painter->drawPixmap(row.topLeft(), layer);
        painter->restore();
    }
    // The clicked-row ring: the whole row's width, its corners rounded, in the accent colour,
    // or on a selected row in the selection's text colour, which stands out from its fill.
    void paintRing(QPainter &painter) const {
        const QRect cell = visualRect(ringed_);
        if (cell.isEmpty())
            return;
        const QRectF row(0, cell.top(), viewport()->width(), cell.height());
        const bool selected = selectionModel() && selectionModel()->isSelected(ringed_);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(
            palette().color(selected ? QPalette::HighlightedText : QPalette::Highlight), ringWidth));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(row.adjusted(1, 1, -1, -1), 4, 4);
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
            if (onRemove &&
                Shortcuts::matches(*event, "removeFile", Shortcuts::Context::fileTree)) {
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

private:
    QColor viewportGround() const {
        return viewport()->palette().color(viewport()->backgroundRole());
    }

    static constexpr qreal ringWidth = 2;
    QPersistentModelIndex ringed_;
    QPointer<QMenu> ringedBy_;
    bool dimmed_ = false;
};

} // namespace

FilePanelView::FilePanelView(WorkspaceFiles &files, Badges badges, QWidget *parent)
    : QWidget(parent), files_(files), badges_(std::move(badges)),
      title_(new ElidedLabel(Qt::ElideMiddle)), machineIcon_(new QLabel), newFile_(new QToolButton),
      options_(new QToolButton), notice_(new QWidget), noticeMark_(new QLabel),
      noticeText_(new CutLabel(2)), problem_(new QLabel), outline_(new Outline), empty_(new QLabel),
      stack_(new QStackedLayout), items_(new FileTreeItemModel(this)), spinning_(new QTimer(this)) {
    setObjectName("filePanel");
    // A folder reveal asked for before the panel was made is not acted on.
    folderRevealSeen_ = files_.folderRevealRequest();
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    column->addWidget(makeHeader());

    column->addWidget(makeNotice());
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

    makeOutline();
    followItems();
    followOutline();
    LiveUpdate::bind(this, [this] { render(); });
    LiveUpdate::bind(this, [this] { followUnsaved(); });
}

QWidget *FilePanelView::makeHeader() {
    auto *header = new QWidget;
    header->setFixedHeight(30);
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(10, 0, 10, 0);
    row->setSpacing(6);
    QFont bold = title_->font();
    bold.setBold(true);
    title_->setFont(bold);
    title_->setForegroundRole(QPalette::PlaceholderText);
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
    return header;
}

// The warning mark and the text beside it, both in the caption size and the secondary colour.
QWidget *FilePanelView::makeNotice() {
    notice_->setObjectName("filePanelNotice");
    auto *row = new QHBoxLayout(notice_);
    row->setContentsMargins(10, 0, 10, 6);
    row->setSpacing(4);
    noticeText_->setObjectName("filePanelNoticeText");
    QFont caption = noticeText_->font();
    caption.setPointSizeF(caption.pointSizeF() * 0.85);
    noticeText_->setFont(caption);
    noticeText_->setForegroundRole(QPalette::PlaceholderText);
    noticeMark_->setObjectName("filePanelNoticeMark");
    const int side = noticeText_->fontMetrics().height();
    noticeMark_->setPixmap(Icons::tinted("exclamationmark.triangle", side,
                                         palette().color(QPalette::PlaceholderText)));
    noticeMark_->setFixedSize(side, side);
    // Beside the first line when the text takes two.
    row->addWidget(noticeMark_, 0, Qt::AlignTop);
    row->addWidget(noticeText_, 1);
    notice_->hide();
    return notice_;
}

void FilePanelView::makeOutline() {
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
    outline_->setIndentation(FileCellDelegate::indentation);
    empty_->setObjectName("filePanelEmpty");
    empty_->setText(QString::fromUtf8(emptyFolderText));
    empty_->setWordWrap(true);
    empty_->setAlignment(Qt::AlignCenter);
    empty_->setForegroundRole(QPalette::PlaceholderText);
    empty_->setContentsMargins(12, 12, 12, 12);
    empty_->setAttribute(Qt::WA_TransparentForMouseEvents);
    empty_->hide();
    auto *emptyLayout = new QVBoxLayout(outline_->viewport());
    emptyLayout->setContentsMargins(0, 0, 0, 0);
    emptyLayout->addWidget(empty_);
    spinning_->setInterval(SpinnerDrawing::frameMilliseconds);
    connect(spinning_, &QTimer::timeout, outline_->viewport(), qOverload<>(&QWidget::update));
}

// The rows' wording, renames and reloads.
void FilePanelView::followItems() {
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
        followEmptiness();
    };
}

// The outline's clicks, keys, drops and menu.
void FilePanelView::followOutline() {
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
    outline->onEscape = [this] { files_.focusTerminal(); };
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
    outline->onMenu = [this, outline](QContextMenuEvent *event) {
        const QModelIndex row = outline_->indexAt(event->pos());
        FileNode *node = items_->node(row);
        QMenu *menu = contextMenu(node);
        menu->setAttribute(Qt::WA_DeleteOnClose);
        if (node)
            outline->ringWhileOpen(row, menu);
        menu->popup(event->globalPos());
    };
    connect(outline_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { selectionChanged(); });
}

void FilePanelView::followEmptiness() {
    const std::shared_ptr<FileTreeModel> &tree = items_->tree();
    const bool empty = tree && tree->rootNode()->children && tree->rootNode()->children->empty() &&
                       items_->rowCount({}) == 0;
    empty_->setVisible(empty);
}

void FilePanelView::dimTree(bool dimmed) {
    auto *outline = static_cast<Outline *>(outline_);
    outline->setDimmed(dimmed);
    // An empty palette inherits every colour; a dimmed one only changes that of the words.
    QPalette words;
    if (dimmed)
        words.setColor(QPalette::PlaceholderText,
                       dimmedOver(outline_->palette().color(QPalette::PlaceholderText),
                                  outline->panelGround()));
    empty_->setPalette(words);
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
    const bool turning = isVisible() && items_->tree() && items_->tree()->isReadingAnySlowly();
    if (turning && !spinning_->isActive())
        spinning_->start();
    else if (!turning)
        spinning_->stop();
}

void FilePanelView::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    followReading();
}

void FilePanelView::hideEvent(QHideEvent *event) {
    QWidget::hideEvent(event);
    followReading();
}

CORVANE_STRING_WARNINGS_OFF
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
CORVANE_STRING_WARNINGS_ON

// The row the workspace asks for (the front editor's file, a folder to reveal) and the keyboard.
void FilePanelView::followRequests() {
    // The front editor's file is the row to select when it lies on the root's file system.
    std::optional<std::string> wanted;
    if (const auto *front = files_.editorTabs().frontEditor();
        front && files_.editorTabs().isOnRootsFileSystem(*front))
        wanted = core::FilePathText::trimmed(front->location.path);
    // Before the requests of this turn, which are newer.
    if (awaitedReveal_ && items_->tree())
        revealAwaited(wanted);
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
    static_cast<ElidedLabel *>(title_)->setFullText(QString::fromStdString(title));
    title_->setToolTip(QString::fromStdString(
        rootHelp(files_, badge ? std::optional<std::string>(badge->name) : std::nullopt)));
    machineIcon_->setVisible(badge.has_value());
    if (badge) {
        machineIcon_->setPixmap(Icons::named(badge->icon).pixmap(10, 10));
        machineIcon_->setToolTip(QString::fromStdString(badge->tooltip));
    }
    newFile_->setEnabled(files_.root().isAtHand());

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
    dimTree(offline);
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
        noticeText_->setFullText(QString::fromStdString(*notice));

    // The shared hidden-files setting, changed here or in another window.
    if (FileServices *services = files_.services()) {
        const bool hidden = services->showsHiddenFiles();
        if (hiddenSeen_ && *hiddenSeen_ != hidden && tree && tree->showsHidden() != hidden)
            tree->setShowsHidden(hidden);
        hiddenSeen_ = hidden;
    }

    followRequests();
}

} // namespace corvane::ui
