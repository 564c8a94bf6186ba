/*
 * Routes wheel events either back to the view or into the history held by tmux. `handle` parks
 * events while the route is being asked for, and `answered` replays them in order. Scrolled
 * distances collect as whole lines in `pendingLines_`, which `pump` sends with one request in
 * flight at a time. The callbacks hold weak references, so the object must be owned by a
 * `shared_ptr`; without one the answers would be dropped.
 */
#include "CorvaneUI/Terminal/HostedScroll.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace corvane::ui {

HostedScroll::HostedScroll(std::shared_ptr<HostedHistory> history,
                           std::shared_ptr<TerminalTimers> timers,
                           std::function<std::optional<double>()> lineHeight,
                           std::function<void(const WheelEvent &)> deliver)
    : history_(std::move(history)), timers_(std::move(timers)), lineHeight_(std::move(lineHeight)),
      deliver_(std::move(deliver)) {}

bool HostedScroll::startsGesture(const WheelEvent &event) {
    if (event.phase == WheelEvent::Phase::began || event.phase == WheelEvent::Phase::mayBegin)
        return true;
    // A plain wheel has no phases, so each of its events counts as a gesture of its own.
    return event.phase == WheelEvent::Phase::none && !event.momentum;
}

bool HostedScroll::handle(const WheelEvent &event) {
    if (event.shift || event.alt)
        return false;
    if (route_ && routeAskedAt_) {
        const bool fresh = timers_->now() - *routeAskedAt_ < routeLifetime;
        // An old route still serves the later events of a gesture; only an event that starts one
        // has the route asked for again.
        if (!startsGesture(event) || fresh) {
            if (*route_ == Route::program)
                return false;
            scroll(event);
            return true;
        }
    }
    waiting_.push_back(event);
    if (!asking_) {
        asking_ = true;
        askRoute();
    }
    return true;
}

void HostedScroll::askRoute() {
    std::weak_ptr<HostedScroll> weak = weak_from_this();
    history_->programTracksMouse([weak](std::optional<bool> tracksMouse) {
        if (auto self = weak.lock())
            self->answered(tracksMouse);
    });
}

void HostedScroll::answered(std::optional<bool> tracksMouse) {
    // An absent answer does not equal `false`, so it goes to the program, as `true` does.
    route_ = tracksMouse == false ? Route::history : Route::program;
    routeAskedAt_ = timers_->now();
    asking_ = false;
    std::deque<WheelEvent> parked;
    // Emptied before the replay, so an event parked by a callback does not change the list being
    // walked.
    parked.swap(waiting_);
    for (const WheelEvent &event : parked) {
        if (*route_ == Route::history)
            scroll(event);
        else if (deliver_)
            deliver_(event);
    }
}

void HostedScroll::scroll(const WheelEvent &event) {
    double lines = event.deltaY;
    if (event.precise) {
        const std::optional<double> height = lineHeight_ ? lineHeight_() : std::nullopt;
        // Pixels become lines: with a height of 13.2, rounded up to 14, 35 pixels are 2.5 lines.
        // The floor of 1 prevents division by zero.
        lines /= std::max(1.0, std::ceil(height.value_or(fallbackLineHeight)));
    }
    fraction_ += lines;
    // Truncation is towards zero, so both directions keep their remainder: 2.5 scrolls 2 and keeps
    // 0.5, -2.5 scrolls -2 and keeps -0.5.
    const double whole = std::trunc(fraction_);
    if (whole == 0)
        return;
    fraction_ -= whole;
    pendingLines_ += static_cast<int>(whole);
    if (!scrolling_) {
        scrolling_ = true;
        pump();
    }
}

void HostedScroll::scrollBy(int lines) {
    pendingLines_ += lines;
    if (!scrolling_) {
        scrolling_ = true;
        pump();
    }
}

void HostedScroll::pump() {
    const int lines = pendingLines_;
    // Lines that arrive during a request add up here and go out together when it is answered;
    // opposite scrolls cancel, and a sum of zero ends the chain.
    pendingLines_ = 0;
    if (lines == 0) {
        scrolling_ = false;
        return;
    }
    linesUp_ = std::max(0LL, linesUp_ + lines);
    historyMayBeShown_ = linesUp_ > 0;
    if (onScrolled)
        onScrolled(lines);
    std::weak_ptr<HostedScroll> weak = weak_from_this();
    history_->scrollHistory(lines, [weak] {
        if (auto self = weak.lock())
            self->pump();
    });
}

void HostedScroll::leave() {
    // A request still in flight then finds nothing pending when it is answered, and `pump` stops.
    pendingLines_ = 0;
    const long long up = linesUp_;
    linesUp_ = 0;
    historyMayBeShown_ = false;
    if (up > 0 && onScrolled)
        onScrolled(-static_cast<int>(std::min<long long>(up, std::numeric_limits<int>::max())));
    history_->leaveHistory([] {});
}

bool HostedScroll::takeHistoryMayBeShown() {
    const bool was = historyMayBeShown_;
    historyMayBeShown_ = false;
    // The count goes with the mark, so the next scroll is counted from the live screen again.
    linesUp_ = 0;
    return was;
}

} // namespace corvane::ui
