#pragma once

#include "CorvaneUI/Kit/Park.h"

#include <QCoro/QCoroTask>
#include <QObject>

#include <functional>
#include <memory>
#include <vector>

class QSocketNotifier;

namespace corvane::ui {

// The one way the application quits. Every path (the Quit action, the last window closed,
// SIGTERM or SIGINT, the end of the desktop session) asks here; the quit sequence runs once at a
// time and a request made while it runs joins it and gets its answer.
class QuitCoordinator : public QObject {
public:
    // The questions and the stopping; answers whether the quit goes ahead.
    using Sequence = std::function<QCoro::Task<bool>()>;

    QuitCoordinator(Sequence sequence, std::function<void()> exit, QObject *parent = nullptr);
    ~QuitCoordinator() override;

    QCoro::Task<bool> requestQuit();
    bool isQuitting() const { return running_; }

    // SIGTERM and SIGINT ask for a quit through a self-pipe, so that the handler itself does
    // nothing but write a byte. One coordinator at a time may hold them.
    void handleTerminationSignals();

private:
    void signalArrived();

    Sequence sequence_;
    std::function<void()> exit_;
    bool running_ = false;
    bool lastAnswer_ = false;
    std::vector<Park> joined_;
    std::unique_ptr<QSocketNotifier> notifier_;
    bool handlesSignals_ = false;
};

} // namespace corvane::ui
