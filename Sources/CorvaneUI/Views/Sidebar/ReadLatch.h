#pragma once

#include "CorvaneUI/Kit/ReadTracker.h"

#include <QMetaMethod>
#include <QObject>

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

namespace corvane::ui {

// Tells whether any observable value read under it changed since. What it reads is also told
// to the read tracker around it, then and on every replay(), so that a drawing that keeps
// answers worked out under the latch still hears of the values they came from. Header-only, so
// that the interface's batch build keeps its batches.
class ReadLatch : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Runs `read` and watches every observable value it reads, directly: the latch closes as
    // the value changes, before anyone hears of it through a queued call.
    template <class Read> auto watching(Read read) {
        std::optional<ReadTracker> tracker(std::in_place);
        auto result = read();
        const std::vector<ReadTracker::Read> reads = tracker->reads();
        // The tracker around is current again once this one ends.
        tracker.reset();
        watch(reads);
        return result;
    }

    bool hasChanged() const { return changed_; }

    // Forgets what was watched and opens the latch again.
    void reset() {
        disconnectAll();
        watched_.clear();
        changed_ = false;
    }

    // Tells the tracker around of every value watched, as though it were read again.
    void replay() const { tellOuter(watched_); }

private Q_SLOTS:
    void changed() {
        changed_ = true;
        disconnectAll();
    }

private:
    void watch(const std::vector<ReadTracker::Read> &reads) {
        static const QMetaMethod slot =
            staticMetaObject.method(staticMetaObject.indexOfSlot("changed()"));
        tellOuter(reads);
        for (const ReadTracker::Read &read : reads) {
            const bool known =
                std::any_of(watched_.begin(), watched_.end(), [&](const ReadTracker::Read &seen) {
                    return seen.object == read.object && seen.signal == read.signal;
                });
            if (!read.object || known)
                continue;
            watched_.push_back(read);
            if (!changed_)
                connections_.push_back(QObject::connect(read.object, read.signal, this, slot));
        }
    }

    static void tellOuter(const std::vector<ReadTracker::Read> &reads) {
        if (ReadTracker *outer = ReadTracker::current())
            for (const ReadTracker::Read &read : reads)
                if (read.object)
                    outer->record(read.object, read.signal);
    }

    void disconnectAll() {
        for (const QMetaObject::Connection &connection : connections_)
            QObject::disconnect(connection);
        connections_.clear();
    }

    std::vector<ReadTracker::Read> watched_;
    std::vector<QMetaObject::Connection> connections_;
    bool changed_ = false;
};

} // namespace corvane::ui
