#pragma once

#include <chrono>

namespace corvane::core {

// The git service's delays and limits.
struct GitServiceTiming {
    using Duration = std::chrono::nanoseconds;

    // A HEAD read follows file events by this, and is never pushed back past the cap.
    Duration headDebounce = std::chrono::milliseconds(100);
    Duration headDebounceCap = std::chrono::milliseconds(500);
    // The pause between change counts: the estimated cost times the factor, within the bounds.
    Duration changesMinimumGap = std::chrono::seconds(1);
    double changesGapFactor = 4.0;
    Duration changesGapCap = std::chrono::seconds(30);
    Duration changesDeadline = std::chrono::seconds(10);
    // Resolve, HEAD, symbolic-ref, check-ignore and ls-files runs.
    Duration callDeadline = std::chrono::seconds(5);
    // A wanted count that has not answered by then shows `checking`.
    Duration checkingAfter = std::chrono::seconds(2);
    // A status still `checking` is held back this long, so that a quick count goes out with it.
    Duration firstAnswerHold = std::chrono::milliseconds(250);
    // A worktree nobody watches lives on this long.
    Duration grace = std::chrono::seconds(30);
    int timeoutsBeforeGivingUp = 3;
    // Failed HEAD reads and resolves are retried after this, doubling up to the cap.
    Duration headRetry = std::chrono::seconds(5);
    Duration headRetryCap = std::chrono::seconds(60);

    static const GitServiceTiming &standard() {
        static const GitServiceTiming value;
        return value;
    }

    bool operator==(const GitServiceTiming &) const = default;
};

} // namespace corvane::core
