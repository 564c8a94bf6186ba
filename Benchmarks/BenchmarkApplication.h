#pragma once

#include <QApplication>

#include <memory>

namespace corvane::benchmarks {

// One application for the widget benchmarks, drawing offscreen unless a display was chosen
// (QT_QPA_PLATFORM=xcb under a virtual X server measures real drawing).
inline QApplication &application() {
    static int argc = 1;
    static char name[] = "CorvaneUIBenchmarks";
    static char *argv[] = {name, nullptr};
    static std::unique_ptr<QApplication> app = [] {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        return std::make_unique<QApplication>(argc, argv);
    }();
    return *app;
}

} // namespace corvane::benchmarks
