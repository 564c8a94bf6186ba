/*
 * Draws the sidebar's foldable project section: a header, a note about former favorites, and a
 * scrolling column of project rows with their sessions. The section's click handlers change the
 * shared state behind facets_ and leave the widgets alone; render(), bound through LiveUpdate,
 * reads that state and rebuilds the rows from scratch. Rows are thus short-lived, so handlers
 * capture ids and copies instead of references into a section. A ProjectRowWidget knows only how
 * to paint itself and report clicks, menus and drops through its callbacks, which addBlock()
 * connects to the facets.
 */
#include "CorvaneUI/Views/Projects/ProjectsSectionView.h"

#include "CorvaneUI/Browser/UserProjects.h"
#include "CorvaneUI/Kit/Icons.h"
#include "CorvaneUI/Kit/LiveUpdate.h"
#include "CorvaneUI/Kit/QtText.h"
#include "CorvaneUI/Kit/UndoManager.h"
#include "CorvaneUI/Views/Projects/ProjectDrop.h"
#include "CorvaneUI/Views/Projects/ProjectMenus.h"
#include "CorvaneUI/Views/Projects/ProjectsPresentation.h"
#include "CorvaneUI/WindowModel/EarlierFolds.h"
#include "CorvaneUI/WindowModel/ProjectOperations.h"
#include "CorvaneUI/WindowModel/ProjectSections.h"
#include "CorvaneUI/WindowModel/WindowTabs.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QFrame>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace corvane::ui {

namespace {

// The factor applies to the font passed in, so scaling an already scaled font compounds. Bold is
// set either way: leaving the argument out clears it.
QFont scaled(QFont font, double factor, bool bold = false) {
    font.setPointSizeF(font.pointSizeF() * factor);
    font.setBold(bold);
    return font;
}

// A flat button that reads as a fold: an arrow, then its title.
QToolButton *foldButton(const QString &title, bool open, QWidget *parent) {
    // The arrow and description show `open` as it was at creation. The button does not flip itself
    // on a click; the owner changes the state and then redraws or replaces the button.
    auto *button = new QToolButton(parent);
    button->setAutoRaise(true);
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->setArrowType(open ? Qt::DownArrow : Qt::RightArrow);
    button->setText(title);
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    button->setAccessibleName(title);
    button->setAccessibleDescription(toQString(ProjectsPresentation::foldValue(open)));
    return button;
}

// The rows at their natural height while they fit; a scroll view once they do not.
class FittingScrollArea : public QScrollArea {
public:
    using QScrollArea::QScrollArea;
    // QScrollArea caps its own hint, which would make a long list scroll too early. The rows' full
    // height plus the frame on both sides is asked for instead: rows 300 high with no frame give
    // 300.
    QSize sizeHint() const override {
        if (!widget())
            return QScrollArea::sizeHint();
        const QSize natural = widget()->sizeHint();
        return {natural.width(), natural.height() + 2 * frameWidth()};
    }
    QSize minimumSizeHint() const override {
        // Allows shrinking to four text lines, but never asks for more than the rows need. With
        // 16-pixel lines the floor is 64, and for rows 40 high it is 40. The zero width lets the
        // sidebar get narrower than the rows' hint.
        return {0, std::min(sizeHint().height(), fontMetrics().height() * 4)};
    }
};

} // namespace

// --- ProjectRowWidget ---

