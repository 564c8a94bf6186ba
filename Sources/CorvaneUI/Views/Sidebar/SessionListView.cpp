/*
 * Draws the sidebar's session column and reports what the user does in it, leaving the folding and
 * opening to its owner. present() sets the header, notes, list, placeholder and undo strip from
 * one SessionListState, while presentLines() replaces the lines alone. SessionListWidget turns
 * mouse, key and drag events into callbacks, which wireList() joins to the view's signals and to
 * the callbacks its owner sets. A toggled fold therefore looks different only once new lines are
 * handed in. While these are applied, applying_ keeps the resulting selection changes from being
 * reported as the user's edits.
 */
#include "CorvaneUI/Views/Sidebar/SessionListView.h"

#include "CorvaneUI/Kit/Colors.h"
#include "CorvaneUI/Kit/QtText.h"
#include "CorvaneUI/Kit/Shortcuts.h"
#include "CorvaneUI/Settings/WelcomeContent.h"
#include "CorvaneUI/Views/Common/CutLabel.h"
#include "CorvaneUI/Views/Common/Divider.h"
#include "CorvaneUI/Views/Common/DraggedTab.h"
#include "CorvaneUI/Views/Common/EmptyStateView.h"
#include "CorvaneUI/Views/Common/ScrollGlide.h"
#include "CorvaneUI/Views/Notices/FailureBanner.h"
#include "CorvaneUI/Views/Sidebar/RowPainting.h"
#include "CorvaneUI/Views/Sidebar/SessionRowDelegate.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDrag>
#include <QFontDatabase>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace corvane::ui {

// Group headers take clicks but never join the selection. Session rows are presented at the
// moment of the last state shown: when it moves, every row may read anew.
class SessionListView::Model : public KeyedListModel<SessionListItem> {
public:
    // The base is built before now_, which dataOf() reads, so the data function can serve only
    // once construction is done.
    Model(QObject *parent)
        : KeyedListModel<SessionListItem>(
              [](const SessionListItem &item) -> const std::string & { return item.key; },
              [this](const SessionListItem &item, int role) { return dataOf(item, role); },
              parent) {}

    // The two folds are treated like headers: enabled, so that they answer clicks, but neither
    // selectable nor draggable. A drag can thus start from a session row only.
    Qt::ItemFlags flags(const QModelIndex &index) const override {
        if (!index.isValid())
            return Qt::NoItemFlags;
        if (item(index.row()).kind != SessionListItem::Kind::session)
            return Qt::ItemIsEnabled;
        return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled;
    }

    void setMoment(Date now) {
        if (now == now_)
            return;
        now_ = now;
        // The count is checked because an empty list has no last row to name.
        if (rowCount() > 0)
            Q_EMIT dataChanged(index(0), index(rowCount() - 1));
    }

    // Null for headers and folds, whose row carries no inputs. Callers take that null as the sign
    // to use the item's own title and help instead.
    const SessionRowPresentation *presentation(const SessionListItem &item) const {
        return item.row ? &item.row.at(now_) : nullptr;
    }

private:
    // The item and presentation roles hand out bare pointers to what the model's lines hold. They
    // are good only while the line lives, so a receiver must not keep them past the next
    // setItems().
    QVariant dataOf(const SessionListItem &item, int role) const {
        // A list lays out every row it holds on a change: the item alone presents nothing.
        if (role == SessionRowDelegate::itemRole)
            return QVariant::fromValue(&item);
        const SessionRowPresentation *row = presentation(item);
        switch (role) {
        case SessionRowDelegate::presentationRole:
            return QVariant::fromValue(row);
        case Qt::DisplayRole:
            return toQString(row ? row->title : item.title);
        case Qt::ToolTipRole:
            return toQString(row ? row->help : item.help);
        case Qt::AccessibleTextRole:
            return toQString(row ? row->accessibilityLabel : item.title);
        case Qt::AccessibleDescriptionRole:
            if (row)
                return toQString(row->accessibilityValue);
            // The two folds read out their help before the state; a header gives the state word
            // alone.
            if (item.kind != SessionListItem::Kind::groupHeader)
                return toQString(SessionListPresentation::foldValue(item));
            return QString(item.isExpanded ? "Expanded" : "Collapsed");
        default:
            return {};
        }
    }

