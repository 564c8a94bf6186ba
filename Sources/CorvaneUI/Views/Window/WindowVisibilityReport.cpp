/*
 * Filters the window's Show, Hide and WindowStateChange events and passes the on-screen state they
 * leave to the navigation model, without checking whether it differs from the last report.
 */
#include "CorvaneUI/Views/Window/WindowVisibilityReport.h"

#include "CorvaneUI/WindowModel/TabNavigation.h"

#include <QEvent>
#include <QWidget>

namespace corvane::ui {

WindowVisibilityReport::WindowVisibilityReport(QWidget *window, TabNavigation &navigation,
                                               QObject *parent)
    : QObject(parent), window_(window), navigation_(&navigation) {
    window->installEventFilter(this);
    // Gives the model a starting state before any event arrives.
    report();
}

bool WindowVisibilityReport::isOnScreen(const QWidget &window) {
    return window.isVisible() && !window.isMinimized();
}

bool WindowVisibilityReport::eventFilter(QObject *watched, QEvent *event) {
    switch (event->type()) {
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::WindowStateChange:
        if (watched == window_)
            report();
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

void WindowVisibilityReport::report() {
    // Both are QPointers, so an event after either object is gone reports nothing.
    if (window_ && navigation_)
        navigation_->windowVisibilityChanged(isOnScreen(*window_));
}

} // namespace corvane::ui
