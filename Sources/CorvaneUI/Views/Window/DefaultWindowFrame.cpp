/*
 * Sizes a window to fit its screen before it is shown, then corrects it once the window manager's
 * frame can be measured. give() and keepInside() each leave behind a filter object owned by the
 * window; its eventFilter() notes at Show whether the size still stands and at the first Paint
 * runs keepFrameInside() if it does, then deletes itself.
 */
#include "CorvaneUI/Views/Window/DefaultWindowFrame.h"

#include "CorvaneUI/Views/Window/WindowFrameKeeper.h"
#include "CorvaneUI/Windows/WindowFrameText.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace corvane::ui {

namespace {

WindowFrameText::Rect asFrameRect(const QRect &rect) {
    return {rect.x(), rect.y(), rect.width(), rect.height()};
}

QRect asQRect(const WindowFrameText::Rect &rect) {
    return {rect.x, rect.y, rect.width, rect.height};
}

QRect usableArea(const QWidget &window) {
    const QScreen *screen = window.screen() ? window.screen() : QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}

void setContent(QWidget &window, const QRect &content) {
    // Without positions that hold, only the size half of the fitted rectangle is applied.
    if (WindowFrameKeeper::positionsHold())
        window.setGeometry(content);
    else
        window.resize(content.size());
}

} // namespace

DefaultWindowFrame::DefaultWindowFrame(QWidget &window, QSize given)
    : QObject(&window), window_(window), given_(given) {
    window.installEventFilter(this);
}

void DefaultWindowFrame::give(QWidget &window, QSize size) {
    const QRect area = usableArea(window);
    QRect content(window.pos(), size);
    if (area.isEmpty() || (size.width() <= area.width() && size.height() <= area.height()))
        // Where it fits, the window manager places it.
        window.resize(size);
    else {
        content = asQRect(WindowFrameText::inside(asFrameRect(content), {}, asFrameRect(area)));
        setContent(window, content);
    }
    // Notes the fitted size, not the one asked for, so a window cut down to the area still matches
    // `given_` later.
    new DefaultWindowFrame(window, content.size());
}

void DefaultWindowFrame::keepInside(QWidget &window) {
    auto *follower = new DefaultWindowFrame(window, window.size());
    // Shown already, it sees no show event: its next paint is after this size.
    follower->shownAsGiven_ = window.isVisible();
}

bool DefaultWindowFrame::eventFilter(QObject *watched, QEvent *event) {
    if (watched != &window_)
        return QObject::eventFilter(watched, event);
    if (event->type() == QEvent::Show)
        shownAsGiven_ = window_.size() == given_;
    if (event->type() == QEvent::Paint) {
        window_.removeEventFilter(this);
        if (shownAsGiven_ && window_.size() == given_)
            keepFrameInside();
        // Deferred, as this object is still running its own filter.
        deleteLater();
    }
    return QObject::eventFilter(watched, event);
}

void DefaultWindowFrame::keepFrameInside() {
    const QRect area = usableArea(window_);
    const QRect frame = window_.frameGeometry();
    if (area.isEmpty() || area.contains(frame))
        return;
    const QRect content = window_.geometry();
    // QRect's right() and bottom() are left + width - 1 and top + height - 1; the 1 cancels in
    // these differences. Content from 130 down, 600 high, has bottom 729; a frame bottom of 737
    // gives a margin of 8.
    const WindowFrameText::Margins margins{
        content.left() - frame.left(), content.top() - frame.top(), frame.right() - content.right(),
        frame.bottom() - content.bottom()};
    setContent(window_,
               asQRect(WindowFrameText::inside(asFrameRect(content), margins, asFrameRect(area))));
}

} // namespace corvane::ui
