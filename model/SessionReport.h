#pragma once

#include "model/Date.h"
#include "model/PlanUsage.h"
#include "model/ProviderID.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace corvane {

// A conversation's token counts so far.
struct TokenTotals {
    std::int64_t input = 0;
    // The part of `input` served from the cache.
    std::int64_t cachedInput = 0;
    std::int64_t output = 0;
    // The part of `output` spent on reasoning.
    std::int64_t reasoning = 0;

    // Cached input and reasoning are parts of the other two, so they are not added again.
    std::int64_t total() const { return input + output; }

    bool operator==(const TokenTotals &) const = default;
};

// What one session's reports showed about the user's plan, and when.
class PlanEvidence {
public:
    enum class Kind {
        // The agent did model work and its report carried plan-usage limits.
        limits,
        // The agent did model work, its cost grew, and its report carried no limits.
        noPlan,
    };

    static PlanEvidence limits(Date at) { return PlanEvidence(Kind::limits, at); }
    static PlanEvidence noPlan(Date at) { return PlanEvidence(Kind::noPlan, at); }

    Kind kind() const { return kind_; }
    Date date() const { return at_; }

    bool operator==(const PlanEvidence &) const = default;

private:
    PlanEvidence(Kind kind, Date at) : kind_(kind), at_(at) {}

    Kind kind_;
    Date at_;
};

// One agent report about one running conversation.
struct SessionReport {
    ProviderID provider = ProviderID::claudeCode;
    // In US dollars at the model's API prices.
    std::optional<double> costUSD;
    std::optional<TokenTotals> tokens;
    std::optional<double> contextUsedPercent;
    // In the order the provider gives them.
    std::vector<PlanUsage::Limit> limits;
    // Seconds spent waiting for the model's API.
    std::optional<double> apiDuration;
    // The report file's modification time, or the time of the transcript event read.
    Date observedAt;
    // Providers leave it absent; the launcher fills it in later.
    std::optional<PlanEvidence> planEvidence;

    SessionReport(ProviderID provider, std::optional<double> costUSD,
                  std::optional<TokenTotals> tokens, std::optional<double> contextUsedPercent,
                  std::vector<PlanUsage::Limit> limits, std::optional<double> apiDuration,
                  Date observedAt, std::optional<PlanEvidence> planEvidence = std::nullopt)
        : provider(provider), costUSD(costUSD), tokens(tokens),
          contextUsedPercent(contextUsedPercent), limits(std::move(limits)),
          apiDuration(apiDuration), observedAt(observedAt), planEvidence(planEvidence) {}

    // Equal in everything but the time: a report that differs only in `observedAt` changes
    // nothing an observer sees. An absent other report never says the same.
    bool saysTheSame(const std::optional<SessionReport> &other) const;

    bool operator==(const SessionReport &) const = default;
};

} // namespace corvane

template <> struct std::hash<corvane::TokenTotals> {
    std::size_t operator()(const corvane::TokenTotals &totals) const noexcept;
};

template <> struct std::hash<corvane::PlanEvidence> {
    std::size_t operator()(const corvane::PlanEvidence &evidence) const noexcept;
};

template <> struct std::hash<corvane::SessionReport> {
    std::size_t operator()(const corvane::SessionReport &report) const noexcept;
};
