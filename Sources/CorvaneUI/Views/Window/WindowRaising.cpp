#include "CorvaneUI/Views/Window/WindowRaising.h"

#include "CorvaneUI/Kit/LiveUpdate.h"
#include "CorvaneUI/WindowModel/WindowTabs.h"

#include <QPointer>
#include <QTimer>

namespace corvane::ui {

void WindowRaising::follow(QObject *owner, WindowTabs &tabs,
                           std::function<void(const WindowID &)> raise) {
    QPointer<WindowTabs> held(&tabs);
    LiveUpdate::bind(owner, [owner, held, raise = std::move(raise)] {
        if (!held || !held->windowToRaise())
            return;
        // Raised after this update, so the request is not cleared while it is being read.
        const WindowID identity = *held->windowToRaise();
        QTimer::singleShot(0, owner, [held, raise, identity] {
            if (!held || held->windowToRaise() != identity)
                return;
            raise(identity);
            if (held)
                held->windowRaised(identity);
        });
    });
}

} // namespace corvane::ui