    Date now_;
};

namespace {

// Alt is left out on purpose of the modifiers tested: an Alt-click still counts as plain and
// reaches clicked(), which passes Alt on when an Earlier fold is toggled.
bool plainClick(Qt::KeyboardModifiers modifiers) {
    return !(modifiers & (Qt::ShiftModifier | Qt::ControlModifier | Qt::MetaModifier));
}

// A note above the list on a faint rounded card: a semibold title, its lines in the secondary
// colour, and "Got it" at the right end.
struct NoteCard {
    QFrame *frame;
    QVBoxLayout *lines;
    QPushButton *button;
};

// The card starts hidden and without a parent; the layout it is later added to places it in the
// view. The name serves both as object name and as the style sheet's selector, which confines the
// background to this frame and leaves its labels alone.
NoteCard noteCard(const char *name, const QString &title) {
    auto *frame = new QFrame;
    frame->setObjectName(name);
    frame->setStyleSheet(QStringLiteral("#%1 { background: rgba(128, 128, 128, 20); "
                                        "border-radius: 8px; }")
                             .arg(QLatin1String(name)));
    auto *column = new QVBoxLayout(frame);
    column->setContentsMargins(10, 10, 10, 10);
    column->setSpacing(6);
    auto *heading = new QLabel(title);
    QFont semibold = heading->font();
    semibold.setBold(true);
    heading->setFont(semibold);
    heading->setWordWrap(true);
    column->addWidget(heading);
    // Returned empty, so that the caller's lines land between the heading and the button.
    auto *lines = new QVBoxLayout;
    lines->setSpacing(6);
    column->addLayout(lines);
    auto *button = new QPushButton("Got it");
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(button);
    column->addLayout(buttons);
    frame->hide();
    return {frame, lines, button};
}

QLabel *noteLine(const QString &text) {
    auto *line = new QLabel(text);
    line->setForegroundRole(QPalette::PlaceholderText);
    line->setWordWrap(true);
    return line;
}

} // namespace

void SessionListWidget::mousePressEvent(QMouseEvent *event) {
    // A triple click arrives as press, release, double click, release, press, release.
    // mouseDoubleClickEvent() notes the double click, and the press after it is judged here. Set
    // anew on each press, the mark cannot linger from an earlier one.
    swallowNextClick_ = thirdClick_.isThirdClick(*event);
    // The press decides whether this is a plain left click, and the release carries it out. In
    // between, a drag or a double click can still call it off.
    clickPending_ = event->button() == Qt::LeftButton && plainClick(event->modifiers());
    QListView::mousePressEvent(event);
}

void SessionListWidget::mouseReleaseEvent(QMouseEvent *event) {
    // The base goes first, so the list has finished its own handling of the release before onClick
    // runs.
    QListView::mouseReleaseEvent(event);
    // Taken and cleared at once, so one press yields at most one click. A swallow mark left unread
    // here, because nothing was pending, is overwritten by the next press.
    const bool pending = std::exchange(clickPending_, false);
    // The third click of a triple click selects as any click does, and runs nothing.
    if (!pending || std::exchange(swallowNextClick_, false))
        return;
    // The row is the one under the pointer at release; empty space below the rows gives an invalid
    // index and no click.
    const QModelIndex index = indexAt(event->position().toPoint());
    if (index.isValid() && onClick)
        onClick(index);
}

void SessionListWidget::mouseDoubleClickEvent(QMouseEvent *event) {
    // Qt sends this event in place of the second press, and a release still follows it. With
    // nothing pending that release does nothing, so a double click gives one onClick and then one
    // onDoubleClick.
    clickPending_ = false;
    thirdClick_.doubleClicked(*event);
    if (event->button() != Qt::LeftButton || !plainClick(event->modifiers())) {
        QListView::mouseDoubleClickEvent(event);
        return;
    }
    const QModelIndex index = indexAt(event->position().toPoint());
    if (index.isValid() && onDoubleClick)
        onDoubleClick(index);
}

