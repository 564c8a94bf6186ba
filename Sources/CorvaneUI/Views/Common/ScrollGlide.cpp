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

} // namespace

void ScrollGlide::to(QScrollBar &bar, int value) {
    stopGliding(bar);
    if (value == bar.value())
        return;
    auto *glide = new QPropertyAnimation(&bar, "value", &bar);
    glide->setObjectName(QString::fromLatin1(glideName));
    glide->setDuration(milliseconds);
    glide->setEasingCurve(QEasingCurve::OutQuad);
    glide->setStartValue(bar.value());
    glide->setEndValue(value);
    glide->start(QAbstractAnimation::DeleteWhenStopped);
}

void ScrollGlide::reveal(QScrollBar &bar, const std::function<void()> &scroll) {
    stopGliding(bar);
    const int from = bar.value();
    scroll();
    const int target = bar.value();
    if (target == from)
        return;
    // Back within the same turn, before anything paints.
    bar.setValue(from);
    to(bar, target);
}

} // namespace corvane::ui
