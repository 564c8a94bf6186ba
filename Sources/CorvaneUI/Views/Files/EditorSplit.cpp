/*
 * Keeps two widgets side by side or stacked, with the second at a remembered fraction of the
 * length rather than at a fixed size. Placing, replacing the second side and resizing all end in
 * applySizes, which turns that fraction into pixel sizes again. A drag of the handle runs the
 * other way: its position becomes a fraction, which is applied and then reported through
 * onFraction.
 */
#include "CorvaneUI/Views/Files/EditorSplit.h"

#include "CorvaneUI/Views/Files/SplitHandle.h"

#include <algorithm>
#include <cmath>

namespace corvane::ui {

EditorSplit::EditorSplit(int secondaryMinimumWidth, double resetFraction, QWidget *parent)
    : QSplitter(parent), secondaryMinimumWidth_(secondaryMinimumWidth),
      resetFraction_(resetFraction) {
    setChildrenCollapsible(false);
    // QSplitter emits this for moves of the handle, not for setSizes, so applySizes can correct
    // the sizes here without calling this handler again.
    connect(this, &QSplitter::splitterMoved, this, [this](int position) {
        if (!shown_ || !onFraction)
            return;
        // The drag's share at once, within the minimums; the owner keeps it in its range.
        fraction_ = fractionOf(position, length());
        applySizes();
        onFraction(fraction_);
    });
}

int EditorSplit::secondaryLength(int total, WorkspacePlacement placement, double fraction,
                                 int secondaryMinimumWidth) {
    const bool across = placement == WorkspacePlacement::beside;
    const int primary = across ? primaryMinimumWidth : primaryMinimumHeight;
    const int secondary = across ? secondaryMinimumWidth : editorMinimumHeight;
    const int room = total - primary;
    // Beside, with a fraction of 0.5 and a second minimum of 300: a total of 1000 leaves room 680
    // and gives 500; a total of 500 leaves room 180, which caps both the share and the minimum,
    // and gives 180; a total of 300 leaves room -20 and gives 0.
    const int share = static_cast<int>(std::lround(total * fraction));
    return std::max({std::min(room, share), std::min(room, secondary), 0});
}

double EditorSplit::fractionOf(int position, int total) {
    // A split not laid out yet can have no length, so the divisor never falls below 1. A handle at
    // 600 of 1000 gives 0.4.
    const double length = total <= 1 ? 1.0 : static_cast<double>(total);
    return (total - position) / length;
}

double EditorSplit::resetFraction(WorkspacePlacement placement, double belowFraction) {
    return placement == WorkspacePlacement::beside ? 0.5 : belowFraction;
}

void EditorSplit::setPrimary(QWidget *primary) {
    primary_ = primary;
    insertWidget(0, primary_);
    setStretchFactor(0, 1);
    // The split's sizes decide, not what the side would like at least: its minimum would
    // otherwise widen the window past what the model gives it.
    primary_->setMinimumSize(0, 0);
}

void EditorSplit::setSecondary(QWidget *secondary) {
    delete secondary_;
    secondary_ = secondary;
    if (secondary_) {
        addWidget(secondary_);
        secondary_->setMinimumSize(0, 0);
    }
    place(shown_, placement_, fraction_);
}

void EditorSplit::place(bool shown, WorkspacePlacement placement, double fraction) {
    // Without a second side the split counts as not shown, so a widget set afterwards stays hidden
    // until the next call that asks for it.
    shown_ = shown && secondary_;
    placement_ = placement;
    fraction_ = fraction;
    setOrientation(placement == WorkspacePlacement::beside ? Qt::Horizontal : Qt::Vertical);
    if (secondary_)
        secondary_->setVisible(shown_);
    applySizes();
}

QSplitterHandle *EditorSplit::createHandle() {
    // The handle outlives changes of placement, so the callback reads placement_ at the
    // double-click instead of capturing it.
    return new SplitHandle(orientation(), this, [this] {
        if (shown_ && onFraction)
            onFraction(resetFraction(placement_, resetFraction_));
    });
}

void EditorSplit::resizeEvent(QResizeEvent *event) {
    QSplitter::resizeEvent(event);
    applySizes();
}

int EditorSplit::length() const {
    return placement_ == WorkspacePlacement::beside ? width() : height();
}

void EditorSplit::applySizes() {
    if (!shown_)
        return;
    const int total = length();
    const int second = secondaryLength(total, placement_, fraction_, secondaryMinimumWidth_);
    setSizes({std::max(total - second - handleWidth(), 0), second});
}

} // namespace corvane::ui
