#include "CorvaneUI/Kit/Tracking.h"

#include "CorvaneUI/Kit/ReadTracker.h"
#include "CorvaneUI/Kit/TrackingWatch.h"

#include <QMetaMethod>
#include <QPointer>

#include <vector>

namespace corvane::ui {

namespace {

unsigned long long deliveredCount = 0;

} // namespace

TrackingWatch::TrackingWatch(std::function<void()> onChange, QObject *parent)
    : QObject(parent), onChange_(std::move(onChange)) {}

void TrackingWatch::watch(const QObject *sender, const QMetaMethod &signal) {
    static const QMetaMethod slot =
        staticMetaObject.method(staticMetaObject.indexOfSlot("changed()"));
    connections_.push_back(QObject::connect(sender, signal, this, slot));
    connections_.push_back(
        QObject::connect(sender, &QObject::destroyed, this, [this] { senderDestroyed(); }));
    ++liveSenders_;
}

void TrackingWatch::changed() {
    if (fired_)
        return;
    fired_ = true;
    for (const auto &connection : connections_)
        QObject::disconnect(connection);
    connections_.clear();
    QMetaObject::invokeMethod(
        this, [this] { deliver(); }, Qt::QueuedConnection);
}

void TrackingWatch::deliver() {
    if (!isDue())
        return;
    delivered_ = true;
    ++deliveredCount;
    auto onChange = std::move(onChange_);
    deleteLater();
    onChange();
}

// A scope whose every source is gone can never change again; it would only linger.
void TrackingWatch::senderDestroyed() {
    if (--liveSenders_ == 0 && !fired_)
        deleteLater();
}

void Tracking::run(const std::function<void()> &compute, std::function<void()> onChange,
                   QObject *guard) {
    std::vector<ReadTracker::Read> reads;
    {
        ReadTracker tracker;
        compute();
        reads = tracker.reads();
    }
    auto *watch = new TrackingWatch(std::move(onChange), guard);
    for (const auto &read : reads)
        if (read.object)
            watch->watch(read.object, read.signal);
    if (!watch->watchesAnything())
        delete watch;
}

unsigned long long Tracking::deliveries() {
    return deliveredCount;
}

void Tracking::deliverDue(QObject &root) {
    // A handler that changes what it read fires again at once; a few rounds settle what a view
    // shows, and what still fires after them is left to the turns that follow.
    constexpr int rounds = 8;
    for (int round = 0; round < rounds; ++round) {
        std::vector<QPointer<TrackingWatch>> due;
        for (TrackingWatch *watch : root.findChildren<TrackingWatch *>())
            if (watch->isDue())
                due.emplace_back(watch);
        if (due.empty())
            return;
        // A handler may end the scopes of others: those are gone or no longer due.
        for (const QPointer<TrackingWatch> &watch : due)
            if (watch)
                watch->deliver();
    }
}

} // namespace corvane::ui
