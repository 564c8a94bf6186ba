/*
 * Calls the stored reset function on a double-click; with an empty function the double-click does
 * nothing.
 */
#include "CorvaneUI/Views/Files/SplitHandle.h"

#include <utility>

namespace corvane::ui {

SplitHandle::SplitHandle(Qt::Orientation orientation, QSplitter *parent,
                         std::function<void()> reset)
    : QSplitterHandle(orientation, parent), reset_(std::move(reset)) {}

void SplitHandle::mouseDoubleClickEvent(QMouseEvent *) {
    if (reset_)
        reset_();
}

} // namespace corvane::ui
