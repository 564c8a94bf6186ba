#pragma once

#include "Support/Eventually.h"

#include <QCoreApplication>

#include <chrono>

namespace corvane::ui::testing {

// Runs the main thread's events until the condition holds; the bound only keeps a fault from
// hanging the run (the work happens on other threads, not on a clock).
template <class F> bool eventually(F condition) {
    return corvane::testing::eventually(
        [&] {
            QCoreApplication::processEvents();
            return condition();
        },
        std::chrono::seconds(10), std::chrono::milliseconds(1));
}

} // namespace corvane::ui::testing
