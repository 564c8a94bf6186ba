#pragma once

#include "model/Calendar.h"
#include "model/Date.h"
#include "model/JsonFwd.h"
#include "model/ProviderID.h"
#include "model/RawValueEnum.h"

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <variant>

namespace corvane {

// The usage counters of one reporting week, stored in user defaults as JSON under
// "Usage.Week" (the current week) and "Usage.WeekInFlight" (the week sent with a check under way).
struct UsageWeek {
    enum class Feature { remote, editor, shells, overview, files, notice };
    // Ordered by declaration: a week keeps the highest hosting it saw.
    enum class Hosting { bundled, path, none };

    struct Started {
        ProviderID provider;
        std::optional<std::string> version;
        bool remote = false;
        bool operator==(const Started &) const = default;
    };
    struct Resumed {
        ProviderID provider;
        std::optional<std::string> version;
        bool remote = false;
        bool operator==(const Resumed &) const = default;
    };
    struct Ran {
        ProviderID provider;
        std::optional<std::string> version;
        bool operator==(const Ran &) const = default;
    };
    struct Used {
        Feature feature;
        bool operator==(const Used &) const = default;
    };
    struct Hosted {
        Hosting hosting;
        bool operator==(const Hosted &) const = default;
    };
    struct Opened {
        bool operator==(const Opened &) const = default;
    };
    struct EndedWithoutQuitting {
        bool operator==(const EndedWithoutQuitting &) const = default;
    };
    using Event = std::variant<Started, Resumed, Ran, Used, Hosted, Opened, EndedWithoutQuitting>;

    Date start;
    std::set<std::string> days;
    std::int64_t started = 0;
    std::int64_t resumed = 0;
    std::optional<std::string> claudeCode;
    std::optional<std::string> codex;
    std::set<Feature> used;
    std::optional<Hosting> tmux;
    std::int64_t unclean = 0;

    UsageWeek() = default;
    explicit UsageWeek(Date start) : start(start) {}

    void record(const Event &event, Date at, const Calendar &calendar);
    UsageWeek merged(const UsageWeek &other) const;
    // The recorded days among the seven calendar days that end with `end`'s day (0 to 7).
    int daysOpen(Date end, const Calendar &calendar) const;
    const std::optional<std::string> &version(ProviderID provider) const;

    // "2025-03-05" and "2025-03": in these texts the order of characters is the order of dates.
    static std::string day(Date date, const Calendar &calendar);
    static std::string month(Date date, const Calendar &calendar);

    bool operator==(const UsageWeek &) const = default;

    Json toJson() const;
    static UsageWeek fromJson(const Json &value);
};

std::string_view displayName(UsageWeek::Hosting hosting);

template <> struct RawValues<UsageWeek::Feature> {
    static constexpr std::string_view typeName = "Feature";
    static constexpr std::array table{
        std::pair{UsageWeek::Feature::remote, "remote"},
        std::pair{UsageWeek::Feature::editor, "editor"},
        std::pair{UsageWeek::Feature::shells, "shells"},
        std::pair{UsageWeek::Feature::overview, "overview"},
        std::pair{UsageWeek::Feature::files, "files"},
        std::pair{UsageWeek::Feature::notice, "notice"},
    };
};

template <> struct RawValues<UsageWeek::Hosting> {
    static constexpr std::string_view typeName = "Hosting";
    static constexpr std::array table{
        std::pair{UsageWeek::Hosting::bundled, "bundled"},
        std::pair{UsageWeek::Hosting::path, "path"},
        std::pair{UsageWeek::Hosting::none, "none"},
    };
};

} // namespace corvane