ProjectRowWidget::ProjectRowWidget(const ProjectSection &section, bool expanded, QWidget *parent)
    : QWidget(parent), section_(section), expanded_(expanded) {
    // Without this Qt delivers no drag or drop events to the row.
    setAcceptDrops(true);
    setCursor(Qt::PointingHandCursor);
    setToolTip(toQString(ProjectsPresentation::rowHelp(section.project)));
    setAccessibleName(toQString(ProjectsPresentation::rowAccessibleName(section.project)));
    setAccessibleDescription(toQString(ProjectsPresentation::foldValue(expanded)));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize ProjectRowWidget::sizeHint() const {
    // The vertical policy is Fixed, so this height is the one the row gets; the width is only a
    // wish, since the row expands sideways.
    return {120, fontMetrics().height() + 8};
}

void ProjectRowWidget::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Holds for everything painted after it, the drop highlight included, so an archived row is
    // dimmed as a whole.
    painter.setOpacity(ProjectsPresentation::rowOpacity(section_.project));
    if (isDropTarget_) {
        QColor accent = palette().color(QPalette::Highlight);
        accent.setAlphaF(0.18);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), 5, 5);
        painter.fillPath(shape, accent);
    }
    const QColor secondary = palette().color(QPalette::PlaceholderText);
    // `x` walks from left to right past each part. With a font height of 16 the chevron's box is 7
    // to 15, the icon starts at 22 and is 14 wide, and the name starts at 43. In a row 200 wide
    // that leaves 150 for the name, with 7 kept free at the right.
    int x = 7;
    const int middle = height() / 2;
    // The chevron: right while folded, down while the block is open.
    painter.save();
    // Moves the origin to the middle of the chevron's box, so the rotation turns the
    // right-pointing path in place until it points down. The restore() afterwards brings back
    // plain row coordinates for the icon and name.
    painter.translate(x + 4, middle);
    if (expanded_)
        painter.rotate(90);
    QPainterPath chevron;
    chevron.moveTo(-2, -4);
    chevron.lineTo(2, 0);
    chevron.lineTo(-2, 4);
    painter.setPen(QPen(secondary, 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawPath(chevron);
    painter.restore();
    x += 8 + 7;
    const int icon = fontMetrics().height() - 2;
    Icons::named("rectangle.stack").paint(&painter, QRect(x, middle - icon / 2, icon, icon));
    x += icon + 7;
    painter.setPen(palette().color(QPalette::WindowText));
    // Cut in the middle, so names that differ only at their end stay distinguishable.
    const QString name = fontMetrics().elidedText(toQString(section_.project.name), Qt::ElideMiddle,
                                                  width() - x - 7);
    painter.drawText(QRect(x, 0, width() - x - 7, height()), Qt::AlignVCenter | Qt::AlignLeft,
                     name);
}

void ProjectRowWidget::mouseReleaseEvent(QMouseEvent *event) {
    // Acts on release and only inside the row, so pressing and then moving off the row cancels the
    // click.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) &&
        onClick)
        onClick();
}

void ProjectRowWidget::contextMenuEvent(QContextMenuEvent *event) {
    // The position is given in screen coordinates, as QMenu::popup() expects.
    if (onMenu)
        onMenu(event->globalPos());
}

void ProjectRowWidget::dragEnterEvent(QDragEnterEvent *event) {
    // Leaving the event unaccepted means Qt sends no drop here, and the row stays unlit for drags
    // it has no use for.
    if (!ProjectDrop::carriesSessions(event->mimeData()))
        return;
    event->acceptProposedAction();
    isDropTarget_ = true;
    update();
}

void ProjectRowWidget::dragLeaveEvent(QDragLeaveEvent *) {
    isDropTarget_ = false;
    update();
}

void ProjectRowWidget::dropEvent(QDropEvent *event) {
    // A drop ends the drag without a leave event, so the highlight has to be cleared here too.
    isDropTarget_ = false;
    update();
    const std::vector<SessionKey> keys = ProjectDrop::keys(event->mimeData());
    // onDrop runs only when at least one key was read, and its result says whether the sessions
    // were taken. Any other outcome is ignored, which tells the drag's source that nothing was
    // dropped.
    if (!keys.empty() && onDrop && onDrop(keys))
        event->acceptProposedAction();
    else
        event->ignore();
}

// --- ProjectsSectionView ---

