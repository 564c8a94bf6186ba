#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

namespace corvane::benchmarks {

// The value below which `fraction` of the frame times fall (0 for none).
inline double percentile(std::vector<double> values, double fraction) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const auto at = static_cast<std::size_t>(fraction * static_cast<double>(values.size() - 1));
    return values[at];
}

} // namespace corvane::benchmarks
