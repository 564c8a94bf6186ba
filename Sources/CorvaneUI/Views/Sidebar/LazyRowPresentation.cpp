/*
 * Builds a session row's presentation on the first dereference and keeps it for later reads.
 */
#include "CorvaneUI/Views/Sidebar/LazyRowPresentation.h"

namespace corvane::ui {

LazyRowPresentation::LazyRowPresentation(std::shared_ptr<const SessionRowInputs> inputs, Date now)
    : inputs_(std::move(inputs)), now_(now) {}

// `inputs_` must be set before the first read.
const SessionRowPresentation &LazyRowPresentation::operator*() const {
    if (!presented_)
        presented_ = std::make_shared<const SessionRowPresentation>(
            SessionRowPresentation::make(*inputs_, now_));
    return *presented_;
}

bool LazyRowPresentation::hasCaption() const {
    // Only a row asked to show its state caption can have one.
    return inputs_ && inputs_->showsStateCaption && (**this).caption.has_value();
}

// Past this check both pointers are null or neither is; two nulls compare equal, so the contents
// are never read through null.
bool LazyRowPresentation::operator==(const LazyRowPresentation &other) const {
    if (now_ != other.now_ || !inputs_ != !other.inputs_)
        return false;
    return inputs_ == other.inputs_ || *inputs_ == *other.inputs_;
}

} // namespace corvane::ui
