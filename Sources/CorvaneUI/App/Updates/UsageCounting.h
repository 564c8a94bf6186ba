#pragma once

#include "model/UsageReport.h"

#include <functional>

namespace corvane::ui {

// The computer's facts for the usage report, taken once.
struct UsageSystem {
    std::int64_t osMajor = 0;
    UsageReport::Architecture architecture = UsageReport::Architecture::x86_64;
    static UsageSystem current();
};

// What self-update needs of the weekly usage counters.
class UsageCounting {
public:
    virtual ~UsageCounting() = default;
    virtual void checkLoaded() = 0;
    virtual void checkEnded() = 0;
    virtual UsageReport preview(bool checksAutomatically, const UsageSystem &system) = 0;
    virtual UsageReport reportForCheck(bool checksAutomatically, const UsageSystem &system) = 0;
    // Set by the owner: whether automatic update checks are on.
    std::function<bool()> checksAutomatically;
};

} // namespace corvane::ui
