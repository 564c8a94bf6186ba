/*
 * Moves the keyboard out of a widget as its hide event arrives, from an event filter that still
 * passes the event on.
 */
#include "CorvaneUI/Views/Common/KeyboardKeeper.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>

namespace corvane::ui {

void KeyboardKeeper::keep(QWidget &widget, std::function<QWidget *()> next) {
    // A child of the widget, so the two are deleted together and `widget_` needs no null check.
    new KeyboardKeeper(widget, std::move(next));
}

KeyboardKeeper::KeyboardKeeper(QWidget &widget, std::function<QWidget *()> next)
    : QObject(&widget), widget_(widget), next_(std::move(next)) {
    widget.installEventFilter(this);
}

// Told before the toolkit looks for where the keyboard goes, which it then finds in place.
bool KeyboardKeeper::eventFilter(QObject *watched, QEvent *event) {
    if (watched != &widget_ || event->type() != QEvent::Hide)
        return QObject::eventFilter(watched, event);
    QWidget *holder = QApplication::focusWidget();
    if (!holder || (holder != &widget_ && !widget_.isAncestorOf(holder)))
        return QObject::eventFilter(watched, event);
    QWidget *next = next_ ? next_() : nullptr;
    // A view inside the widget is refused, as it is hidden along with it; so is one in another
    // window.
    if (next && next->isVisible() && next != &widget_ && !widget_.isAncestorOf(next) &&
        next->window() == widget_.window())
        next->setFocus(Qt::OtherFocusReason);
    else
        widget_.window()->setFocus(Qt::OtherFocusReason);
    return QObject::eventFilter(watched, event);
}

} // namespace corvane::ui
