/*
 * Holds the behaviour of an open session's tab: reading its live state, telling clicks from drags,
 * and taking tabs dropped on it. Hover and drop-target changes call render() directly, while a new
 * session or index goes through startRendering(). A left press sets `pressedAt_`, and a drag or
 * the release clears it, so one press ends as a click or as a drag but not both.
 */
#include "CorvaneUI/Views/Sidebar/OpenSessionTab.h"

#include "CorvaneUI/Kit/QtText.h"
#include "CorvaneUI/Runner/ElsewhereSessions.h"
#include "CorvaneUI/Runner/RunLookup.h"
#include "CorvaneUI/Runner/RunReports.h"
#include "CorvaneUI/Views/Common/DraggedTab.h"
#include "CorvaneUI/Views/Common/MachineIcon.h"
#include "CorvaneUI/WindowModel/TabClosing.h"
#include "CorvaneUI/WindowModel/TabSelection.h"
#include "CorvaneUI/WindowModel/WindowTabs.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>

namespace corvane::ui {

// Nothing is rendered here; that begins with startRendering().
OpenSessionTab::OpenSessionTab(const Facets &facets, SessionSummary session, int index,
                               QWidget *parent)
    : QWidget(parent), facets_(facets), session_(std::move(session)), index_(index) {
    setAcceptDrops(true);
    setAttribute(Qt::WA_Hover);
}

void OpenSessionTab::startRendering() {
    live_.rebind(this, [this] { render(); });
}

// Without a run lookup the run fields keep their defaults, and only the machine's name and the
// holding elsewhere are filled in.
OpenSessionTab::LiveState OpenSessionTab::liveState() const {
    LiveState live;
    if (const SessionTexts::RunParts &runs = facets_.texts.runs; runs.lookup) {
        live.hasRunner = true;
        const auto key = runs.lookup->runningKey(session_);
        live.isRunning = key.has_value();
        // Asked in this order, so that only what decides is observed.
        live.isStateUnknown = key ? runs.lookup->isOwnStateUnknown(session_)
                                  : runs.elsewhere->runningElsewhere().isUnknown(session_) ||
                                        runs.lookup->isOwnStateUnknown(session_);
        // Activity and unread turns are asked only for a session that has a running key.
        if (key) {
            live.activity = runs.lookup->activity(session_);
            live.hasUnreadTurn = runs.reports->hasUnreadTurn(session_);
        }
    }
    if (const auto badge = SessionTexts::machineBadge(facets_.texts, session_.machine()))
        live.machineName = badge->name;
    live.isShownElsewhere = facets_.tabs.isHeldElsewhere(session_.key());
    return live;
}

// True on the first drawing and after a palette change. It records the palette as it answers, so
// call it once per drawing and keep the result: a second call would say false.
bool OpenSessionTab::beginDrawing() {
    const bool anew = !rendered_ || palette().cacheKey() != renderedPalette_;
    rendered_ = true;
    renderedPalette_ = palette().cacheKey();
    return anew;
}

// The pixmap depends on the palette, so `anew` forces it to be made again even for the same badge.
// A missing badge is remembered too, so one that returns later is drawn again.
void OpenSessionTab::showMachineBadge(QLabel &mark, int size, bool anew) {
    auto badge = SessionTexts::machineBadge(facets_.texts, session_.machine());
    if (badge && (anew || badge != shownBadge_)) {
        mark.setPixmap(MachineIcon::pixmap(*badge, size, palette()));
        mark.setToolTip(toQString(badge->tooltip));
    }
    shownBadge_ = std::move(badge);
}

void OpenSessionTab::setSession(SessionSummary session, int index) {
    if (session == session_ && index == index_)
        return;
    session_ = std::move(session);
    index_ = index;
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
    // The distance is the sum of both axes: with a threshold of 10, a move of 6 across and 5 down
    // starts a drag.
    if (pressedAt_ && (event->position().toPoint() - *pressedAt_).manhattanLength() >=
                          QApplication::startDragDistance()) {
        // Cleared before the drag begins, so the same press can neither start a second drag nor
        // count as a click on release.
        pressedAt_.reset();
        DraggedTab::drag(*this, session_.key(), toQString(session_.displayName()), dragFont());
    }
}

void OpenSessionTab::mouseReleaseEvent(QMouseEvent *event) {
    if (!pressedAt_ || event->button() != Qt::LeftButton)
        return;
    pressedAt_.reset();
    // Letting go outside the tab cancels the click.
    if (!rect().contains(event->position().toPoint()))
        return;
    // Each click of a double click acts alike: the view has no double-click action.
    facets_.selection.clickTab(session_, tabClick(event->modifiers()));
}

// Qt sends the later leave and drop events only if the enter event was accepted, so other data is
// turned away here.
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

// The drop mark is cleared first, whatever the data holds, and both ways out render so that it
// disappears. False means the data held no tab key, and dropEvent() then ignores the event.
bool OpenSessionTab::takeDrop(const QMimeData *data) {
    isDropTarget_ = false;
    const auto key = DraggedTab::droppedKey(data);
    if (!key) {
        render();
        return false;
    }
    // The open list refuses moves across the pinned divider; the drop is taken all the same.
    facets_.tabClosing.moveTab(*key, session_.key());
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
