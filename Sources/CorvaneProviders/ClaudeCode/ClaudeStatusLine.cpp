#include "CorvaneProviders/ClaudeCode/ClaudeStatusLine.h"

#include <nlohmann/json.hpp>

namespace corvane::providers {

namespace {

using Object = nlohmann::json;

const Object *member(const Object &object, const char *key, Object::value_t wanted) {
    auto found = object.find(key);
    if (found == object.end() || found->type() != wanted)
        return nullptr;
    return &*found;
}

std::optional<double> lenientNumber(const Object &object, const char *key) {
    auto found = object.find(key);
    if (found == object.end() || !found->is_number())
        return std::nullopt;
    return found->get<double>();
}

std::optional<ClaudeStatusLineInput::Window> window(const Object &limits, const char *key) {
    const Object *object = member(limits, key, Object::value_t::object);
    if (!object)
        return std::nullopt;
    return ClaudeStatusLineInput::Window{lenientNumber(*object, "used_percentage"),
                                         lenientNumber(*object, "resets_at")};
}

} // namespace

std::optional<ClaudeStatusLineInput> ClaudeStatusLineInput::decode(const Bytes &bytes) {
    Object root = Object::parse(bytes.begin(), bytes.end(), nullptr, false);
    if (!root.is_object())
        return std::nullopt;
    ClaudeStatusLineInput input;
    if (const Object *cost = member(root, "cost", Object::value_t::object))
        input.cost = Cost{lenientNumber(*cost, "total_cost_usd"), lenientNumber(*cost, "total_api_duration_ms")};
    if (const Object *context = member(root, "context_window", Object::value_t::object))
        input.contextWindow = ContextWindow{lenientNumber(*context, "used_percentage")};
    if (const Object *limits = member(root, "rate_limits", Object::value_t::object))
        input.rateLimits = RateLimits{window(*limits, "five_hour"), window(*limits, "seven_day")};
    return input;
}

SessionReport ClaudeStatusLineInput::report(Date observedAt) const {
    std::vector<PlanUsage::Limit> limits;
    auto add = [&](const std::optional<Window> &window, PlanUsage::Window kind) {
        if (!window || !window->usedPercentage)
            return;
        std::optional<Date> resetsAt;
        if (window->resetsAt)
            resetsAt = date::fromSecondsSince1970(*window->resetsAt);
        limits.emplace_back(std::move(kind), *window->usedPercentage, resetsAt, std::nullopt);
    };
    if (rateLimits) {
        add(rateLimits->fiveHour, PlanUsage::Window::session());
        add(rateLimits->sevenDay, PlanUsage::Window::weekly());
    }
    std::optional<double> apiDuration;
    if (cost && cost->totalAPIDurationMS)
        apiDuration = *cost->totalAPIDurationMS / 1000;
    return SessionReport(ProviderID::claudeCode, cost ? cost->totalCostUSD : std::nullopt,
                         std::nullopt, contextWindow ? contextWindow->usedPercentage : std::nullopt,
                         std::move(limits), apiDuration, observedAt);
}

} // namespace corvane::providers
