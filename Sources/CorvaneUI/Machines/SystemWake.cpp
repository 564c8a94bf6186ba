/*
 * Passes logind's sleep signal on to one callback, leaving out the signal sent before sleep.
 */
#include "CorvaneUI/Machines/SystemWake.h"

#include <QDBusConnection>

namespace corvane::ui {

SystemWake::SystemWake(std::function<void()> woke, QObject *parent)
    : QObject(parent), woke_(std::move(woke)) {
    QDBusConnection bus = QDBusConnection::systemBus();
    // The slot is found by its text, so name and argument type must match the declaration.
    if (bus.isConnected())
        bus.connect("org.freedesktop.login1", "/org/freedesktop/login1",
                    "org.freedesktop.login1.Manager", "PrepareForSleep", this,
                    SLOT(prepareForSleep(bool)));
}

void SystemWake::prepareForSleep(bool sleeping) {
    if (!sleeping && woke_)
        woke_();
}

} // namespace corvane::ui
