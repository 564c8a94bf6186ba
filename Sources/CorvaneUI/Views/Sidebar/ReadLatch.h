#pragma once

#include "CorvaneUI/Kit/ReadTracker.h"

#include <QMetaMethod>
#include <QObject>

#include <algorithm>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

namespace corvane::ui {

// Tells, answer by answer, whether any observable value an answer was read from changed since:
// a drawing that keeps answers from one time to the next works out again only those whose own
// values changed, so that one session's new activity costs its row, not every row. Each value
// is watched once however many answers read it. What an answer reads is also told to the read
// tracker around it, then and on every replay(), so that the drawing still hears of the values
// its kept answers came from; or, for an owner that brings its answers up to date itself, not
// told, and the owner hears of each change through `onChange`. Main thread only. Header-only,
// so that the interface's batch build keeps its batches.
class ReadLatch : public QObject {
    Q_OBJECT

    struct Watch;

public:
    using QObject::QObject;
    // Tells no tracker around of what is read; runs `onChange` directly as a value changes.
    ReadLatch(QObject *parent, std::function<void()> onChange)
        : QObject(parent), onChange_(std::move(onChange)) {}
    ~ReadLatch() override {
        // Answers may outlive the latch: their watches then let go of nothing.
        for (auto &[key, held] : index_)
            if (const auto watch = held.lock())
                watch->latch = nullptr;
    }

    // What one answer was read from. It holds its values' watches: a value no answer holds any
    // more is not watched.
    class Reads {
    public:
        // Whether any of the values changed since the answer was read (true for an answer
        // never read).
        bool hasChanged() const {
            return !isRead_ || std::any_of(watches_.begin(), watches_.end(),
                                           [](const auto &watch) { return watch->fired; });
        }

    private:
        friend class ReadLatch;
        std::vector<std::shared_ptr<Watch>> watches_;
        bool isRead_ = false;
    };

    // Runs `read` and watches every observable value it reads for `reads`, directly: the
    // answer is known to have changed as soon as a value does, before anyone hears of it
    // through a queued call.
    template <class Read> auto watching(Reads &reads, Read read) {
        std::optional<ReadTracker> tracker(std::in_place);
        auto result = read();
        const std::vector<ReadTracker::Read> values = tracker->reads();
        // The tracker around is current again once this one ends.
        tracker.reset();
        if (!onChange_)
            tellOuter(values);
        // Watches the answer held before and holds again are kept, not made anew.
        std::vector<std::shared_ptr<Watch>> watches;
        watches.reserve(values.size());
        for (const ReadTracker::Read &value : values)
            if (value.object)
                watches.push_back(watchOf(value.object, value.signal));
        reads.watches_.swap(watches);
        reads.isRead_ = true;
        return result;
    }

    // Tells the tracker around of every value watched, as though it were read again.
    void replay() const {
        if (ReadTracker *outer = onChange_ ? nullptr : ReadTracker::current())
            for (const auto &[key, held] : index_)
                if (const auto watch = held.lock())
                    outer->record(watch->object, watch->signal);
    }

private Q_SLOTS:
    void changed() { fire(Key{sender(), senderSignalIndex()}); }

private:
    struct Key {
        const QObject *object = nullptr;
        int signal = -1;
        bool operator==(const Key &) const = default;
    };
    struct KeyHash {
        std::size_t operator()(const Key &key) const {
            return std::hash<const void *>()(key.object) ^ (std::size_t(key.signal) * 0x9e3779b9u);
        }
    };

    // One watched value. A value that changed stays with the answers read from it, told as
    // changed, and a later read watches it anew.
    struct Watch {
        ReadLatch *latch = nullptr;
        const QObject *object = nullptr;
        QMetaMethod signal;
        bool fired = false;
        QMetaObject::Connection onChange;
        QMetaObject::Connection onDestroyed;
        ~Watch() {
            QObject::disconnect(onChange);
            QObject::disconnect(onDestroyed);
            if (latch && !fired)
                latch->index_.erase(Key{object, signal.methodIndex()});
        }
    };

    std::shared_ptr<Watch> watchOf(QObject *object, const QMetaMethod &signal) {
        static const QMetaMethod slot =
            staticMetaObject.method(staticMetaObject.indexOfSlot("changed()"));
        const Key key{object, signal.methodIndex()};
        if (const auto found = index_.find(key); found != index_.end())
            if (auto watch = found->second.lock())
                return watch;
        auto watch = std::make_shared<Watch>();
        watch->latch = this;
        watch->object = object;
        watch->signal = signal;
        watch->onChange = QObject::connect(object, signal, this, slot);
        // A value whose object is gone has changed; another object may take its address.
        watch->onDestroyed =
            QObject::connect(object, &QObject::destroyed, this, [this, key] { fire(key); });
        index_.insert_or_assign(key, watch);
        return watch;
    }

    void fire(const Key &key) {
        const auto found = index_.find(key);
        if (found == index_.end())
            return;
        if (const auto watch = found->second.lock()) {
            watch->fired = true;
            QObject::disconnect(watch->onChange);
            QObject::disconnect(watch->onDestroyed);
        }
        index_.erase(found);
        if (onChange_)
            onChange_();
    }

    static void tellOuter(const std::vector<ReadTracker::Read> &reads) {
        if (ReadTracker *outer = ReadTracker::current())
            for (const ReadTracker::Read &read : reads)
                if (read.object)
                    outer->record(read.object, read.signal);
    }

    std::function<void()> onChange_;
    // The watches of values that have not changed, by value; held by the answers alone.
    std::unordered_map<Key, std::weak_ptr<Watch>, KeyHash> index_;
};

} // namespace corvane::ui
