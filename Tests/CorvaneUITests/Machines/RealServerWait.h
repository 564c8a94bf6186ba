#pragma once

#include "CorvaneUI/Kit/EventLoop.h"
#include "CorvaneUI/Kit/MainTask.h"
#include "Support/Eventually.h"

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
    return corvane::testing::eventually(
        [&] {
            if (done())
                return true;
            background.pool().waitForDone(10);
            EventLoop::drain();
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            return false;
        },
        limit, std::chrono::milliseconds(5));
}

} // namespace corvane::ui::testing
