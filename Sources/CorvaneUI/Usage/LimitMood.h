#pragma once

#include "model/Date.h"
#include "model/PlanUsage.h"

#include <optional>

namespace corvane::ui {

// How one plan-usage limit is faring: the quota left against the window's time left.
enum class LimitMood { letsGo, allChill, keepingAnEye, worried, panic, dead, refilled };

// The mood of a limit at a date. The previous mood keeps a limit in its mood while it stays
// within 2.5 percentage points of that mood's band, so that it does not flicker between polls.
LimitMood limitMood(const PlanUsage::Limit &limit, Date now, std::optional<LimitMood> was);

} // namespace corvane::ui
