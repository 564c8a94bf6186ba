/*
 * Shows one session as a row and turns mouse input into revealing, opening, dragging or a menu.
 * render, bound through live_, gathers the current state with inputs, has
 * CompactSessionRowPresentation::make turn it into shown_, and copies that onto the child widgets;
 * resizeEvent and paintEvent work from what it left. The mouse handlers share pressedAt_, set by a
 * left press and cleared by a drag or a release, so one press ends as a click or a drag, not both.
 */
#include "CorvaneUI/Views/Sidebar/CompactSessionRow.h"

#include "CorvaneUI/Kit/Colors.h"
#include "CorvaneUI/Kit/Icons.h"
#include "CorvaneUI/Kit/QtText.h"
#include "CorvaneUI/Runner/RunLookup.h"
#include "CorvaneUI/Runner/RunReports.h"
#include "CorvaneUI/Views/Common/DraggedTab.h"
#include "CorvaneUI/Views/Common/MachineIcon.h"
#include "CorvaneUI/Views/Common/ScaledLabel.h"
#include "CorvaneUI/Views/Common/SessionTexts.h"
#include "CorvaneUI/WindowModel/TabNavigation.h"
#include "CorvaneUI/WindowModel/TabOpening.h"
#include "CorvaneUI/WindowModel/WindowMachines.h"
#include "CorvaneUI/WindowModel/WindowTabs.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDrag>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>

#include <utility>

namespace corvane::ui {

namespace {

// A click with a modifier belongs to the list's selection, not to the row.
bool isPlain(const QMouseEvent *event) {
    return !(event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::MetaModifier));
}

} // namespace

// The closure keeps its own copy of the facets and each row copies them again, but the references
// inside still point at the window's tabs, opening and navigation, which have to outlive the rows.
ProjectsSectionView::SessionRow CompactSessionRow::maker(Facets facets) {
    return [facets = std::move(facets)](const SessionSummary &session, const UserProject &project,
                                        std::optional<std::string> folder,
                                        UndoManager *undo) -> QWidget * {
        SessionActionsMenu::Options options;
        options.undo = undo;
        // Made without a parent, so whoever calls the closure has to give the row one or delete
        // it.
        return new CompactSessionRow(facets, session, project, std::move(folder),
                                     std::move(options));
    };
}

CompactSessionRow::CompactSessionRow(const Facets &facets, SessionSummary session,
                                     std::optional<UserProject> project,
                                     std::optional<std::string> folder,
                                     SessionActionsMenu::Options menuOptions, QWidget *parent)
    : QWidget(parent), facets_(facets), session_(std::move(session)), folder_(std::move(folder)),
      menuOptions_(std::move(menuOptions)), dot_(new LiveDotView(this)), agent_(new QLabel(this)),
      title_(scaledLabel(this, 0.95)), folderLabel_(scaledLabel(this, 0.85)),
      attention_(scaledLabel(this, 0.85)), machine_(new QLabel(this)),
      elsewhere_(new QLabel(this)) {
    // These three are set whatever the caller passed in its menu options.
    menuOptions_.honoursSelection = false;
    menuOptions_.offersGrid = false;
    menuOptions_.inProject = std::move(project);
    auto *row = new QHBoxLayout(this);
    // The left margin is the 16 pixels paintEvent leaves outside the highlight plus 7 of padding
    // inside it, matching the 7 on the right.
    row->setContentsMargins(16 + 7, 3, 7, 3);
    row->setSpacing(7);
    // Ignored keeps the text's own width out of the layout, so setting a shortened title can't
    // resize the label it was measured against. When both labels are shown they share the spare
    // width 3 to 1: of 200 pixels, 150 and 50.
    title_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    folderLabel_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    row->addWidget(dot_, 0, Qt::AlignVCenter);
    row->addWidget(agent_, 0, Qt::AlignVCenter);
    row->addWidget(title_, 3);
    row->addSpacing(4);
    row->addWidget(folderLabel_, 1);
    for (QWidget *mark : std::initializer_list<QWidget *>{attention_, machine_, elsewhere_})
        row->addWidget(mark, 0, Qt::AlignVCenter);
    folderLabel_->setForegroundRole(QPalette::PlaceholderText);
    folderLabel_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    elsewhere_->setPixmap(Icons::named("macwindow").pixmap(10, 10));
    elsewhere_->setToolTip(QString::fromUtf8(shownElsewhereHelp));
    setCursor(Qt::PointingHandCursor);
    live_.rebind(this, [this] { render(); });
}

CompactSessionRowInputs CompactSessionRow::inputs() const {
    CompactSessionRowInputs in(session_);
    in.folder = folder_;
    // Without a lookup the session counts as not running, and activity and unread turn keep their
    // empty defaults.
    if (const SessionTexts::RunParts &runs = facets_.texts.runs;
        runs.lookup && runs.lookup->runningKey(session_)) {
        in.isRunning = true;
        in.activity = runs.lookup->activity(session_);
        in.hasUnreadTurn = runs.reports && runs.reports->hasUnreadTurn(session_);
    }
    if (const auto badge = SessionTexts::machineBadge(facets_.texts, session_.machine()))
        in.machineName = badge->name;
    in.isShownElsewhere = facets_.tabs.isHeldElsewhere(session_.key());
    in.isInFront = facets_.navigation.isInFront(session_);
    return in;
}

