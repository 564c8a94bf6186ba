#pragma once

#include <QObject>
#include <QPointer>
#include <QWindow>

#include <functional>

namespace corvane::ui {

// Follows which object of a window holds the keyboard and tells the file workspace whether it
// is an editor. Holds the window weakly: a closed window leaves a watch that knows no window.
// Main thread.
class KeyboardWatch : public QObject {
    Q_OBJECT
public:
    // Told on each change of the keyboard's holder: whether an editor now holds it.
    using Changed = std::function<void(bool editorHolds)>;

    explicit KeyboardWatch(Changed changed, QObject *parent = nullptr);

    // The watched window; none before `watch` or once it is gone.
    QWindow *window() const { return window_; }
    // Whether the watched window is the one that takes the keyboard now.
    bool windowIsKey() const;
    // Starts following the window's keyboard holder, ending the watch of any other window;
    // the same window again changes nothing.
    void watch(QWindow *window);

    // Whether an object is an editor's text view or a preview's. The editor views answer it;
    // until they exist nothing counts as an editor.
    std::function<bool(QObject *focus)> isEditors;

private:
    void focusMoved(QObject *focus);

    Changed changed_;
    QPointer<QWindow> window_;
    QMetaObject::Connection observation_;
};

} // namespace corvane::ui
