/*
 * Decides whether two session reports carry the same figures, and hashes reports, token totals and
 * plan evidence. The comparison leaves out observedAt while the hash includes it, so reports with
 * equal figures taken at different times say the same and still feed different values to the hash.
 */
#include "model/SessionReport.h"

#include "model/Hashing.h"

namespace corvane {

// An absent report gives false, so a first report counts as saying something new.
bool SessionReport::saysTheSame(const std::optional<SessionReport> &other) const {
    // Plain numeric equality throughout, so a figure that is not a number never matches.
    return other && provider == other->provider && costUSD == other->costUSD &&
           tokens == other->tokens && contextUsedPercent == other->contextUsedPercent &&
           limits == other->limits && apiDuration == other->apiDuration &&
           planEvidence == other->planEvidence;
}

} // namespace corvane

std::size_t
std::hash<corvane::TokenTotals>::operator()(const corvane::TokenTotals &totals) const noexcept {
    return corvane::hashValues(totals.input, totals.cachedInput, totals.output, totals.reasoning);
}

std::size_t
std::hash<corvane::PlanEvidence>::operator()(const corvane::PlanEvidence &evidence) const noexcept {
    // The kind enters as its integer and the date as its tick count since the clock's epoch, so
    // both are hashed as plain numbers.
    return corvane::hashValues(static_cast<int>(evidence.kind()),
                               evidence.date().time_since_epoch().count());
}

std::size_t
std::hash<corvane::SessionReport>::operator()(const corvane::SessionReport &report) const noexcept {
    std::size_t seed = 0;
    corvane::hashCombine(seed, report.provider);
    corvane::hashCombine(seed, report.costUSD);
    corvane::hashCombine(seed, report.tokens);
    corvane::hashCombine(seed, report.contextUsedPercent);
    corvane::hashCombine(seed, report.limits.size());
    for (const auto &limit : report.limits)
        corvane::hashCombine(seed, limit);
    corvane::hashCombine(seed, report.apiDuration);
    corvane::hashCombine(seed, report.observedAt.time_since_epoch().count());
    corvane::hashCombine(seed, report.planEvidence);
    return seed;
}