// The title is cut to the width the row gives it, which is known only once the row is laid out.
void CompactSessionRow::elideTitle() {
    const QFontMetrics metrics(title_->font());
    // Cut from the full title in shown_, not from the label's text, so a row that grows gets its
    // letters back. The width is taken as at least 40, which covers a label not laid out yet.
    title_->setText(metrics.elidedText(toQString(shown_.title), Qt::ElideMiddle,
                                       std::max(40, title_->width())));
}

void CompactSessionRow::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    elideTitle();
}

void CompactSessionRow::render() {
    shown_ = CompactSessionRowPresentation::make(inputs());
    dot_->show(shown_.dot);
    agent_->setPixmap(Icons::agentMark(shown_.provider).pixmap(12, 12));
    elideTitle();
    title_->setForegroundRole(shown_.isTitleDimmed ? QPalette::PlaceholderText
                                                   : QPalette::WindowText);
    folderLabel_->setVisible(shown_.folder.has_value());
    folderLabel_->setText(toQString(shown_.folder.value_or("")));
    attention_->setVisible(shown_.attention.has_value());
    if (shown_.attention) {
        attention_->setPixmap(Icons::tinted(shown_.attention->symbol, 11,
                                            resolve(shown_.attention->color, palette())));
        attention_->setToolTip(toQString(shown_.attention->help));
    }
    machine_->setVisible(shown_.showsMachine);
    // The presentation says only whether a badge is shown, so the badge itself is looked up again
    // for its picture.
    if (const auto badge = SessionTexts::machineBadge(facets_.texts, session_.machine()))
        machine_->setPixmap(MachineIcon::pixmap(*badge, 10, palette()));
    elsewhere_->setVisible(shown_.showsElsewhere);
    highlight_.reset();
    if (shown_.hasInFrontHighlight) {
        highlight_ =
            InFrontHighlight::make(SessionTexts::theme(facets_.texts.runs, session_),
                                   InFrontHighlight::Edge::leading, 6, Colors::isDark(palette()));
    }
    setToolTip(toQString(facets_.texts.machines.rowHelp(session_)));
    setAccessibleName(toQString(shown_.accessibilityLabel));
    // The highlight is painted by the row itself, not by a child, so a change in it alone needs
    // this repaint.
    update();
}

void CompactSessionRow::paintEvent(QPaintEvent *) {
    if (!highlight_)
        return;
    QPainter painter(this);
    highlight_->paint(painter, QRectF(rect()).adjusted(16, 0, 0, 0));
}

void CompactSessionRow::mousePressEvent(QMouseEvent *event) {
    // The third click of a triple click may still start a drag, but clicks nothing.
    isThirdClick_ = thirdClick_.isThirdClick(*event);
    if (event->button() == Qt::LeftButton)
        pressedAt_ = event->position().toPoint();
    // The base class ignores the event, so the press also goes on to the parent widget.
    QWidget::mousePressEvent(event);
}

void CompactSessionRow::mouseMoveEvent(QMouseEvent *event) {
    // With a drag distance of 10, moving 6 right and 3 down adds up to 9 and is not yet a drag; 7
    // and 3 is.
    if (!pressedAt_ || (event->position().toPoint() - *pressedAt_).manhattanLength() <
                           QApplication::startDragDistance())
        return;
    // Cleared before the drag starts, so neither a later move nor the release can use this press
    // again.
    pressedAt_.reset();
    DraggedTab::drag(*this, session_.key(), toQString(session_.displayName()), title_->font());
}

void CompactSessionRow::mouseReleaseEvent(QMouseEvent *event) {
    const bool clicked = pressedAt_ && event->button() == Qt::LeftButton &&
                         rect().contains(event->position().toPoint());
    pressedAt_.reset();
    if (clicked && isPlain(event) && !std::exchange(isThirdClick_, false))
        facets_.opening.revealByClick(session_);
}

// Qt sends this in place of the second press, so pressedAt_ stays empty and the release that
// follows reveals nothing. The first click has already revealed the session by then.
void CompactSessionRow::mouseDoubleClickEvent(QMouseEvent *event) {
    thirdClick_.doubleClicked(*event);
    if (event->button() == Qt::LeftButton && isPlain(event))
        facets_.opening.openAndResume(session_);
}

std::vector<SessionMenuEntry> CompactSessionRow::menuEntries() const {
    return facets_.menu.entries(session_, menuOptions_);
}

void CompactSessionRow::contextMenuEvent(QContextMenuEvent *event) {
    // popup returns at once, so the menu can't live on the stack: it deletes itself on closing, or
    // goes with the row if that is destroyed first.
    auto *menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    facets_.menu.fill(*menu, session_, menuOptions_);
    menu->popup(event->globalPos());
}

} // namespace corvane::ui
