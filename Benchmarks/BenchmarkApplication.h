#pragma once

#include <QApplication>

namespace corvane::benchmarks {

// One application for the widget benchmarks, drawing offscreen unless a display was chosen
// (QT_QPA_PLATFORM=xcb under a virtual X server measures real drawing). It is never destroyed:
// the benchmark runner's main returns without ending it, and ending it among the program's
// static objects, after Qt's own are gone, crashed the program once its figures were printed.
inline QApplication &application() {
    static int argc = 1;
    static char name[] = "CorvaneUIBenchmarks";
    static char *argv[] = {name, nullptr};
    static QApplication *const app = [] {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        return new QApplication(argc, argv);
    }();
    return *app;
}

} // namespace corvane::benchmarks