void SessionListWidget::keyPressEvent(QKeyEvent *event) {
    // Keys on the keypad carry this modifier, and with it left in, the keypad's Enter would fail
    // the comparisons with NoModifier below.
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    const int key = event->key();
    // Each callback says whether it took the key. On false, or with no callback set, the key goes
    // on down to QListView's own handling.
    if ((key == Qt::Key_Return || key == Qt::Key_Enter) && modifiers == Qt::NoModifier &&
        onReturn && onReturn()) {
        event->accept();
        return;
    }
    const bool sideways = key == Qt::Key_Right || key == Qt::Key_Left;
    if (sideways && modifiers == Qt::NoModifier && onFoldKey &&
        onFoldKey(currentIndex(), key == Qt::Key_Right)) {
        event->accept();
        return;
    }
    const bool upright = key == Qt::Key_Down || key == Qt::Key_Up;
    // Down is 1 and Up is -1. When the callback declines, the list makes its ordinary step.
    if (upright && modifiers == Qt::NoModifier && onStepAcrossGroups &&
        onStepAcrossGroups(key == Qt::Key_Down ? 1 : -1)) {
        event->accept();
        return;
    }
    if ((key == Qt::Key_Menu && modifiers == Qt::NoModifier) ||
        (key == Qt::Key_F10 && modifiers == Qt::ShiftModifier)) {
        // The menu of the row under the keyboard, drawn where that row is; no row, no menu.
        event->accept();
        if (!currentIndex().isValid())
            return;
        // The row's centre, in viewport coordinates, lets the menu handler's indexAt() find this
        // same row, so keyboard and mouse share one path to the menu.
        const QPoint at = visualRect(currentIndex()).center();
        QContextMenuEvent menu(QContextMenuEvent::Keyboard, at, viewport()->mapToGlobal(at),
                               event->modifiers());
        QApplication::sendEvent(this, &menu);
        return;
    }
    QListView::keyPressEvent(event);
}

void SessionListWidget::startDrag(Qt::DropActions) {
    // A drag is no click: its release selects nothing and reveals nothing.
    clickPending_ = false;
    // A null drag, as dragOf() gives for headers and folds, means that nothing is dragged.
    // QListView's own drag of the model's data is not used.
    if (QDrag *drag = makeDrag ? makeDrag(currentIndex()) : nullptr)
        drag->exec(Qt::MoveAction);
}

SessionListView::SessionListView(QWidget *parent) : QWidget(parent) {
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addLayout(makeHeader());
    copying_ = new CopyingLinesView;
    column->addWidget(copying_);
    failureBanner_ = new FailureBanner;
    failureBanner_->hide();
    column->addWidget(failureBanner_);
    column->addLayout(makeNotes());
    // The stretch gives the list all the height the other parts leave, which holds the undo strip
    // at the bottom.
    column->addWidget(makeContent(), 1);
    column->addWidget(makeUndoBar());
    // Comes last because it connects to the list's selection model, which setModel() puts in place
    // in makeContent(). Giving the list another model later would leave that connection on the old
    // selection model.
    wireList();
}

// The fold toggle with the filter bar beside it.
QHBoxLayout *SessionListView::makeHeader() {
    toggle_ = new QToolButton;
    toggle_->setAutoRaise(true);
    toggle_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    toggle_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    toggle_->setMinimumHeight(22);
    QFont font = toggle_->font();
    font.setBold(true);
    // Two points smaller, but at least 7: a 10 point font becomes 8 and an 8 point one becomes 7.
    // A font sized in pixels reports -1 and so ends at 7 as well.
    font.setPointSizeF(std::max(7.0, font.pointSizeF() - 2));
    toggle_->setFont(font);
    connect(toggle_, &QToolButton::clicked, this, &SessionListView::foldToggled);
    auto *header = new QHBoxLayout;
    header->setContentsMargins(8, 6, 10, 2);
    header->setSpacing(6);
    header->addWidget(toggle_);
    filterBar_ = new FilterBar;
    // Stays hidden until present() is given a filter bar state.
    filterBar_->hide();
    header->addWidget(filterBar_);
    return header;
}