ProjectsSectionView::ProjectsSectionView(const Facets &facets, const Services &services,
                                         UndoManager *undo, QWidget *parent)
    : QWidget(parent), facets_(facets), services_(services), undo_(undo),
      header_(foldButton("Projects", true, this)), note_(new QFrame(this)), noteTitle_(new QLabel),
      body_(new QWidget(this)), scroll_(new FittingScrollArea(this)) {
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    header_->setFont(scaled(font(), 0.8, true));
    header_->setContentsMargins(8, 8, 10, 4);
    header_->setContextMenuPolicy(Qt::CustomContextMenu);
    column->addWidget(header_);
    connect(header_, &QToolButton::clicked, this, [this] {
        // Only the state changes here; the arrow, help and body follow in render().
        facets_.projects.setProjectsExpanded(!facets_.projects.isProjectsExpanded());
    });
    connect(header_, &QToolButton::customContextMenuRequested, this, [this](const QPoint &at) {
        // popup() returns at once, so the menu has to live on the heap past this handler; it
        // deletes itself when closed.
        auto *menu = new QMenu(this);
        menu->setAttribute(Qt::WA_DeleteOnClose);
        // The empty list starts the new project without any sessions, unlike the menu for chosen
        // sessions.
        menu->addAction(QStringLiteral("New Project\u2026"), this,
                        [this] { facets_.operations.showNewProject({}); });
        menu->popup(header_->mapToGlobal(at));
    });

    auto *body = new QVBoxLayout(body_);
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(0);
    // The note about favourite folders that became projects.
    auto *note = new QVBoxLayout(note_);
    note->setContentsMargins(10, 10, 10, 10);
    note->setSpacing(6);
    noteTitle_->setFont(scaled(font(), 0.95, true));
    noteTitle_->setWordWrap(true);
    auto *noteText = new QLabel(QString::fromUtf8(ProjectsPresentation::favoritesText));
    noteText->setFont(scaled(font(), 0.85));
    noteText->setWordWrap(true);
    noteText->setForegroundRole(QPalette::PlaceholderText);
    auto *gotIt = new QPushButton(QStringLiteral("Got it"));
    auto *noteButtons = new QHBoxLayout;
    noteButtons->addStretch(1);
    noteButtons->addWidget(gotIt);
    note->addWidget(noteTitle_);
    note->addWidget(noteText);
    note->addLayout(noteButtons);
    note_->setFrameShape(QFrame::StyledPanel);
    note_->setAutoFillBackground(true);
    connect(gotIt, &QPushButton::clicked, this, [this] {
        // The projects can be null, in which case render() does not show the note either.
        if (UserProjects *projects = services_.projects)
            projects->dismissFavoritesNote();
    });
    auto *noteInset = new QHBoxLayout;
    noteInset->setContentsMargins(10, 0, 10, 6);
    noteInset->addWidget(note_);
    body->addLayout(noteInset);

    // The rows take the viewport's width. With the horizontal bar off, a long name is cut by its
    // row instead of scrolling sideways.
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Maximum makes the size hint the upper bound: a short list does not stretch, and a long one
    // shrinks towards the minimum hint and scrolls.
    scroll_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    body->addWidget(scroll_);
    column->addWidget(body_);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);

    // Bound last, because render() reaches into the header, note, body and scroll area set up
    // above.
    LiveUpdate::bind(this, [this] { render(); });
}

// Lists the widgets of the current build from top to bottom: project rows, session rows, empty
// lines and folds alike. The trailing stretch has no widget and is skipped, and before the first
// build the list is empty. The pointers are good only until the next renderRows().
std::vector<QWidget *> ProjectsSectionView::rows() const {
    std::vector<QWidget *> found;
    if (QWidget *content = scroll_->widget())
        if (QLayout *layout = content->layout())
            for (int i = 0; i < layout->count(); ++i)
                if (QWidget *widget = layout->itemAt(i)->widget())
                    found.push_back(widget);
    return found;
}

