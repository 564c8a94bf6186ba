#pragma once

#include "CorvaneUI/Kit/EventLoop.h"
#include "CorvaneUI/Kit/MainTask.h"

#include <QCoreApplication>
#include <QThreadPool>

#include <chrono>
#include <functional>
#include <thread>

namespace corvane::ui::testing {

// Runs the main thread's work until `done` holds, for at most `limit`: the other side here is a
// real sshd, whose pace no clock of ours drives.
inline bool until(const std::function<bool()> &done, Background &background,
                  std::chrono::seconds limit = std::chrono::seconds(60)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        background.pool().waitForDone(10);
        EventLoop::drain();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

} // namespace corvane::ui::testing
