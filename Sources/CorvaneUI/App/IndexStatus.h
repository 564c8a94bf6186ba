#pragma once

#include "CorvaneUI/Kit/ObservableObject.h"

#include <functional>
#include <vector>

namespace corvane::ui {

// Whether the indexer's first pass has settled, and the work waiting for that moment. One per
// application, main thread only.
class IndexStatus : public ObservableObject {
    Q_OBJECT
    Q_PROPERTY(bool hasSettled READ hasSettled NOTIFY hasSettledChanged)
public:
    explicit IndexStatus(bool hasSettled = false, QObject *parent = nullptr);

    bool hasSettled() const { return track(hasSettled_, &IndexStatus::hasSettledChanged); }

    // Queues the action for the settling; once settled, the action is dropped (not run).
    void whenSettled(std::function<void()> action);
    // Marks the first pass settled and runs the waiting actions in the order they were queued.
    // A second call does nothing.
    void settled();

Q_SIGNALS:
    void hasSettledChanged();

private:
    bool hasSettled_;
    std::vector<std::function<void()>> waiting_;
};

} // namespace corvane::ui
