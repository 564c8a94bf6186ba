#pragma once

#include "model/Date.h"
#include "model/Hashing.h"

#include <cstddef>
#include <optional>

namespace corvane {

// A date feeds its count of ticks since 1970.
inline void hashDate(std::size_t &seed, Date date) {
    hashCombine(seed, date.time_since_epoch().count());
}

// An absent date feeds 0, a present one 1 and then the date.
inline void hashDate(std::size_t &seed, const std::optional<Date> &date) {
    hashCombine(seed, date.has_value() ? 1 : 0);
    if (date)
        hashDate(seed, *date);
}

} // namespace corvane
