/*
 * Connects to one window's focus signal at a time and passes each change on through `changed_` as
 * a yes or no.
 */
#include "CorvaneUI/Files/Editor/KeyboardWatch.h"

#include <QGuiApplication>

namespace corvane::ui {

KeyboardWatch::KeyboardWatch(Changed changed, QObject *parent)
    : QObject(parent), changed_(std::move(changed)) {}

bool KeyboardWatch::windowIsKey() const {
    return window_ && window_->isActive();
}

void KeyboardWatch::watch(QWindow *window) {
    if (window == window_)
        return;
    // The old connection goes first; otherwise the previous window would keep reporting.
    disconnect(observation_);
    window_ = window;
    // New holders only: starting the watch reports nothing.
    if (window_)
        observation_ = connect(window_, &QWindow::focusObjectChanged, this,
                               [this](QObject *focus) { focusMoved(focus); });
}

void KeyboardWatch::focusMoved(QObject *focus) {
    // No focus object, or no `isEditors` set, reports false.
    if (changed_)
        changed_(focus && isEditors && isEditors(focus));
}

} // namespace corvane::ui