void ProjectsSectionView::render() {
    const bool expanded = facets_.projects.isProjectsExpanded();
    header_->setArrowType(expanded ? Qt::DownArrow : Qt::RightArrow);
    header_->setToolTip(toQString(ProjectsPresentation::headerHelp(expanded)));
    header_->setAccessibleDescription(toQString(ProjectsPresentation::foldValue(expanded)));
    // Hides the note and the rows together, leaving just the header.
    body_->setVisible(expanded);
    const UserProjects *projects = services_.projects;
    // Having no projects object and having no favorites to tell about look the same from here on:
    // no note.
    const std::optional<std::int64_t> favorites =
        projects ? projects->fromFavorites() : std::nullopt;
    note_->setVisible(expanded && favorites.has_value());
    if (favorites)
        noteTitle_->setText(toQString(ProjectsPresentation::favoritesTitle(*favorites)));
    // A folded section skips the rebuild, so its hidden rows can be out of date; unfolding comes
    // through here again and replaces them.
    if (expanded)
        renderRows();
    updateGeometry();
}

void ProjectsSectionView::renderRows() {
    // Read before the swap below, since replacing the widget changes the bar's range and can move
    // it.
    const int scrolled = scroll_->verticalScrollBar() ? scroll_->verticalScrollBar()->value() : 0;
    // Built without a parent and handed over when complete, so a half-filled list never shows.
    auto *content = new QWidget;
    auto *rows = new QVBoxLayout(content);
    rows->setContentsMargins(6, 0, 6, 6);
    rows->setSpacing(1);
    for (const ProjectSection &section : facets_.projects.projectSections())
        addBlock(rows, section);
    const std::vector<ProjectSection> archived = facets_.projects.archivedProjectSections();
    // The archived heading appears only when there is something under it.
    if (!archived.empty()) {
        const bool open = facets_.projects.isArchivedProjectsOpen();
        QToolButton *fold =
            foldButton(QString::fromUtf8(ProjectsPresentation::archivedTitle), open, content);
        fold->setFont(scaled(font(), 0.85));
        fold->setToolTip(QString::fromUtf8(ProjectsPresentation::archivedHelp));
        // Reads the state at the click, not the `open` captured for drawing.
        connect(fold, &QToolButton::clicked, this, [this] {
            facets_.projects.setArchivedProjectsOpen(!facets_.projects.isArchivedProjectsOpen());
        });
        rows->addWidget(fold);
        if (open)
            for (const ProjectSection &section : archived)
                addBlock(rows, section);
    }
    // Takes up spare height, so a few rows stay together at the top instead of spreading out.
    rows->addStretch(1);
    scroll_->setWidget(content); // the old rows go with their widget
    // The bar clamps the value to its range: if the new rows are shorter than the old position,
    // the list ends up at its bottom.
    scroll_->verticalScrollBar()->setValue(scrolled);
    // The natural height changed with the rows: let the column lay the section out again.
    scroll_->updateGeometry();
}

// Appends one project's block in display order: its row, then either the empty line or the current
// sessions, then the Earlier fold and, if open, its sessions. Three current and five earlier
// sessions make five widgets with the fold closed and ten with it open.
void ProjectsSectionView::addBlock(QVBoxLayout *rows, const ProjectSection &section) {
    const UserProjectID id = section.project.id();
    const bool expanded = facets_.projects.isExpanded(id);
    auto *row = new ProjectRowWidget(section, expanded);
    row->onClick = [this, id] { facets_.projects.toggleExpansion(id); };
    // Copied for the menu handler: `section` refers to a list that is gone once rendering ends,
    // while the row lives on.
    const UserProject project = section.project;
    row->onMenu = [this, project](const QPoint &at) {
        auto *menu = new QMenu(this);
        menu->setAttribute(Qt::WA_DeleteOnClose);
        // The entries are made when the menu opens, not with the row, though `project` is still
        // the one from the last render.
        ProjectMenus::fill(menu, facets_.projectMenu(project, undo_.data()));
        menu->popup(at);
    };
    row->onDrop = [this, id](const std::vector<SessionKey> &keys) {
        std::vector<SessionSummary> sessions;
        // A key can stand for more than one session, or for none, so the sessions of all keys are
        // gathered before the change is made as one call.
        for (const SessionKey &key : keys)
            for (SessionSummary &session : facets_.operations.sessionsForDrop(key))
                sessions.push_back(std::move(session));
        // Returning false makes the row's dropEvent() ignore the drop.
        if (sessions.empty())
            return false;
        // `true` means into the project: dropping sessions only adds, unlike the menu, which
        // toggles.
        facets_.operations.setMembership(true, sessions, id, undo_.data());
        return true;
    };
    rows->addWidget(row);
    // A folded project is just its row; its sessions are not split or built at all.
    if (!expanded)
        return;
    if (section.sessions.empty()) {
        rows->addWidget(emptyRow(section));
        return;
    }
    const ProjectSessionSplit split = facets_.projects.sessions(section);
    for (const SessionSummary &session : split.current)
        addSession(rows, section, session);
    // Without earlier sessions there is no fold to show.
    if (split.earlier.empty())
        return;
    const bool open = facets_.projects.isEarlierOpen(id);
    rows->addWidget(earlierRow(section, static_cast<int>(split.earlier.size()), open));
    if (open)
        for (const SessionSummary &session : split.earlier)
            addSession(rows, section, session);
}

