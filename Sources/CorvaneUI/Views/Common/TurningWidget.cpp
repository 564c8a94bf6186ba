/*
 * Runs a frame timer while the widget is visible and has something to turn; show and hide events
 * decide anew, and each tick calls turn().
 */
#include "CorvaneUI/Views/Common/TurningWidget.h"

#include "CorvaneUI/Kit/SpinnerDrawing.h"

#include <QTimerEvent>

namespace corvane::ui {

void TurningWidget::followTurning() {
    if (isVisible() && hasSomethingToTurn()) {
        // Starting an active timer again would put off its next frame, so repeated calls leave it
        // alone.
        if (!frames_.isActive())
            frames_.start(SpinnerDrawing::frameMilliseconds, Qt::CoarseTimer, this);
    } else {
        frames_.stop();
    }
}

void TurningWidget::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    followTurning();
}

void TurningWidget::hideEvent(QHideEvent *event) {
    QWidget::hideEvent(event);
    followTurning();
}

void TurningWidget::timerEvent(QTimerEvent *event) {
    if (event->timerId() != frames_.timerId()) {
        QWidget::timerEvent(event);
        return;
    }
    turn();
}

} // namespace corvane::ui
