#pragma once

#include "model/Date.h"

#include <string>

namespace corvane::ui::PlanUsagePresentation {

// How long ago a reading was taken: "just now", "5 min ago", "3 h ago", "2 d ago". The plan
// usage card words its readings so, and the git state kept from a computer's last reading too.
std::string age(Date date, Date now);

} // namespace corvane::ui::PlanUsagePresentation
