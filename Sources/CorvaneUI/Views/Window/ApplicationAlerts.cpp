/*
 * Shows alerts that carry a quit shortcut and can be ended together. Each tell() hangs a marker
 * object under shown_ and awaits its alert with it; closeAll() deletes shown_ and with it the
 * markers still there.
 */
#include "CorvaneUI/Views/Window/ApplicationAlerts.h"

#include "CorvaneUI/Kit/Shortcuts.h"
#include "CorvaneUI/Platform/Widgets/ModalAlert.h"

#include <QAction>

namespace corvane::ui {

ApplicationAlerts::ApplicationAlerts(std::function<void()> quit, QObject *parent)
    : QObject(parent), quitKey_(new QAction(this)), shown_(new QObject(this)) {
    // The window's own quit item stops at its window: an alert is a window of its own.
    quitKey_->setShortcut(Shortcuts::sequence("quit").value_or(QKeySequence()));
    quitKey_->setShortcutContext(Qt::WindowShortcut);
    connect(quitKey_, &QAction::triggered, this, [quit = std::move(quit)] { quit(); });
}

QCoro::Task<std::optional<int>> ApplicationAlerts::tell(AlertSpec spec, QWidget *over,
                                                        QObject *closesWith) {
    // Guarded, because closeAll() or the end of closesWith may delete the marker during the wait;
    // the delete below then gets null, which does nothing.
    QPointer<QObject> closes = new QObject(shown_);
    if (closesWith)
        connect(closesWith, &QObject::destroyed, closes.data(), &QObject::deleteLater);
    QList<QAction *> keys;
    keys.append(quitKey_);
    const auto answer = co_await ModalAlert::tell(std::move(spec), over, closes.data(), keys);
    delete closes.data();
    co_return answer;
}

void ApplicationAlerts::closeAll() {
    delete shown_.data();
    // Later alerts need a new parent for their markers.
    shown_ = new QObject(this);
}

} // namespace corvane::ui
