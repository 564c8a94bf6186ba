/*
 * Keeps a badge text in step with an observed count: each change calls track again, which reads
 * the count anew and renews the observation.
 */
#include "CorvaneUI/App/DockBadge.h"

#include "CorvaneUI/Kit/Tracking.h"

namespace corvane::ui {

DockBadge::DockBadge(std::function<int()> blockedCount, DockBadgeTile &tile, QObject *parent)
    : QObject(parent), blockedCount_(std::move(blockedCount)), tile_(tile) {
    track();
}

std::optional<std::string> DockBadge::label(int blockedCount) {
    if (blockedCount < 1)
        return std::nullopt;
    return std::to_string(blockedCount);
}

void DockBadge::track() {
    std::optional<std::string> next;
    // The reading has to finish before run returns, since it fills a local used just below.
    Tracking::run([&] { next = label(blockedCount_()); }, [this] { track(); }, this);
    if (tile_.badgeLabel() != next)
        tile_.setBadgeLabel(next);
}

} // namespace corvane::ui
