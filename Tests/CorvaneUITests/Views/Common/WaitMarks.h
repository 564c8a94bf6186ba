#pragma once

#include "CorvaneUI/Views/Common/BusySpinner.h"

#include <QProgressBar>
#include <QWidget>

#include <string>
#include <vector>

namespace corvane::ui::testing {

// What a person sees of a wait in a view: the round spinners shown, by their accessible names,
// and the toolkit's busy bars (a progress bar without a range) shown beside them.
struct WaitMarks {
    std::vector<std::string> spinners;
    int busyBars = 0;
};

// The spinners of a view that its window shows (whether or not the window is on screen).
inline std::vector<const BusySpinner *> shownSpinners(const QWidget &view) {
    std::vector<const BusySpinner *> shown;
    for (const QWidget *widget : view.findChildren<QWidget *>())
        if (const auto *spinner = dynamic_cast<const BusySpinner *>(widget);
            spinner && spinner->isVisibleTo(view.window()))
            shown.push_back(spinner);
    return shown;
}

inline WaitMarks waitMarks(const QWidget &view) {
    WaitMarks marks;
    for (const BusySpinner *spinner : shownSpinners(view))
        marks.spinners.push_back(spinner->accessibleName().toStdString());
    for (const QProgressBar *bar : view.findChildren<QProgressBar *>())
        if (bar->isVisibleTo(view.window()) && bar->minimum() == 0 && bar->maximum() == 0)
            ++marks.busyBars;
    return marks;
}

} // namespace corvane::ui::testing
