/*
 * Maps a limit's used percentage and the elapsed share of its window to a mood. A window that has
 * reset or a quota that is used up is settled first, and without an elapsed fraction the used
 * percentage alone decides. Otherwise the quota left is measured against the time left, the
 * previous mood may hold through a margin, and a floor for nearly spent quotas comes last.
 */
#include "CorvaneUI/Usage/LimitMood.h"

#include <array>
#include <cmath>
#include <utility>

namespace corvane::ui {

namespace {

// The least share of the window's remaining time the remaining quota must reach for each mood;
// 0 is no lower bound.
constexpr std::array<std::pair<LimitMood, double>, 5> runwayCuts{{
    {LimitMood::letsGo, 1.0},
    {LimitMood::allChill, 0.8},
    {LimitMood::keepingAnEye, 0.6},
    {LimitMood::worried, 0.4},
    {LimitMood::panic, 0.0},
}};

constexpr double margin = 2.5;

LimitMood byUse(double used) {
    if (used < 25)
        return LimitMood::letsGo;
    if (used < 60)
        return LimitMood::allChill;
    if (used < 75)
        return LimitMood::keepingAnEye;
    if (used < 90)
        return LimitMood::worried;
    return LimitMood::panic;
}

// Takes the first cut that is met, so the table must stay sorted downwards. With 50 left and a
// runway of 70 the floors are 70, 56 and 42, which gives keepingAnEye.
LimitMood band(double left, double runway) {
    const bool finite = std::isfinite(left);
    for (const auto &[mood, cut] : runwayCuts) {
        if (mood == LimitMood::letsGo && !finite)
            continue;
        if (cut == 0.0 || runway * cut <= left)
            return mood;
    }
    return LimitMood::panic;
}

// Whether `left` lies within the band of `mood` widened by the margin on each side.
bool withinWidenedBand(LimitMood mood, double left, double runway) {
    // Starts at 1 because the ceiling is read from the entry before; letsGo has no ceiling and is
    // handled by the caller.
    for (std::size_t i = 1; i < runwayCuts.size(); ++i) {
        if (runwayCuts[i].first != mood)
            continue;
        const double cut = runwayCuts[i].second;
        const bool aboveFloor = cut == 0.0 || left >= runway * cut - margin;
        const bool belowCeiling = left < runway * runwayCuts[i - 1].second + margin;
        return aboveFloor && belowCeiling;
    }
    return false;
}

bool isMilderThanWorried(LimitMood mood) {
    return mood == LimitMood::letsGo || mood == LimitMood::allChill ||
           mood == LimitMood::keepingAnEye;
}

} // namespace

LimitMood limitMood(const PlanUsage::Limit &limit, Date now, std::optional<LimitMood> was) {
    if (limit.hasReset(now))
        return LimitMood::refilled;
    if (limit.usedPercent >= 100)
        return LimitMood::dead;
    const auto elapsed = limit.elapsedFraction(now);
    if (!elapsed)
        return byUse(limit.usedPercent);

    const double left = 100 - limit.usedPercent;
    const double runway = (1 - *elapsed) * 100;
    LimitMood mood = band(left, runway);
    // Was keepingAnEye, 41 left, runway 70: the plain floor of 42 is missed, but the widened one
    // of 39.5 holds the mood.
    if (was && *was != LimitMood::dead && *was != LimitMood::refilled && *was != mood) {
        if (*was == LimitMood::letsGo) {
            if (left >= runway - margin)
                mood = LimitMood::letsGo;
        } else if (withinWidenedBand(*was, left, runway)) {
            mood = *was;
        }
    }
    // Runs after the margin step so that a held mood cannot bypass it: 5 left with a runway of 3
    // is letsGo by band, yet shows worried.
    if (left < 10 && isMilderThanWorried(mood))
        mood = LimitMood::worried;
    return mood;
}

} // namespace corvane::ui
