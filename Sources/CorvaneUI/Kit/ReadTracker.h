#pragma once

#include <QMetaMethod>
#include <QPointer>

#include <vector>

namespace corvane::ui {

// Collects the (object, signal) pairs that observable getters report while it is active on this
// thread. Trackers nest: the innermost one records, and restores the outer one when it ends.
class ReadTracker {
public:
    struct Read {
        QPointer<QObject> object;
        QMetaMethod signal;
    };

    ReadTracker();
    ~ReadTracker();
    ReadTracker(const ReadTracker &) = delete;
    ReadTracker &operator=(const ReadTracker &) = delete;

    static ReadTracker *current();

    void record(const QObject *object, const QMetaMethod &signal);
    // Each pair once, in the order first read.
    const std::vector<Read> &reads() const { return reads_; }

private:
    std::vector<Read> reads_;
    ReadTracker *outer_;
};

} // namespace corvane::ui
