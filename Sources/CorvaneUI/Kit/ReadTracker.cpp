/*
 * Keeps a per-thread stack of trackers, linked through outer_, and drops repeated reads.
 */
#include "CorvaneUI/Kit/ReadTracker.h"

#include <algorithm>

namespace corvane::ui {

namespace {
thread_local ReadTracker *activeTracker = nullptr;
}

ReadTracker::ReadTracker() : outer_(activeTracker) {
    activeTracker = this;
}

ReadTracker::~ReadTracker() {
    // Trackers must end in the reverse order of their creation, or activeTracker could be left
    // naming a destroyed one.
    activeTracker = outer_;
}

ReadTracker *ReadTracker::current() {
    return activeTracker;
}

void ReadTracker::record(const QObject *object, const QMetaMethod &signal) {
    const bool known = std::any_of(reads_.begin(), reads_.end(), [&](const Read &read) {
        return read.object == object && read.signal == signal;
    });
    if (!known)
        reads_.push_back({QPointer<QObject>(const_cast<QObject *>(object)), signal});
}

} // namespace corvane::ui
