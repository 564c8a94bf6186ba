#pragma once

#include "CorvaneUI/Terminal/HostedHistory.h"
#include "CorvaneUI/Terminal/TerminalTimers.h"

#include <deque>
#include <functional>
#include <memory>
#include <optional>

namespace corvane::ui {

// One wheel event, as much of it as routing needs.
struct WheelEvent {
    enum class Phase { none, mayBegin, began, changed, stationary, ended, cancelled };
    // Positive towards older output (wheel up).
    double deltaY = 0;
    // Pixel deltas from a touchpad; otherwise `deltaY` counts lines.
    bool precise = false;
    Phase phase = Phase::none;
    bool momentum = false;
    bool shift = false;
    bool alt = false;
};

// Decides, gesture by gesture, where the wheel of a terminal whose history tmux holds goes: to
// the program when it tracks the mouse, else into tmux's history as whole lines. Main thread.
class HostedScroll : public std::enable_shared_from_this<HostedScroll> {
public:
    enum class Route { program, history };

    static constexpr TerminalTimers::Duration routeLifetime{1000};
    static constexpr double fallbackLineHeight = 14;

    // `lineHeight` gives the view's line height in pixels (absent once the view is gone);
    // `deliver` hands an event back to the view's own wheel handling.
    HostedScroll(std::shared_ptr<HostedHistory> history, std::shared_ptr<TerminalTimers> timers,
                 std::function<std::optional<double>()> lineHeight,
                 std::function<void(const WheelEvent &)> deliver);

    // True when the router consumed or parked the event (the view must drop it).
    bool handle(const WheelEvent &event);
    // Scrolls tmux's history by whole lines (positive: towards older output) whatever the
    // program does with the mouse, as the keys that page through history do.
    void scrollBy(int lines);
    // Back to the live screen in one step (tmux takes a moment per line scrolled).
    void leave();
    // After each scroll asked of tmux, with its lines: the text on screen moved down by them.
    std::function<void(int lines)> onScrolled;

    // Whether tmux may be showing its history: lines were scrolled up and not all scrolled back.
    bool historyMayBeShown() const { return historyMayBeShown_; }
    // Reads and clears the mark, for the connection before typed input.
    bool takeHistoryMayBeShown();

    std::optional<Route> route() const { return route_; }
    double fraction() const { return fraction_; }

private:
    static bool startsGesture(const WheelEvent &event);
    void askRoute();
    void answered(std::optional<bool> tracksMouse);
    void scroll(const WheelEvent &event);
    void pump();

    std::shared_ptr<HostedHistory> history_;
    std::shared_ptr<TerminalTimers> timers_;
    std::function<std::optional<double>()> lineHeight_;
    std::function<void(const WheelEvent &)> deliver_;

    std::optional<Route> route_;
    std::optional<Date> routeAskedAt_;
    bool asking_ = false;
    std::deque<WheelEvent> waiting_;
    double fraction_ = 0;
    int pendingLines_ = 0;
    bool scrolling_ = false;
    bool historyMayBeShown_ = false;
    // How far up the history has been scrolled, never below the live screen. tmux stops at the
    // top of what it keeps, so this is at least where it stands: at zero it shows the screen.
    long long linesUp_ = 0;
};

} // namespace corvane::ui
