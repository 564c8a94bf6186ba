/*
 * Gathers usage events into the counters of one week, joins two such weeks, and converts a week to
 * and from JSON. Events enter through record, which marks the calendar day and then updates the
 * counter, feature, version or hosting that the event concerns. Days are kept as zero-padded date
 * texts in a set, so repeats collapse and daysOpen can select a range by comparing strings. Both
 * record and merged keep the highest hosting seen, while for tool versions the later one replaces
 * the earlier.
 */
#include "model/UsageWeek.h"

#include "model/Json.h"
#include "model/RawValueJson.h"
#include "model/UsageReport.h"

#include <algorithm>
#include <fmt/format.h>

namespace corvane {

namespace {

Json rawValuesArray(const std::set<UsageWeek::Feature> &features) {
    Json array = Json::array();
    for (auto feature : features)
        array.push_back(rawValueToJson(feature));
    return array;
}

// The last usable version wins. A missing version, or one from which minorVersion gets no number,
// leaves the stored value as it was. Any provider other than claudeCode is stored under codex.
void takeVersion(UsageWeek &week, ProviderID provider, const std::optional<std::string> &version) {
    if (!version)
        return;
    auto minor = UsageReport::minorVersion(*version);
    if (!minor)
        return;
    (provider == ProviderID::claudeCode ? week.claudeCode : week.codex) = *minor;
}

// Compares by enumerator order, so reordering Hosting would change which value a week keeps.
UsageWeek::Hosting higher(UsageWeek::Hosting a, UsageWeek::Hosting b) {
    return std::max(a, b);
}

} // namespace

std::string_view displayName(UsageWeek::Hosting hosting) {
    switch (hosting) {
    case UsageWeek::Hosting::bundled:
        return "Bundled";
    case UsageWeek::Hosting::path:
        return "From PATH";
    case UsageWeek::Hosting::none:
        return "None";
    }
    // Reached only if the value is none of the named enumerators.
    return "";
}

// Zero padding to fixed widths is what lets daysOpen compare these texts as dates: without it
// "2025-3-5" would sort after "2025-10-01".
std::string UsageWeek::day(Date date, const Calendar &calendar) {
    DateComponents parts = calendar.components(date).value_or(DateComponents{});
    return fmt::format("{:04d}-{:02d}-{:02d}", parts.year, parts.month, parts.day);
}

std::string UsageWeek::month(Date date, const Calendar &calendar) {
    DateComponents parts = calendar.components(date).value_or(DateComponents{});
    return fmt::format("{:04d}-{:02d}", parts.year, parts.month);
}

void UsageWeek::record(const Event &event, Date at, const Calendar &calendar) {
    // Happens for each kind of event. Opened has no branch in the visitor below, so marking the
    // day is its whole effect.
    days.insert(day(at, calendar));
    std::visit(
        [this](const auto &happened) {
            using T = std::decay_t<decltype(happened)>;
            if constexpr (std::is_same_v<T, Started> || std::is_same_v<T, Resumed>) {
                (std::is_same_v<T, Started> ? started : resumed) += 1;
                takeVersion(*this, happened.provider, happened.version);
                if (happened.remote)
                    used.insert(Feature::remote);
            } else if constexpr (std::is_same_v<T, Ran>) {
                takeVersion(*this, happened.provider, happened.version);
            } else if constexpr (std::is_same_v<T, Used>) {
                used.insert(happened.feature);
            } else if constexpr (std::is_same_v<T, Hosted>) {
                // The first hosting is taken as it is; after that the value can only rise, so path
                // followed by bundled stays path.
                tmux = tmux ? higher(*tmux, happened.hosting) : happened.hosting;
            } else if constexpr (std::is_same_v<T, EndedWithoutQuitting>) {
                unclean += 1;
            }
        },
        event);
}

// Not symmetric: where both weeks have a version, the one from other wins, so the newer week
// belongs in the argument. Counters add up, the sets are united and the earlier start is kept.
// Neither input is changed.
UsageWeek UsageWeek::merged(const UsageWeek &other) const {
    UsageWeek result = *this;
    result.start = std::min(start, other.start);
    result.days.insert(other.days.begin(), other.days.end());
    result.used.insert(other.used.begin(), other.used.end());
    result.started += other.started;
    result.resumed += other.resumed;
    result.unclean += other.unclean;
    if (other.claudeCode)
        result.claudeCode = other.claudeCode;
    if (other.codex)
        result.codex = other.codex;
    if (other.tmux)
        result.tmux = tmux ? higher(*tmux, *other.tmux) : *other.tmux;
    return result;
}

int UsageWeek::daysOpen(Date end, const Calendar &calendar) const {
    // Six days back plus the end day makes seven: an end on 2025-03-05 counts from 2025-02-27 to
    // 2025-03-05, both included.
    auto first = calendar.addingDays(-6, end);
    // Without a first day no range can be formed, so all recorded days count, up to 7.
    if (!first)
        return static_cast<int>(std::min<std::size_t>(days.size(), 7));
    std::string from = day(*first, calendar);
    std::string to = day(end, calendar);
    auto count = std::count_if(days.begin(), days.end(), [&](const std::string &recorded) {
        return recorded >= from && recorded <= to;
    });
    // fromJson accepts any strings as days, so more than seven distinct texts could fall in the
    // range; the cap keeps the promised 0 to 7.
    return static_cast<int>(std::min<std::ptrdiff_t>(count, 7));
}

const std::optional<std::string> &UsageWeek::version(ProviderID provider) const {
    return provider == ProviderID::claudeCode ? claudeCode : codex;
}

// The versions and tmux are the optional parts, and fromJson reads them back as optional. The days
// come out in date order because the set is sorted.
Json UsageWeek::toJson() const {
    Json object = Json::object();
    object["start"] = date::toJson(start);
    object["days"] = Json(days);
    object["started"] = started;
    object["resumed"] = resumed;
    json::putOptional(object, "claudeCode", claudeCode);
    json::putOptional(object, "codex", codex);
    object["used"] = rawValuesArray(used);
    if (tmux)
        object["tmux"] = rawValueToJson(*tmux);
    object["unclean"] = unclean;
    return object;
}

UsageWeek UsageWeek::fromJson(const Json &value) {
    UsageWeek week(date::fromJson(json::require(value, "start")));
    const Json &days = json::require(value, "days");
    if (!days.is_array())
        throw DecodingError::typeMismatch("Expected \"days\" to be an array.");
    // Inserting into a set collapses entries that occur twice in the array. The texts are not
    // checked to be dates.
    for (const Json &entry : days)
        week.days.insert(json::string(entry));
    week.started = json::int64(json::require(value, "started"));
    week.resumed = json::int64(json::require(value, "resumed"));
    week.claudeCode = json::optionalString(value, "claudeCode");
    week.codex = json::optionalString(value, "codex");
    const Json &used = json::require(value, "used");
    if (!used.is_array())
        throw DecodingError::typeMismatch("Expected \"used\" to be an array.");
    for (const Json &entry : used)
        week.used.insert(rawValueFromJson<Feature>(entry));
    if (const Json *tmux = json::optional(value, "tmux")) {
        week.tmux = rawValueFromJson<Hosting>(*tmux);
    }
    week.unclean = json::int64(json::require(value, "unclean"));
    return week;
}

} // namespace corvane
