/*
 * Defers a focus change to the event loop and then reports back through a callback.
 */
#include "CorvaneUI/Views/Terminal/TerminalFocus.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace corvane::ui {

void TerminalFocus::request(QWidget *terminal, std::function<void()> handled) {
    QPointer<QWidget> held(terminal);
    // The application is the context object: with the terminal as context, destroying it would
    // cancel the call and `handled` would not run.
    QTimer::singleShot(0, QCoreApplication::instance(),
                       [held, handled = std::move(handled)] {
                           if (held && held->isVisible() && !held->hasFocus())
                               held->setFocus(Qt::OtherFocusReason);
                           if (handled)
                               handled();
                       });
}

} // namespace corvane::ui