QVBoxLayout *SessionListView::makeNotes() {
    // While a new installation's welcome runs, says what the list found; "Got it" puts it away
    // in every window for good.
    const NoteCard welcome =
        noteCard("welcomeNote", QString::fromUtf8(WelcomeContent::listNoteTitle));
    welcomeNote_ = welcome.frame;
    // Empty for now; present() fills in the text and decides whether the line about folds shows.
    welcomeNoteText_ = noteLine(QString());
    welcomeNoteFolds_ = noteLine(QString::fromUtf8(WelcomeContent::listNoteFolds));
    welcome.lines->addWidget(welcomeNoteText_);
    welcome.lines->addWidget(welcomeNoteFolds_);
    welcomeNoteButton_ = welcome.button;
    welcomeNoteButton_->setText(QString::fromUtf8(WelcomeContent::listNoteDismiss));
    connect(welcomeNoteButton_, &QPushButton::clicked, this,
            &SessionListView::welcomeNoteDismissed);
    // Explains the Earlier folds once; "Got it" puts it away for good.
    const NoteCard earlier =
        noteCard("earlierNote", QStringLiteral("Recent Folders shows what you've used lately"));
    earlierNote_ = earlier.frame;
    earlier.lines->addWidget(
        noteLine(QStringLiteral("The rest is under Earlier, and Settings can turn this off.")));
    earlierNoteButton_ = earlier.button;
    connect(earlierNoteButton_, &QPushButton::clicked, this,
            &SessionListView::earlierNoteDismissed);
    auto *notePlace = new QVBoxLayout;
    notePlace->setContentsMargins(10, 4, 10, 6);
    notePlace->addWidget(welcomeNote_);
    notePlace->addWidget(earlierNote_);
    return notePlace;
}

// The list, its placeholder and the spacer that stands in while the list is folded.
QWidget *SessionListView::makeContent() {
    // One page shows at a time, chosen at the end of present(); showsList() and showsPlaceholder()
    // read the answer back from the current page.
    content_ = new QStackedWidget;
    list_ = new SessionListWidget;
    list_->setFrameShape(QFrame::NoFrame);
    list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    list_->setUniformItemSizes(false);
    list_->setMouseTracking(true);
    // Counted in pixels, the scroll bar can pass through positions between rows, which the glide
    // in revealRow() needs to look smooth.
    list_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list_->viewport()->setAttribute(Qt::WA_Hover);
    list_->setItemDelegate(new SessionRowDelegate(list_));
    list_->setDragEnabled(true);
    list_->setDragDropMode(QAbstractItemView::DragOnly);
    list_->makeDrag = [this](const QModelIndex &index) { return dragOf(index); };
    model_ = new Model(this);
    list_->setModel(model_);
    placeholder_ = new EmptyStateView;
    spacer_ = new QWidget;
    content_->addWidget(list_);
    content_->addWidget(placeholder_);
    content_->addWidget(spacer_);
    return content_;
}

