#pragma once

#include "CorvaneUI/Views/Sidebar/SessionRowPresentation.h"

#include "model/Date.h"

#include <memory>
#include <utility>

namespace corvane::ui {

// A session row of a long list: its inputs, presented only when the row is first drawn or read.
// Presenting a row formats dates and texts; a list of thousands hands its rows over on every
// change, and only the few on screen are ever drawn. Reads like an optional presentation.
// Main thread only: the presentation is made on first read and kept.
class LazyRowPresentation {
public:
    LazyRowPresentation() = default;
    LazyRowPresentation(std::shared_ptr<const SessionRowInputs> inputs, Date now)
        : inputs_(std::move(inputs)), now_(now) {}

    explicit operator bool() const { return inputs_ != nullptr; }
    const SessionRowPresentation &operator*() const {
        if (!presented_)
            presented_ = std::make_shared<const SessionRowPresentation>(
                SessionRowPresentation::make(*inputs_, now_));
        return *presented_;
    }
    const SessionRowPresentation *operator->() const { return &**this; }

    // Whether the row draws a state caption under its lines; only a row asked to show its state
    // caption can have one, so the others are not presented to find out.
    bool hasCaption() const {
        return inputs_ && inputs_->showsStateCaption && (**this).caption.has_value();
    }

    // Equal inputs at the same moment present alike; what was presented already is no part of it.
    bool operator==(const LazyRowPresentation &other) const {
        if (now_ != other.now_ || !inputs_ != !other.inputs_)
            return false;
        return inputs_ == other.inputs_ || *inputs_ == *other.inputs_;
    }

private:
    std::shared_ptr<const SessionRowInputs> inputs_;
    Date now_;
    mutable std::shared_ptr<const SessionRowPresentation> presented_;
};

} // namespace corvane::ui
