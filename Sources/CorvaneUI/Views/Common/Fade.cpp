#include "CorvaneUI/Views/Common/Fade.h"

#include <QGraphicsOpacityEffect>
#include <QPropertyAnimation>
#include <QWidget>

namespace corvane::ui {

namespace {

const char *const fadeName = "fade";

// The widget's opacity effect, made at the opacity it shows at now.
QGraphicsOpacityEffect &effectOf(QWidget &widget) {
    if (auto *effect = qobject_cast<QGraphicsOpacityEffect *>(widget.graphicsEffect()))
        return *effect;
    auto *effect = new QGraphicsOpacityEffect(&widget);
    effect->setOpacity(widget.isHidden() ? 0 : 1);
    widget.setGraphicsEffect(effect);
    return *effect;
}

// A fade of the widget to `opacity`; a running one gives way to it.
QPropertyAnimation *fadeTo(QWidget &widget, QGraphicsOpacityEffect &effect, double opacity,
                           int milliseconds) {
    for (auto *running : widget.findChildren<QPropertyAnimation *>(QString::fromLatin1(fadeName),
                                                                   Qt::FindDirectChildrenOnly))
        running->stop();
    auto *fade = new QPropertyAnimation(&effect, "opacity", &widget);
    fade->setObjectName(QString::fromLatin1(fadeName));
    fade->setDuration(milliseconds);
    fade->setEasingCurve(QEasingCurve::OutCubic);
    fade->setStartValue(effect.opacity());
    fade->setEndValue(opacity);
    return fade;
}

} // namespace

void Fade::in(QWidget &widget, int milliseconds, bool afresh) {
    QGraphicsOpacityEffect &effect = effectOf(widget);
    if (afresh)
        effect.setOpacity(0);
    QPropertyAnimation *fade = fadeTo(widget, effect, 1.0, milliseconds);
    widget.show();
    // A whole widget needs no effect, and its children may draw with effects of their own.
    QObject::connect(fade, &QPropertyAnimation::finished, &widget,
                     [&widget] { widget.setGraphicsEffect(nullptr); });
    fade->start(QAbstractAnimation::DeleteWhenStopped);
}

void Fade::out(QWidget &widget, int milliseconds) {
    if (widget.isHidden())
        return;
    QGraphicsOpacityEffect &effect = effectOf(widget);
    QPropertyAnimation *fade = fadeTo(widget, effect, 0.0, milliseconds);
    QObject::connect(fade, &QPropertyAnimation::finished, &widget, [&widget] {
        widget.hide();
        widget.setGraphicsEffect(nullptr);
    });
    fade->start(QAbstractAnimation::DeleteWhenStopped);
}

} // namespace corvane::ui