// The strip that reports the last archive change and offers to reverse it, with the key of the
// window's Undo before its button.
QWidget *SessionListView::makeUndoBar() {
    // The divider over the strip goes and comes with it.
    undoBar_ = new QWidget;
    auto *stack = new QVBoxLayout(undoBar_);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    stack->addWidget(new Divider);
    auto *strip = new QWidget;
    stack->addWidget(strip);
    // Without this the strip would not paint the Window colour set in its palette below.
    strip->setAutoFillBackground(true);
    QPalette faint = strip->palette();
    QColor ground = Colors::quaternaryText(faint);
    ground.setAlphaF(ground.alphaF() * 0.5f);
    faint.setColor(QPalette::Window, ground);
    strip->setPalette(faint);
    auto *undoRow = new QHBoxLayout(strip);
    undoRow->setContentsMargins(10, 6, 10, 6);
    undoRow->setSpacing(8);
    undoMessage_ = new CutLabel(2);
    QFont caption = undoMessage_->font();
    caption.setPointSizeF(std::max(7.0, caption.pointSizeF() - 1));
    undoMessage_->setFont(caption);
    undoKey_ = new QLabel(toQString(Shortcuts::displayText("undo", Shortcuts::Context::editor)));
    QFont key = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // Measured from the caption, which is already a point smaller: a 10 point font gives a caption
    // of 9 and a key of 8.5, each held to at least 7.
    key.setPointSizeF(std::max(7.0, caption.pointSizeF() - 0.5));
    undoKey_->setFont(key);
    QPalette keyInk = undoKey_->palette();
    keyInk.setColor(QPalette::WindowText, Colors::tertiaryText(keyInk));
    undoKey_->setPalette(keyInk);
    undoKey_->hide();
    undoButton_ = new QPushButton("Undo");
    undoRow->addWidget(undoMessage_, 1);
    undoRow->addSpacing(4);
    undoRow->addWidget(undoKey_);
    undoRow->addWidget(undoButton_);
    connect(undoButton_, &QPushButton::clicked, this, &SessionListView::undoArchiveAsked);
    undoBar_->hide();
    return undoBar_;
}

// What the list's clicks, keys and menu ask for.
void SessionListView::wireList() {
    // This fires for changes made by present() too; selectionWasEdited() tells the two apart by
    // applying_.
    connect(list_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { selectionWasEdited(); });
    list_->onClick = [this](const QModelIndex &index) { clicked(index); };
    list_->onDoubleClick = [this](const QModelIndex &index) {
        const SessionListItem *item = itemAt(index);
        if (!item)
            return;
        // The first press of a double click has already toggled a header or fold through onClick.
        // Treating the double click as another click lets two quick clicks do what two slow ones
        // do.
        if (item->kind != SessionListItem::Kind::session) {
            clicked(index);
            return;
        }
        Q_EMIT sessionDoubleClicked(*item->session);
    };
    list_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(list_, &QWidget::customContextMenuRequested, this, [this](const QPoint &at) {
        // The point comes in the viewport's coordinates, hence the viewport for the global
        // position as well. Empty space and the Earlier folds ask for no menu.
        const SessionListItem *item = itemAt(list_->indexAt(at));
        const QPoint global = list_->viewport()->mapToGlobal(at);
        if (item && item->session)
            Q_EMIT sessionMenuAsked(*item->session, global);
        else if (item && item->kind == SessionListItem::Kind::groupHeader && item->group)
            Q_EMIT groupMenuAsked(*item->group, global);
    });
    list_->onFoldKey = [this](const QModelIndex &index, bool open) {
        const SessionListItem *item = itemAt(index);
        // Right on a closed header opens it and Left on an open one closes it. When the line
        // already stands as asked, or is a session row, false leaves the key to the list.
        if (!item || item->kind == SessionListItem::Kind::session || item->isExpanded == open)
            return false;
        clicked(index);
        return true;
    };
    list_->onReturn = [this] {
        // Return acts on the selected rows, not on the current one. With none selected it is
        // declined, and the key goes on to the list.
        std::vector<SessionKey> keys = selectedKeys();
        return !keys.empty() && onOpenSelection && onOpenSelection(std::move(keys));
    };
    // The view's callback is looked up when the key is pressed, so its owner may set it after
    // construction.
    list_->onStepAcrossGroups = [this](int direction) {
        return onStepAcrossGroups && onStepAcrossGroups(direction);
    };
}

QLabel *SessionListView::undoMessage() const {
    return undoMessage_;
}

bool SessionListView::showsList() const {
    return content_->currentWidget() == list_;
}

bool SessionListView::showsPlaceholder() const {
    return content_->currentWidget() == placeholder_;
}

