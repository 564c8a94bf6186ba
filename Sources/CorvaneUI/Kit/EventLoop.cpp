#include "CorvaneUI/Kit/EventLoop.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QEvent>
#include <QThread>

namespace corvane::ui {

namespace {

class EventCounter : public QObject {
public:
    int delivered = 0;
    bool eventFilter(QObject *, QEvent *) override {
        ++delivered;
        return false;
    }
};

} // namespace

void EventLoop::drain() {
    QCoreApplication *application = QCoreApplication::instance();
    EventCounter counter;
    application->installEventFilter(&counter);
    // A bound keeps a task that posts itself forever from hanging the test; it then fails on
    // what it checks next instead.
    for (int round = 0; round < 10000; ++round) {
        counter.delivered = 0;
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (counter.delivered == 0)
            break;
    }
    application->removeEventFilter(&counter);
}

} // namespace corvane::ui
