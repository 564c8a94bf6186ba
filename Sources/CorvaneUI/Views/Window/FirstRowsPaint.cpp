/*
 * Waits on the list's viewport for a paint with at least one row in the model, then queues one
 * report and deletes itself.
 */
#include "CorvaneUI/Views/Window/FirstRowsPaint.h"

#include <QAbstractItemView>
#include <QEvent>

namespace corvane::ui {

void FirstRowsPaint::watch(QAbstractItemView *list, std::function<void()> painted) {
    if (list)
        new FirstRowsPaint(list, std::move(painted));
}

FirstRowsPaint::FirstRowsPaint(QAbstractItemView *list, std::function<void()> painted)
    : QObject(list), list_(list), painted_(std::move(painted)) {
    // Item views draw their rows in the viewport, so that is where the paint events arrive.
    list->viewport()->installEventFilter(this);
}

bool FirstRowsPaint::eventFilter(QObject *watched, QEvent *event) {
    if (event->type() != QEvent::Paint || reported_ || !list_ || !list_->model() ||
        list_->model()->rowCount() == 0)
        return QObject::eventFilter(watched, event);
    // Set before the queued call runs, so a paint in between queues no second one.
    reported_ = true;
    watched->removeEventFilter(this);
    // Reported once the paint is done and on its way to the screen, as the window's first is.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (painted_)
                painted_();
            deleteLater();
        },
        Qt::QueuedConnection);
    return QObject::eventFilter(watched, event);
}

} // namespace corvane::ui
