#include "CorvaneUI/Views/Common/Slide.h"

#include "CorvaneUI/Views/Common/Fade.h"

#include <QPoint>
#include <QPropertyAnimation>
#include <QWidget>

namespace corvane::ui::Slide {

namespace {

const char *const slideName = "slide";

// The widget's slide under way, if one is: one that ended waits to be deleted.
QPropertyAnimation *slideOf(const QWidget &widget) {
    for (auto *slide : widget.findChildren<QPropertyAnimation *>(QString::fromLatin1(slideName),
                                                                 Qt::FindDirectChildrenOnly))
        if (slide->state() == QAbstractAnimation::Running)
            return slide;
    return nullptr;
}

} // namespace

void move(QWidget &widget, QPoint from, QPoint to, int milliseconds) {
    stop(widget);
    widget.move(from);
    auto *slide = new QPropertyAnimation(&widget, "pos", &widget);
    slide->setObjectName(QString::fromLatin1(slideName));
    slide->setDuration(milliseconds);
    slide->setEasingCurve(Fade::easeOut());
    slide->setStartValue(from);
    slide->setEndValue(to);
    slide->start(QAbstractAnimation::DeleteWhenStopped);
}

void follow(QWidget &widget, QPoint to) {
    QPropertyAnimation *slide = slideOf(widget);
    if (!slide) {
        widget.move(to);
        return;
    }
    const QPoint moved = to - slide->endValue().toPoint();
    slide->setStartValue(slide->startValue().toPoint() + moved);
    // Setting the end moves the widget to its place on the new way at once.
    slide->setEndValue(to);
}

void stop(QWidget &widget) {
    if (QPropertyAnimation *slide = slideOf(widget))
        slide->stop();
}

} // namespace corvane::ui::Slide
