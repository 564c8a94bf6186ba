#pragma once

#include "model/Date.h"

#include <chrono>

namespace corvane::ui {

// Seconds from one moment to another; negative when `to` comes first. The usage counters and
// plan limits compare their readings' ages in seconds.
inline double secondsBetween(Date from, Date to) {
    return std::chrono::duration<double>(to - from).count();
}

} // namespace corvane::ui
