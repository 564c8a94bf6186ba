#pragma once

#include <QObject>

#include <functional>

namespace corvane::ui {

// Tells when this computer wakes from sleep: logind's PrepareForSleep(false) on the system bus.
// Without a system bus it never tells.
class SystemWake : public QObject {
    Q_OBJECT
public:
    explicit SystemWake(std::function<void()> woke, QObject *parent = nullptr);

private Q_SLOTS:
    void prepareForSleep(bool sleeping);

private:
    std::function<void()> woke_;
};

} // namespace corvane::ui
