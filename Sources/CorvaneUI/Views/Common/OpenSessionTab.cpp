/*
 * Handles the pointer and drag events of one open session's view and leaves the drawing to the
 * subclass's render(). A left press is remembered in pressedAt_, and then either a long enough
 * move turns it into a drag or a release inside the view turns it into a click, never both. Hover
 * and drop-target flags are set before render() is called directly, while a new session restarts
 * the live rendering.
 */
#include "CorvaneUI/Views/Common/OpenSessionTab.h"

#include "CorvaneUI/Browser/OpenSessions.h"
#include "CorvaneUI/Kit/QtText.h"
#include "CorvaneUI/Views/Common/DraggedTab.h"
#include "CorvaneUI/WindowModel/AppModel.h"
#include "CorvaneUI/WindowModel/TabSelection.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QMimeData>
#include <QMouseEvent>

namespace corvane::ui {

// Rendering is not started here, because the subclass that implements render() is not yet
// constructed.
OpenSessionTab::OpenSessionTab(AppModel &app, SessionSummary session, int index, QWidget *parent)
    : QWidget(parent), app_(app), session_(std::move(session)), index_(index) {
    setAcceptDrops(true);
    setAttribute(Qt::WA_Hover);
}

void OpenSessionTab::startRendering() {
    live_.rebind(this, [this] { render(); });
}

void OpenSessionTab::setSession(SessionSummary session, int index) {
    if (session == session_ && index == index_)
        return;
    session_ = std::move(session);
    index_ = index;
    // The old rendering watched what the former session led it to read, so it is bound anew.
    startRendering();
}

void OpenSessionTab::enterEvent(QEnterEvent *event) {
    isHovering_ = true;
    render();
    QWidget::enterEvent(event);
}

void OpenSessionTab::leaveEvent(QEvent *event) {
    isHovering_ = false;
    render();
    QWidget::leaveEvent(event);
}

void OpenSessionTab::mousePressEvent(QMouseEvent *event) {
    if (event->button() == Qt::LeftButton)
        pressedAt_ = event->position().toPoint();
    QWidget::mousePressEvent(event);
}

void OpenSessionTab::mouseMoveEvent(QMouseEvent *event) {
    // The distance adds both axes: with a threshold of 10, a move of 6 across and 4 down starts
    // the drag.
    if (pressedAt_ && (event->position().toPoint() - *pressedAt_).manhattanLength() >=
                          QApplication::startDragDistance()) {
        // Cleared before the drag starts, so that later moves start no second drag and a release
        // does not count as a click.
        pressedAt_.reset();
        DraggedTab::drag(*this, session_.key(), toQString(session_.displayName()), dragFont());
    }
}

void OpenSessionTab::mouseReleaseEvent(QMouseEvent *event) {
    if (!pressedAt_ || event->button() != Qt::LeftButton)
        return;
    pressedAt_.reset();
    // Letting go outside the view cancels the click.
    if (!rect().contains(event->position().toPoint()))
        return;
    // Each click of a double click acts alike: the view has no double-click action.
    app_.selection().clickTab(session_, tabClick(event->modifiers()));
}

void OpenSessionTab::dragEnterEvent(QDragEnterEvent *event) {
    if (!DraggedTab::from(event->mimeData())) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    isDropTarget_ = true;
    render();
}

void OpenSessionTab::dragLeaveEvent(QDragLeaveEvent *event) {
    isDropTarget_ = false;
    render();
    QWidget::dragLeaveEvent(event);
}

bool OpenSessionTab::takeDrop(const QMimeData *data) {
    // Reset first, since a drop is not followed by a leave event; each path then renders to remove
    // the highlight.
    isDropTarget_ = false;
    const auto key = DraggedTab::droppedKey(data);
    if (!key) {
        render();
        return false;
    }
    // The open list refuses moves across the pinned divider; the drop is taken all the same.
    if (OpenSessions *open = app_.context().openSessions)
        open->move(*key, session_.key());
    // Runs even without an open list or when the move was refused.
    app_.saveWindowState();
    render();
    return true;
}

void OpenSessionTab::dropEvent(QDropEvent *event) {
    if (takeDrop(event->mimeData()))
        event->acceptProposedAction();
    else
        event->ignore();
}

} // namespace corvane::ui
