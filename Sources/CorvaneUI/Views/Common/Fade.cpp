/*
 * Animates opacity through a QGraphicsOpacityEffect and keeps no record of its own: the widget's
 * effect holds the current opacity, and the running animation is a direct child found by its
 * object name. Both in() and out() stop a running fade and go on from the opacity it reached. A
 * fade that runs to its end removes the effect; one that is overtaken leaves it for its successor.
 */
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

// Stopping a fade midway does not emit finished(), so the handlers that hide the widget, drop the
// effect or call back do not run for it. The animation then deletes itself, having been started
// with DeleteWhenStopped.
void stopFading(QWidget &widget) {
    for (auto *running : widget.findChildren<QPropertyAnimation *>(QString::fromLatin1(fadeName),
                                                                   Qt::FindDirectChildrenOnly))
        running->stop();
}

// A fade of the widget to `opacity`; a running one gives way to it.
QPropertyAnimation *fadeTo(QWidget &widget, QGraphicsOpacityEffect &effect, double opacity,
                           int milliseconds) {
    stopFading(widget);
    auto *fade = new QPropertyAnimation(&effect, "opacity", &widget);
    fade->setObjectName(QString::fromLatin1(fadeName));
    fade->setDuration(milliseconds);
    fade->setEasingCurve(Fade::easeOut());
    // A fade out overtaken at 0.4 makes the new fade start at 0.4, still over the full duration.
    fade->setStartValue(effect.opacity());
    fade->setEndValue(opacity);
    return fade;
}

} // namespace

void Fade::in(QWidget &widget, int milliseconds, bool afresh) {
    // Taken before show(): a hidden widget gets an effect at 0, whereas once shown it would get
    // one at 1 and have nothing to fade.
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

void Fade::out(QWidget &widget, int milliseconds, std::function<void()> hidden) {
    // Nothing to fade, so the callback runs at once, before out() returns.
    if (widget.isHidden()) {
        if (hidden)
            hidden();
        return;
    }
    QGraphicsOpacityEffect &effect = effectOf(widget);
    QPropertyAnimation *fade = fadeTo(widget, effect, 0.0, milliseconds);
    QObject::connect(fade, &QPropertyAnimation::finished, &widget,
                     [&widget, hidden = std::move(hidden)] {
                         widget.hide();
                         widget.setGraphicsEffect(nullptr);
                         if (hidden)
                             hidden();
                     });
    fade->start(QAbstractAnimation::DeleteWhenStopped);
}

void Fade::stop(QWidget &widget) {
    stopFading(widget);
    // Replacing the effect deletes it, and it is the animation's target, so the fade is stopped
    // first.
    widget.setGraphicsEffect(nullptr);
}

void Fade::hold(QWidget &widget, double opacity) {
    stopFading(widget);
    effectOf(widget).setOpacity(opacity);
}

double Fade::opacity(const QWidget &widget) {
    const auto *effect = qobject_cast<const QGraphicsOpacityEffect *>(widget.graphicsEffect());
    return effect ? effect->opacity() : 1.0;
}

QEasingCurve Fade::easeOut() {
    return QEasingCurve(QEasingCurve::OutCubic);
}

} // namespace corvane::ui
