#pragma once

#include "CorvaneUI/Views/Sidebar/SessionRowPresentation.h"

#include "model/Date.h"

#include <memory>
#include <optional>
#include <utility>

namespace corvane::ui {

// A session row of a long list: its inputs, presented only when the row is first drawn or read.
// Presenting a row formats dates and texts; a list of thousands hands its rows over on every
// change, and only the few on screen are ever drawn. The moment the row's time is told from is
// the reader's, not the row's: a clock that moves changes no row, and the list that shows the
// rows tells its views when it moved. Main thread only: the presentation is made on first read
// at a moment and kept until read at another.
class LazyRowPresentation {
public:
    LazyRowPresentation() = default;
    explicit LazyRowPresentation(std::shared_ptr<const SessionRowInputs> inputs)
        : inputs_(std::move(inputs)) {}

    explicit operator bool() const { return inputs_ != nullptr; }
    const SessionRowInputs &inputs() const { return *inputs_; }

    // The row as presented at `now`.
    const SessionRowPresentation &at(Date now) const {
        if (!presented_ || presentedAt_ != now) {
            presented_ = std::make_shared<const SessionRowPresentation>(
                SessionRowPresentation::make(*inputs_, now));
            presentedAt_ = now;
        }
        return *presented_;
    }

    // Equal inputs present alike; what was presented already is no part of it.
    bool operator==(const LazyRowPresentation &other) const {
        if (!inputs_ != !other.inputs_)
            return false;
        return inputs_ == other.inputs_ || *inputs_ == *other.inputs_;
    }

private:
    std::shared_ptr<const SessionRowInputs> inputs_;
    mutable std::shared_ptr<const SessionRowPresentation> presented_;
    mutable Date presentedAt_;
};

} // namespace corvane::ui
