#pragma once

#include <QCoreApplication>

#include <chrono>
#include <thread>

namespace corvane::ui::testing {

// Runs the main thread's events until the condition holds; the bound only keeps a fault from
// hanging the run (the work happens on other threads, not on a clock).
template <class F> bool eventually(F condition) {
    for (int round = 0; round < 10000; ++round) {
        QCoreApplication::processEvents();
        if (condition())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

} // namespace corvane::ui::testing
