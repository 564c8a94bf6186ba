/*
 * Decodes the agent's account file and turns its cached usage figures into a plan-usage reading.
 * decode builds the profile with small readers that throw WrongShape on a wrong type; lossy stops
 * that exception at its part, while strict lets it pass up to the part's parent. planUsage then
 * checks that the cache is complete and belongs to the signed-in account, and takes its limits
 * from the rows or, when these give none, from the keyed windows.
 */
#include "CorvaneProviders/ClaudeCode/ClaudeProfile.h"

#include "CorvaneProviders/ClaudeCode/ClaudeObjectFields.h"
#include "CorvaneProviders/ClaudeCode/ClaudeRecords.h"
#include "CorvaneProviders/Support/PlanName.h"

#include <nlohmann/json.hpp>

#include <stdexcept>

namespace corvane::providers {

namespace {

using namespace claudeobject;

// Needed before the field readers: find on a value that is not an object reports no key, so a
// string or a number would otherwise pass as a part with all its fields absent.
const Object &object(const Object &value) {
    if (!value.is_object())
        throw WrongShape();
    return value;
}

// A part that decodes alone: its failure makes only it absent.
template <typename Decode>
auto lossy(const Object &parent, const char *key, Decode decode)
    -> std::optional<decltype(decode(parent))> {
    const Object *value = present(parent, key);
    if (!value)
        return std::nullopt;
    try {
        // Only WrongShape is caught, so any other exception still reaches the caller. The decltype
        // in the return type merely names the result type and does not run the decoder on the
        // parent.
        return decode(*value);
    } catch (const WrongShape &) {
        return std::nullopt;
    }
}

// A part that fails its parent when it fails.
template <typename Decode>
auto strict(const Object &parent, const char *key, Decode decode)
    -> std::optional<decltype(decode(parent))> {
    const Object *value = present(parent, key);
    if (!value)
        return std::nullopt;
    return decode(*value);
}

ClaudeProfile::KeyedWindow keyedWindow(const Object &value) {
    object(value);
    return {number(value, "utilization"), text(value, "resets_at")};
}

ClaudeProfile::Named named(const Object &value) {
    object(value);
    return {text(value, "display_name")};
}

ClaudeProfile::LimitRow::Scope scope(const Object &value) {
    object(value);
    // A wrong type in either name throws out of the scope and out of its row, because limitRow
    // reads the scope with strict as well. The row then ends as an empty entry in the list.
    return {strict(value, "model", named), strict(value, "surface", named)};
}

ClaudeProfile::LimitRow limitRow(const Object &value) {
    object(value);
    ClaudeProfile::LimitRow row;
    row.kind = text(value, "kind");
    row.group = text(value, "group");
    row.percent = number(value, "percent");
    row.resetsAt = text(value, "resets_at");
    row.scope = strict(value, "scope", scope);
    return row;
}

ClaudeProfile::Utilization utilization(const Object &value) {
    object(value);
    ClaudeProfile::Utilization result;
    // When "limits" is not an array, the list alone becomes absent and the keyed windows below are
    // still read.
    result.limits = lossy(value, "limits", [](const Object &list) {
        if (!list.is_array())
            throw WrongShape();
        std::vector<std::optional<ClaudeProfile::LimitRow>> rows;
        for (const auto &element : list) {
            // Caught per element, so that one bad row leaves an empty entry instead of failing the
            // whole list.
            try {
                rows.emplace_back(limitRow(element));
            } catch (const WrongShape &) {
                rows.emplace_back(std::nullopt);
            }
        }
        return rows;
    });
    result.fiveHour = lossy(value, "five_hour", keyedWindow);
    result.sevenDay = lossy(value, "seven_day", keyedWindow);
    result.sevenDayOpus = lossy(value, "seven_day_opus", keyedWindow);
    result.sevenDaySonnet = lossy(value, "seven_day_sonnet", keyedWindow);
    return result;
}

ClaudeProfile::Cache cache(const Object &value) {
    object(value);
    // A wrong type in the time or the account ID, or a utilization that is not an object, drops
    // the whole cache. Faults deeper inside the utilization stay there, since its parts are read
    // with lossy.
    return {number(value, "fetchedAtMs"), text(value, "accountUuid"),
            strict(value, "utilization", utilization)};
}

ClaudeProfile::Account account(const Object &value) {
    object(value);
    return {text(value, "accountUuid"), text(value, "organizationType")};
}

std::optional<Date> resetTime(const std::optional<std::string> &text) {
    if (!text)
        return std::nullopt;
    return ClaudeTranscriptRecord::dateFromISO8601(*text);
}

std::optional<std::string> displayName(const std::optional<ClaudeProfile::Named> &named) {
    return named ? named->displayName : std::nullopt;
}

} // namespace

std::optional<ClaudeProfile> ClaudeProfile::decode(const Bytes &bytes) {
    Object root = Object::parse(bytes.begin(), bytes.end(), nullptr, false);
    if (!root.is_object())
        return std::nullopt;
    ClaudeProfile profile;
    profile.oauthAccount = lossy(root, "oauthAccount", account);
    profile.cachedUsageUtilization = lossy(root, "cachedUsageUtilization", cache);
    return profile;
}

std::optional<PlanUsage::Limit> ClaudeProfile::limit(const LimitRow &row) {
    // A row needs its kind and its figure to become a limit. The group, the reset time and the
    // scope may all be missing.
    if (!row.kind || !row.percent)
        return std::nullopt;
    const std::string &kind = *row.kind;
    std::optional<std::string> model = row.scope ? displayName(row.scope->model) : std::nullopt;
    std::optional<std::string> surface = row.scope ? displayName(row.scope->surface) : std::nullopt;
    std::optional<PlanUsage::Window> window;
    if (kind == "session") {
        window = PlanUsage::Window::session();
    } else if (kind == "weekly_all") {
        window = PlanUsage::Window::weekly();
    } else if (kind == "weekly_scoped") {
        // A model name gives a window for that model. Otherwise the label is the surface's name
        // or, failing that, the kind itself, with a length of 7 * 24 * 60 = 10080 minutes.
        if (model)
            window = PlanUsage::Window::weeklyModel(*model);
        else
            window = PlanUsage::Window::other(surface.value_or(kind), 10080);
    } else {
        // For a kind not handled above the group decides the length: 300 minutes are 5 hours,
        // 10080 are 7 days. An absent or different group equals neither text and leaves the length
        // unknown.
        std::optional<std::int64_t> minutes;
        if (row.group == "session")
            minutes = 300;
        else if (row.group == "weekly")
            minutes = 10080;
        // The label falls back from model to surface to kind, so it can always be filled: a row of
        // kind "extra" without a scope is labelled "extra".
        window = PlanUsage::Window::other(model ? *model : surface.value_or(kind), minutes);
    }
    return PlanUsage::Limit(std::move(*window), *row.percent, resetTime(row.resetsAt),
                            std::nullopt);
}

std::vector<PlanUsage::Limit> ClaudeProfile::keyedLimits(const Utilization &utilization) {
    std::vector<PlanUsage::Limit> limits;
    auto add = [&](const std::optional<KeyedWindow> &window, PlanUsage::Window kind) {
        // A window without a figure gives no limit; one without a reset time still does, with that
        // time absent.
        if (!window || !window->utilization)
            return;
        limits.emplace_back(std::move(kind), *window->utilization, resetTime(window->resetsAt),
                            std::nullopt);
    };
    add(utilization.fiveHour, PlanUsage::Window::session());
    add(utilization.sevenDay, PlanUsage::Window::weekly());
    add(utilization.sevenDayOpus, PlanUsage::Window::weeklyModel("Opus"));
    add(utilization.sevenDaySonnet, PlanUsage::Window::weeklyModel("Sonnet"));
    return limits;
}

std::optional<std::string> ClaudeProfile::planName(const std::string &organizationType) {
    std::string_view rest = organizationType;
    // The prefix has 7 characters. A shorter name is safe to test, because substr stops at the end
    // of the text.
    if (rest.substr(0, 7) == "claude_")
        rest.remove_prefix(7);
    return planDisplayName(rest);
}

std::optional<PlanUsage> ClaudeProfile::planUsage(const ClaudeProfile &profile) {
    const auto &cache = profile.cachedUsageUtilization;
    if (!cache || !cache->fetchedAtMs || !cache->utilization)
        return std::nullopt;
    const auto &account = profile.oauthAccount;
    // Both IDs must be present and equal; two missing IDs do not count as a match. Without this
    // test, figures cached for one account could be reported for another.
    if (!account || !account->accountUuid || !cache->accountUuid ||
        *account->accountUuid != *cache->accountUuid)
        return std::nullopt;
    std::vector<PlanUsage::Limit> limits;
    if (cache->utilization->limits) {
        for (const auto &row : *cache->utilization->limits) {
            if (!row)
                continue;
            if (auto made = limit(*row))
                limits.push_back(std::move(*made));
        }
    }
    // Decided after the rows are converted, so a list whose rows are all unusable falls back too.
    // One usable row is enough to keep the keyed windows out; the two sources are never mixed.
    if (limits.empty())
        limits = keyedLimits(*cache->utilization);
    if (limits.empty())
        return std::nullopt;
    std::optional<std::string> plan;
    if (account->organizationType)
        plan = planName(*account->organizationType);
    // The division is done in floating point and keeps parts of a second: 1700000000500 ms become
    // 1700000000.5 s.
    return PlanUsage(ProviderID::claudeCode, plan, std::move(limits),
                     date::fromSecondsSince1970(*cache->fetchedAtMs / 1000),
                     PlanUsage::Source::usageCheck);
}

} // namespace corvane::providers
