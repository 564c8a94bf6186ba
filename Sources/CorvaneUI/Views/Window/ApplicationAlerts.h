#pragma once

#include "CorvaneUI/Kit/AlertSpec.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>

#include <functional>
#include <optional>

class QAction;
class QWidget;

namespace corvane::ui {

// The alerts the application puts up by itself, not in answer to a gesture: a full disk, an
// index it can only read, settings it had to reset. They come when they come, so none may stand
// between the person and quitting: each is modeless over its window, whose menus and close
// button go on working, the quit key works from the alert itself, and a quit closes them all
// before it asks its own questions.
class ApplicationAlerts : public QObject {
public:
    ApplicationAlerts(std::function<void()> quit, QObject *parent);

    // Answers as ModalAlert::ask does; `closesWith` closes the alert as there.
    QCoro::Task<std::optional<int>> tell(AlertSpec spec, QWidget *over,
                                         QObject *closesWith = nullptr);
    // Closes every alert up, each answering nothing.
    void closeAll();

private:
    QAction *quitKey_;
    // The alerts up close with it.
    QPointer<QObject> shown_;
};

} // namespace corvane::ui
