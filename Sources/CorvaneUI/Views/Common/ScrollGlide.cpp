/*
 * Animates a scroll bar's value with an animation kept as a named child of the bar, so no other
 * object has to track a glide. Starting or revealing first stops any earlier glide, then reads
 * where the bar stands.
 */
#include "CorvaneUI/Views/Common/ScrollGlide.h"

#include <QPropertyAnimation>
#include <QScrollBar>

namespace corvane::ui {

namespace {

const char *const glideName = "scrollGlide";

void stopGliding(QScrollBar &bar) {
    for (auto *glide : bar.findChildren<QPropertyAnimation *>(QString::fromLatin1(glideName),
                                                              Qt::FindDirectChildrenOnly))
        glide->stop();
}

// A stopped glide is deleted later, not at once, so it can still be found by name; the state check
// keeps its old end value from being reported.
const QPropertyAnimation *glideOf(const QScrollBar &bar) {
    for (auto *glide : bar.findChildren<QPropertyAnimation *>(QString::fromLatin1(glideName),
                                                              Qt::FindDirectChildrenOnly))
        if (glide->state() == QAbstractAnimation::Running)
            return glide;
    return nullptr;
}

} // namespace

void ScrollGlide::to(QScrollBar &bar, int value, int duration) {
    stopGliding(bar);
    if (value == bar.value())
        return;
    auto *glide = new QPropertyAnimation(&bar, "value", &bar);
    glide->setObjectName(QString::fromLatin1(glideName));
    glide->setDuration(duration);
    glide->setEasingCurve(QEasingCurve::OutQuad);
    glide->setStartValue(bar.value());
    glide->setEndValue(value);
    glide->start(QAbstractAnimation::DeleteWhenStopped);
}

int ScrollGlide::destination(const QScrollBar &bar) {
    const QPropertyAnimation *glide = glideOf(bar);
    return glide ? glide->endValue().toInt() : bar.value();
}

void ScrollGlide::reveal(QScrollBar &bar, const std::function<void()> &scroll, int duration) {
    // A glide left running could move the bar again after its position is read.
    stopGliding(bar);
    const int from = bar.value();
    scroll();
    // With the bar at 100 and a scroll that takes it to 340, the target is 340; the bar is then
    // set back to 100 and glides from there.
    const int target = bar.value();
    if (target == from)
        return;
    // Back within the same turn, before anything paints.
    bar.setValue(from);
    to(bar, target, duration);
}

} // namespace corvane::ui
