#pragma once

#include "CorvaneUI/Kit/ObservableObject.h"

namespace corvane::ui {

// The change signal of one run's reported activity. What shows a session reads that run's
// activity through it, so that a report of one session re-renders only what shows that
// session, not every reader of the runner's table of runs.
class RunActivitySignal : public ObservableObject {
    Q_OBJECT
public:
    using ObservableObject::ObservableObject;

    // Registers the read with the active tracker.
    void observe() const { track(revision_, &RunActivitySignal::changed); }
    void notify() {
        ++revision_;
        Q_EMIT changed();
    }

Q_SIGNALS:
    void changed();

private:
    int revision_ = 0;
};

} // namespace corvane::ui
