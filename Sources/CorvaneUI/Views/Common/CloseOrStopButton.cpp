/*
 * Keeps its own copy of the last session and running flag, and turns them into icon, help and
 * accessible name in render() alone. setSession() reaches render() through the live binding, while
 * the hover events call it directly. Before the first setSession() there is no session, so
 * render() and a click do nothing.
 */
#include "CorvaneUI/Views/Common/CloseOrStopButton.h"

#include "CorvaneUI/Kit/Icons.h"
#include "CorvaneUI/Kit/LiveUpdate.h"
#include "CorvaneUI/Kit/QtText.h"
#include "CorvaneUI/Views/Common/SessionTexts.h"
#include "CorvaneUI/WindowModel/TabClosing.h"

#include <QEnterEvent>

namespace corvane::ui {

CloseOrStopButton::CloseOrStopButton(SessionTexts::Sources texts, TabClosing &tabClosing,
                                     QWidget *parent)
    : QToolButton(parent), texts_(texts), tabClosing_(tabClosing) {
    setAutoRaise(true);
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::ArrowCursor);
    setIconSize(QSize(12, 12));
    setStyleSheet(QStringLiteral("QToolButton { border: none; padding: 0; }"));
    connect(this, &QToolButton::clicked, this, [this] {
        if (session_)
            tabClosing_.closeOrStop(*session_);
    });
}

void CloseOrStopButton::setSession(const SessionSummary &session, bool isRunning) {
    // The first call counts as changed because session_ is still empty; later calls with an equal
    // session and flag keep the binding they have.
    const bool changed = !session_ || !(*session_ == session) || isRunning_ != isRunning;
    session_ = session;
    isRunning_ = isRunning;
    // The help follows the runner and the computers; rendered again whenever they change.
    if (changed)
        live_.rebind(this, [this] { render(); });
}

const char *CloseOrStopButton::symbol() const {
    return isRunning_ ? "stop.circle.fill" : "xmark.circle.fill";
}

void CloseOrStopButton::render() {
    if (!session_)
        return;
    // Hovering turns the mark from the secondary to the primary ink.
    QPixmap mark = Icons::named(symbol()).pixmap(iconSize());
    // The mark is fetched anew on each render, so fading starts from the full ink and does not
    // build up over repeated hovers.
    if (!isHovering_)
        mark = Icons::faded(mark, 0.55);
    setIcon(QIcon(mark));
    setToolTip(toQString(SessionTexts::closeButtonHelp(texts_, *session_)));
    setAccessibleName(toQString(isRunning_ ? SessionTexts::stopLabel(texts_, *session_)
                                           : "Close " + session_->displayName()));
}

void CloseOrStopButton::enterEvent(QEnterEvent *event) {
    isHovering_ = true;
    render();
    QToolButton::enterEvent(event);
}

void CloseOrStopButton::leaveEvent(QEvent *event) {
    isHovering_ = false;
    render();
    QToolButton::leaveEvent(event);
}

} // namespace corvane::ui
