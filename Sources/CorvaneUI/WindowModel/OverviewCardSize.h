#pragma once

#include <optional>

namespace corvane::ui {

// The size of the cards of the overview grid; the raw values are what a window saves.
enum class OverviewCardSize { small = 0, medium = 1, large = 2, larger = 3, largest = 4 };

inline int rawValue(OverviewCardSize size) {
    return static_cast<int>(size);
}

inline std::optional<OverviewCardSize> overviewCardSize(long long raw) {
    if (raw < 0 || raw > 4)
        return std::nullopt;
    return static_cast<OverviewCardSize>(raw);
}

} // namespace corvane::ui