void ProjectsSectionView::addSession(QVBoxLayout *rows, const ProjectSection &section,
                                     const SessionSummary &session) {
    // The row itself comes from the facets. The folder name passed along is empty unless the
    // section spans folders, so rows name a folder only where it tells them apart.
    rows->addWidget(facets_.sessionRow(session, section.project,
                                       ProjectsPresentation::sessionFolder(section, session),
                                       undo_.data()));
}

QWidget *ProjectsSectionView::emptyRow(const ProjectSection &section) {
    // Whether the link shows depends on the runner and on the project: an archived project, or a
    // section whose sessions are merely hidden, gets the text alone.
    const ProjectsPresentation::EmptyRow presented =
        ProjectsPresentation::emptyRow(section, services_.startsSessions);
    auto *row = new QWidget;
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(36, 3, 0, 3);
    line->setSpacing(6);
    auto *text = new QLabel(toQString(presented.text));
    text->setFont(scaled(font(), 0.85));
    text->setForegroundRole(QPalette::PlaceholderText);
    line->addWidget(text);
    if (presented.offersNewSession) {
        // A label with a link, so it reads as part of the line. The handler ignores the address,
        // which serves only to make the words clickable.
        auto *link = new QLabel(QStringLiteral("<a href=\"new\">New Session\u2026</a>"));
        link->setFont(scaled(font(), 0.85));
        const UserProject project = section.project;
        connect(link, &QLabel::linkActivated, this,
                [this, project] { facets_.operations.showNewSession(project); });
        line->addWidget(link);
    }
    line->addStretch(1);
    return row;
}

QWidget *ProjectsSectionView::earlierRow(const ProjectSection &section, int count, bool open) {
    // Has no parent yet; adding it to the rows layout gives it to the content widget, which then
    // owns it.
    QToolButton *fold = foldButton(QStringLiteral("Earlier"), open, nullptr);
    fold->setFont(scaled(font(), 0.85));
    fold->setContentsMargins(23, 3, 0, 3);
    fold->setStyleSheet(QStringLiteral("QToolButton { margin-left: 23px; }"));
    // The count appears only in the help text and the description, so both must be made from the
    // same string to agree.
    const QString help = toQString(EarlierFolds::earlierHelp(count));
    fold->setToolTip(help);
    fold->setAccessibleDescription(
        help + QStringLiteral(", ") +
        (open ? QStringLiteral("expanded") : QStringLiteral("collapsed")));
    const UserProjectID id = section.project.id();
    // `open` is captured as drawn, so a click asks for the opposite of what the user saw. With Alt
    // that one value goes to every project: if A is open and B closed, Alt-clicking A closes both
    // instead of swapping them.
    connect(fold, &QToolButton::clicked, this, [this, id, open] {
        // Alt (Option) acts on every project's fold at once.
        if (QApplication::keyboardModifiers() & Qt::AltModifier)
            facets_.projects.setEveryProjectEarlierOpen(!open);
        else
            facets_.projects.setEarlierOpen(!open, id);
    });
    return fold;
}

} // namespace corvane::ui