void SessionListView::present(SessionListState state) {
    const QString title = toQString(state.title);
    toggle_->setText(title);
    toggle_->setArrowType(state.isExpanded ? Qt::DownArrow : Qt::RightArrow);
    toggle_->setToolTip(toQString(SessionListPresentation::toggleHelp(state.isExpanded)));
    toggle_->setAccessibleName(title);
    toggle_->setAccessibleDescription(state.isExpanded ? QStringLiteral("Expanded")
                                                       : QStringLiteral("Collapsed"));
    if (state.filterBar)
        filterBar_->present(*state.filterBar);
    if (state.failure)
        failureBanner_->present(state.failure->first, state.failure->second);
    else
        failureBanner_->hide();
    copying_->present(std::move(state.copyingLines));

    // Both notes speak of the list, so folding the column hides them along with it.
    earlierNote_->setVisible(state.isExpanded && state.showsEarlierNote);
    welcomeNote_->setVisible(state.isExpanded && state.welcomeNote);
    if (state.welcomeNote) {
        welcomeNoteText_->setText(toQString(state.welcomeNote->text));
        welcomeNoteFolds_->setVisible(state.welcomeNote->folds);
    }
    undoBar_->setVisible(state.undoMessage.has_value());
    const QString undoText = state.undoMessage ? toQString(*state.undoMessage) : QString();
    undoMessage_->setFullText(undoText);
    undoBar_->setAccessibleName(undoText);
    undoKey_->setVisible(state.undoShowsShortcut);

    // Must be read before setItems() below, which moves the items out of the state; afterwards
    // their emptiness would say nothing about the list.
    const bool isEmpty = state.items.empty();
    // The placeholder stands alone: no fold header over a list that is not there, and no
    // computer filter beside it unless the filter is what emptied the list (it is the way back,
    // as the Archived chip is to archived sessions).
    const bool placeholderAlone = state.isExpanded && state.placeholder && isEmpty;
    // Take an expanded, empty list with a placeholder. If a computer is filtered or archived
    // sessions are shown, both the toggle and the bar stay. If the bar merely offers the Archived
    // chip, the bar stays and the toggle goes. With neither, the placeholder stands alone.
    const bool filterNarrows = state.filterBar && (state.filterBar->filter.machine.has_value() ||
                                                   state.filterBar->filter.showArchived);
    const bool barHasWayBack = filterNarrows || (state.filterBar && state.filterBar->showsArchived);
    toggle_->setVisible(!placeholderAlone || filterNarrows);
    filterBar_->setVisible(state.filterBar.has_value() && (!placeholderAlone || barHasWayBack));
    // Replacing the lines can drop selected rows, and applySelection() changes the selection as
    // well; neither may be reported as an edit by the user.
    applying_ = true;
    // The lines go in first: setMoment() announces a change for the rows then in the model, and
    // applySelection() looks its keys up among them.
    model_->setItems(std::move(state.items));
    model_->setMoment(state.now);
    applySelection(state.selection);
    applying_ = false;

    // The list, or its placeholder, keeps its least height however much the parts above and
    // below it take; folded, the spacer asks for none.
    content_->setMinimumHeight(state.isExpanded ? listLeastHeight : 0);
    if (!state.isExpanded) {
        // Folding swaps the page and does not hide the stack, whose stretch still fills the column
        // above the undo strip.
        content_->setCurrentWidget(spacer_);
    } else if (state.placeholder && isEmpty) {
        placeholder_->set(state.placeholder->symbol, state.placeholder->title,
                          state.placeholder->description);
        content_->setCurrentWidget(placeholder_);
    } else {
        // Also reached by an empty list without a placeholder, which then shows as a bare list.
        content_->setCurrentWidget(list_);
    }
}

// Changes the lines only: the moment, the header and the notes stay as the last present() left
// them, and no selection is applied. The flag is still needed, because a line that leaves may take
// its selection with it.
void SessionListView::presentLines(SessionListItems items) {
    applying_ = true;
    model_->setItems(std::move(items));
    applying_ = false;
}

