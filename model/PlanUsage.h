#pragma once

#include "model/Date.h"
#include "model/ProviderID.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace corvane {

// One reading of an agent account's usage limits. Readings live in memory only.
struct PlanUsage {
    // A rate-limit window of the account's plan.
    class Window {
    public:
        // Declaration order is also the order hashing feeds.
        enum class Kind { session, weekly, weeklyModel, other };

        static Window session() { return Window(Kind::session, {}, std::nullopt); }
        static Window weekly() { return Window(Kind::weekly, {}, std::nullopt); }
        static Window weeklyModel(std::string model) {
            return Window(Kind::weeklyModel, std::move(model), std::nullopt);
        }
        static Window other(std::string name, std::optional<std::int64_t> minutes) {
            return Window(Kind::other, std::move(name), minutes);
        }
        // 300 is the session window, 10080 the weekly one; every other length, zero and
        // negative ones included, is an `other` window named "<n> minutes".
        static Window fromMinutes(std::int64_t minutes);

        Kind kind() const { return kind_; }
        // The model of a `weeklyModel` window, the name of an `other` one; empty otherwise.
        const std::string &name() const { return name_; }
        // The length of an `other` window, when known.
        const std::optional<std::int64_t> &minutes() const { return minutes_; }

        // "session", "weekly", "weekly:<model>" or "other:<name>:<minutes>" (nothing after the
        // last colon when the length is unknown).
        std::string id() const;
        // In seconds; absent for an `other` window of unknown length.
        std::optional<double> length() const;

        bool operator==(const Window &other) const;

    private:
        Window(Kind kind, std::string name, std::optional<std::int64_t> minutes)
            : kind_(kind), name_(std::move(name)), minutes_(minutes) {}

        Kind kind_;
        std::string name_;
        std::optional<std::int64_t> minutes_;
    };

    // Declaration order is also the order hashing feeds.
    enum class Source {
        // As of the last response a session received.
        response,
        // From the agent asking its server, as its own usage command does.
        usageCheck,
    };

    struct Limit {
        Window window;
        // Percent of the window's allowance used; 100 means all of it.
        double usedPercent = 0;
        std::optional<Date> resetsAt;
        // When this limit carries a time of its own.
        std::optional<Date> observedAt;

        Limit(Window window, double usedPercent, std::optional<Date> resetsAt,
              std::optional<Date> observedAt)
            : window(std::move(window)), usedPercent(usedPercent), resetsAt(resetsAt),
              observedAt(observedAt) {}

        // The limit's identity within a reading: its window's id.
        std::string id() const { return window.id(); }
        // How far the window has run towards its reset, from 0 to 1; absent without a reset
        // time, without a positive window length, or once the reset lies in the past.
        std::optional<double> elapsedFraction(Date now) const;
        // True from the moment of the reset on; false when the reset time is unknown.
        bool hasReset(Date now) const { return resetsAt && *resetsAt <= now; }
        Limit observed(Date at) const;

        bool operator==(const Limit &) const = default;
    };

    ProviderID provider = ProviderID::claudeCode;
    // The plan's name as the agent reports it.
    std::optional<std::string> plan;
    // Always kept in limit order: session, shorter other windows, weekly, per-model weekly,
    // then other windows of a week or more or of unknown length; by id within one rank.
    std::vector<Limit> limits;
    Date observedAt;
    Source source = Source::response;

    // Sorts the limits into limit order (stable: equal windows keep their given order).
    PlanUsage(ProviderID provider, std::optional<std::string> plan, std::vector<Limit> limits,
              Date observedAt, Source source);

    bool operator==(const PlanUsage &other) const;
};

} // namespace corvane

template <> struct std::hash<corvane::PlanUsage::Window> {
    std::size_t operator()(const corvane::PlanUsage::Window &window) const noexcept;
};

template <> struct std::hash<corvane::PlanUsage::Limit> {
    std::size_t operator()(const corvane::PlanUsage::Limit &limit) const noexcept;
};

template <> struct std::hash<corvane::PlanUsage> {
    std::size_t operator()(const corvane::PlanUsage &usage) const noexcept;
};
