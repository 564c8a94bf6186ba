/*
 * Turns mouse movement over a narrow strip into requested sidebar widths. A press notes the
 * position, the first real move notes the starting width, and a release or double click clears
 * both.
 */
#include "CorvaneUI/Views/Window/SidebarResizer.h"

#include <QMouseEvent>

#include <cmath>

namespace corvane::ui {

SidebarResizer::SidebarResizer(QWidget *parent) : QWidget(parent) {
    setFixedWidth(hitWidth);
    setCursor(Qt::SizeHorCursor);
    setAttribute(Qt::WA_NoSystemBackground);
    setAccessibleName(QString());
}

void SidebarResizer::mousePressEvent(QMouseEvent *event) {
    if (event->button() == Qt::LeftButton)
        pressedAt_ = event->globalPosition().x();
}

void SidebarResizer::mouseMoveEvent(QMouseEvent *event) {
    if (!pressedAt_)
        return;
    const double moved = event->globalPosition().x() - *pressedAt_;
    // Only the start of a drag needs a whole pixel; afterwards smaller distances count, so the
    // pointer can return to the starting width.
    if (!startedAt_ && std::abs(moved) < 1)
        return;
    if (!startedAt_)
        startedAt_ = shownWidth ? shownWidth() : width();
    // Measured from the start, not from the last event: starting at 240, moves to 30 and then 50
    // ask for 270 and 290.
    if (resize)
        resize(*startedAt_ + moved);
}

void SidebarResizer::mouseReleaseEvent(QMouseEvent *) {
    pressedAt_.reset();
    startedAt_.reset();
}

void SidebarResizer::mouseDoubleClickEvent(QMouseEvent *) {
    pressedAt_.reset();
    startedAt_.reset();
    if (reset)
        reset();
}

} // namespace corvane::ui