// Lines without a session, the headers and folds, give no drag. The dragged label takes its words
// from the row's display text.
QDrag *SessionListView::dragOf(const QModelIndex &index) {
    const SessionListItem *item = itemAt(index);
    if (!item || !item->session)
        return nullptr;
    return DraggedTab::make(*list_, *item->session, index.data(Qt::DisplayRole).toString(),
                            RowPainting::calloutFont(list_->font()));
}

void SessionListView::revealRow(const std::string &key) {
    const int row = model_->rowOf(key);
    // A key that is not in the list, such as that of a session under a collapsed group, scrolls
    // nothing.
    if (row < 0)
        return;
    const QModelIndex index = model_->index(row);
    // To the middle, inside a short ease-out. The keyboard goes on from the row, whose selection
    // the window model already set; making it current scrolls too, so that is part of the glide.
    ScrollGlide::reveal(*list_->verticalScrollBar(), [this, index] {
        list_->selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
        list_->scrollTo(index, QAbstractItemView::PositionAtCenter);
    });
}

// Null for a row out of range and likewise for a header or fold, so callers must check even when
// the row exists.
const SessionRowPresentation *SessionListView::rowPresentation(int row) const {
    if (row < 0 || row >= model_->rowCount())
        return nullptr;
    return model_->presentation(model_->item(row));
}

// Keys with no line in the list are passed over. Headers and folds are skipped too, even if one of
// their keys were given.
void SessionListView::applySelection(const std::unordered_set<std::string> &keys) {
    QItemSelection selection;
    // Most deliveries select nothing: a long list is then not looked through.
    for (int row = 0; !keys.empty() && row < model_->rowCount(); ++row)
        if (const SessionListItem &item = model_->item(row);
            item.session && keys.contains(item.key)) {
            const QModelIndex index = model_->index(row);
            selection.select(index, index);
        }
    // An equal selection is left as it is, which spares the list a needless change.
    if (selection == list_->selectionModel()->selection())
        return;
    list_->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
}

void SessionListView::selectionWasEdited() {
    if (applying_)
        return;
    Q_EMIT selectionEdited(selectedKeys());
}

// Walks the rows from the top, so the keys come in the order listed and not in the order they were
// selected.
std::vector<SessionKey> SessionListView::selectedKeys() const {
    std::vector<SessionKey> keys;
    for (int row = 0; row < model_->rowCount(); ++row)
        if (const SessionListItem &item = model_->item(row);
            item.session && list_->selectionModel()->isRowSelected(row, QModelIndex()))
            keys.push_back(*item.session);
    return keys;
}

const SessionListItem *SessionListView::itemAt(const QModelIndex &index) const {
    // An index can be valid in itself and still lie past the end of a list that has since become
    // shorter.
    if (!index.isValid() || index.row() >= model_->rowCount())
        return nullptr;
    return &model_->item(index.row());
}

void SessionListView::clicked(const QModelIndex &index) {
    const SessionListItem *item = itemAt(index);
    if (!item)
        return;
    switch (item->kind) {
    case SessionListItem::Kind::groupHeader:
        // The signal carries the state wanted, not merely that a toggle happened. The line itself
        // is const and keeps its old isExpanded until new lines are handed in.
        if (item->group)
            Q_EMIT groupToggled(*item->group, !item->isExpanded);
        return;
    // Alt is read at the moment of the click and only passed along; what it adds to the toggle is
    // up to the receiver.
    case SessionListItem::Kind::earlier:
        if (item->group)
            Q_EMIT earlierToggled(*item->group, !item->isExpanded,
                                  QApplication::keyboardModifiers().testFlag(Qt::AltModifier));
        return;
    case SessionListItem::Kind::earlierFolders:
        Q_EMIT earlierFoldersToggled(!item->isExpanded);
        return;
    case SessionListItem::Kind::session:
        break;
    }
    // Relies on every line of the session kind carrying its key, as sessionLine() makes them; the
    // other kinds have returned above.
    Q_EMIT sessionClicked(*item->session);
}

} // namespace corvane::ui
