#pragma once

#include "model/Bytes.h"
#include "model/Date.h"
#include "model/SessionReport.h"

#include <optional>

namespace corvane::providers {

// The part of the object the agent hands its status-line command that the application reads:
// cost, context fill and rate limits. Read leniently at every level: a value of the wrong type
// is absent; only bytes that are not a JSON object give nothing.
struct ClaudeStatusLineInput {
    struct Cost {
        std::optional<double> totalCostUSD;
        std::optional<double> totalAPIDurationMS;
    };
    struct ContextWindow {
        std::optional<double> usedPercentage;
    };
    struct Window {
        std::optional<double> usedPercentage;
        // Seconds since 1970.
        std::optional<double> resetsAt;
    };
    struct RateLimits {
        std::optional<Window> fiveHour;
        std::optional<Window> sevenDay;
    };

    std::optional<Cost> cost;
    std::optional<ContextWindow> contextWindow;
    std::optional<RateLimits> rateLimits;

    static std::optional<ClaudeStatusLineInput> decode(const Bytes &bytes);

    // The session's figures at the given time.
    SessionReport report(Date observedAt) const;
};

} // namespace corvane::providers
