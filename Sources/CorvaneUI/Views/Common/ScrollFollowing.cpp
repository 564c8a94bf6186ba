/*
 * Holds a scroll area at its bottom through a flag stored as a dynamic property on the area
 * itself. attach connects the bar's signals, and follow sets the flag, after which each range
 * change jumps to the new maximum. Until the flag is first set it reads as false.
 */
#include "CorvaneUI/Views/Common/ScrollFollowing.h"

#include <QAbstractSlider>
#include <QScrollArea>
#include <QScrollBar>

namespace corvane::ui::ScrollFollowing {

namespace {

constexpr const char *followingProperty = "corvaneFollowsEnd";

} // namespace

void attach(QScrollArea &area) {
    QScrollBar *bar = area.verticalScrollBar();
    QScrollArea *held = &area;
    QObject::connect(bar, &QScrollBar::rangeChanged, held, [held, bar](int, int maximum) {
        if (held->property(followingProperty).toBool())
            bar->setValue(maximum);
    });
    // A scroll the person makes (wheel, keys, the bar) ends the following.
    QObject::connect(bar, &QAbstractSlider::actionTriggered, held, [held, bar](int) {
        // While this signal is emitted, sliderPosition already holds the action's target but value
        // does not. Scrolling back down to the end therefore turns following on again.
        held->setProperty(followingProperty, bar->sliderPosition() >= bar->maximum());
    });
}

void follow(QScrollArea &area) {
    area.setProperty(followingProperty, true);
    area.verticalScrollBar()->setValue(area.verticalScrollBar()->maximum());
}

} // namespace corvane::ui::ScrollFollowing
