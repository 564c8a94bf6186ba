#pragma once

#include <QObject>

#include <functional>
#include <vector>

namespace corvane::ui {

// One pending observation of Tracking::run: connected to the signals that were read, it fires
// once, then cuts every connection and delivers its change handler on a later turn, or sooner
// when asked to (`deliver`), and then only once.
class TrackingWatch : public QObject {
    Q_OBJECT
public:
    TrackingWatch(std::function<void()> onChange, QObject *parent);

    void watch(const QObject *sender, const QMetaMethod &signal);
    bool watchesAnything() const { return !connections_.empty(); }
    // Fired, its change handler not yet delivered.
    bool isDue() const { return fired_ && !delivered_; }
    void deliver();

public Q_SLOTS:
    void changed();

private:
    void senderDestroyed();

    std::function<void()> onChange_;
    std::vector<QMetaObject::Connection> connections_;
    int liveSenders_ = 0;
    bool fired_ = false;
    bool delivered_ = false;
};

} // namespace corvane::ui
