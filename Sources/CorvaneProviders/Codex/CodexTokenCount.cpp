/*
 * Turns one rollout line into plain optionals, working down from the root to the payload and then
 * to its rate limits and token totals. The payload's type is stored but not tested, so a line of
 * another kind can decode too, and callers ask isTokenCount afterwards.
 */
#include "CorvaneProviders/Codex/CodexTokenCount.h"

#include "CorvaneProviders/Codex/CodexFields.h"
#include "model/Json.h"

namespace corvane::providers {

namespace fields = codex_fields;
using simdjson::ondemand::object;

namespace {

// Takes the parent by reference because each lookup moves the on-demand cursor they share. An
// empty object still gives a window, with its three members absent; only an absent one gives none.
std::optional<CodexTokenCount::Window> window(object &limits, std::string_view key) {
    auto found = fields::objectMember(limits, key);
    if (!found)
        return std::nullopt;
    CodexTokenCount::Window window;
    window.usedPercent = fields::number(*found, "used_percent");
    window.windowMinutes = fields::integer(*found, "window_minutes");
    window.resetsAt = fields::number(*found, "resets_at");
    return window;
}

} // namespace

CodexTokenCount CodexTokenCount::decode(simdjson::ondemand::document &line) {
    object root = line.get_object();
    CodexTokenCount record;
    record.timestamp = fields::string(root, "timestamp");
    auto payload = fields::objectMember(root, "payload");
    if (!payload)
        return record;
    Payload decoded;
    decoded.type = fields::string(*payload, "type");
    // Each nested object is read in full before the next key of its parent is looked up, since
    // simdjson's on-demand values share one position in the line.
    if (auto limits = fields::objectMember(*payload, "rate_limits")) {
        RateLimits read;
        read.limitID = fields::string(*limits, "limit_id");
        read.primary = window(*limits, "primary");
        read.secondary = window(*limits, "secondary");
        read.planType = fields::string(*limits, "plan_type");
        decoded.rateLimits = std::move(read);
    }
    if (auto info = fields::objectMember(*payload, "info")) {
        Info read;
        if (auto totals = fields::objectMember(*info, "total_token_usage")) {
            Usage usage;
            usage.inputTokens = fields::integer(*totals, "input_tokens");
            usage.cachedInputTokens = fields::integer(*totals, "cached_input_tokens");
            usage.outputTokens = fields::integer(*totals, "output_tokens");
            usage.reasoningOutputTokens = fields::integer(*totals, "reasoning_output_tokens");
            read.totalTokenUsage = usage;
        }
        // Set even without totals: "info": {} gives an info whose totalTokenUsage is absent, not
        // zero counts.
        decoded.info = read;
    }
    record.payload = std::move(decoded);
    return record;
}

} // namespace corvane::providers
