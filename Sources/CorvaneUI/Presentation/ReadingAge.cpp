/*
 * Turns the gap between two dates into one rounded-down unit: 3599 seconds give "59 min ago",
 * 86400 give "1 d ago", and a date after `now` gives "just now".
 */
#include "CorvaneUI/Presentation/ReadingAge.h"

#include <chrono>
#include <cstdint>

namespace corvane::ui::PlanUsagePresentation {

std::string age(Date date, Date now) {
    const auto seconds =
        static_cast<std::int64_t>(std::chrono::duration<double>(now - date).count());
    if (seconds < 60)
        return "just now";
    if (seconds < 3600)
        return std::to_string(seconds / 60) + " min ago";
    if (seconds < 86400)
        return std::to_string(seconds / 3600) + " h ago";
    return std::to_string(seconds / 86400) + " d ago";
}

} // namespace corvane::ui::PlanUsagePresentation
