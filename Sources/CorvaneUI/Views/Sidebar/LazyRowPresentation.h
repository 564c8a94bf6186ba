#pragma once

#include "CorvaneUI/Views/Sidebar/SessionRowPresentation.h"

#include "model/Date.h"

#include <memory>

namespace corvane::ui {

// A session row of a long list: its inputs, presented only when the row is first drawn or read.
// Presenting a row formats dates and texts; a list of thousands hands its rows over on every
// change, and only the few on screen are ever drawn. Reads like an optional presentation.
// Main thread only: the presentation is made on first read and kept.
class LazyRowPresentation {
public:
    LazyRowPresentation() = default;
    LazyRowPresentation(std::shared_ptr<const SessionRowInputs> inputs, Date now);

    explicit operator bool() const { return inputs_ != nullptr; }
    const SessionRowPresentation &operator*() const;
    const SessionRowPresentation *operator->() const { return &**this; }

    const SessionRowInputs &inputs() const { return *inputs_; }
    // Whether the row draws a state caption under its lines, known without presenting it.
    bool hasCaption() const;

    // Equal inputs at the same moment present alike; what was presented already is no part of it.
    bool operator==(const LazyRowPresentation &other) const;

private:
    std::shared_ptr<const SessionRowInputs> inputs_;
    Date now_;
    mutable std::shared_ptr<const SessionRowPresentation> presented_;
};

} // namespace corvane::ui
