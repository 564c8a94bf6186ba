#pragma once

#include <simdjson.h>

#include <cstdint>
#include <optional>
#include <string>

namespace corvane::providers {

// A token-count event of a rollout: the conversation's token totals, and the account's rate
// limits as of the event. Only the members below are read; each is optional, a missing key or a
// null reads as absent, and a member of another JSON kind fails the whole line.
struct CodexTokenCount {
    struct Window {
        std::optional<double> usedPercent;
        std::optional<std::int64_t> windowMinutes;
        // Seconds since 1970.
        std::optional<double> resetsAt;
        bool operator==(const Window &) const = default;
    };

    struct RateLimits {
        std::optional<std::string> limitID;
        std::optional<Window> primary;
        std::optional<Window> secondary;
        std::optional<std::string> planType;
        bool operator==(const RateLimits &) const = default;
    };

    struct Usage {
        std::optional<std::int64_t> inputTokens;
        std::optional<std::int64_t> cachedInputTokens;
        std::optional<std::int64_t> outputTokens;
        std::optional<std::int64_t> reasoningOutputTokens;
        bool operator==(const Usage &) const = default;
    };

    struct Info {
        std::optional<Usage> totalTokenUsage;
        bool operator==(const Info &) const = default;
    };

    struct Payload {
        std::optional<std::string> type;
        std::optional<RateLimits> rateLimits;
        std::optional<Info> info;
        bool operator==(const Payload &) const = default;
    };

    std::optional<std::string> timestamp;
    std::optional<Payload> payload;

    static CodexTokenCount decode(simdjson::ondemand::document &line);

    bool isTokenCount() const { return payload && payload->type == "token_count"; }

    bool operator==(const CodexTokenCount &) const = default;
};

} // namespace corvane::providers
