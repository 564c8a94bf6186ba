/*
 * Models an account's usage limits: windows are ranked, limits are sorted by that rank when a
 * reading is built, and equality and hashing follow the same fields. Names are compared by
 * canonical equivalence rather than byte by byte, so the hashes must treat them the same way, or
 * equal values could land in different buckets.
 */
#include "model/PlanUsage.h"

#include "model/CanonicalText.h"
#include "model/DateHashing.h"
#include "model/Hashing.h"
#include "model/Unicode.h"

#include <algorithm>
#include <chrono>

namespace corvane {

namespace {

using canonicalText::hashText;

constexpr std::int64_t sessionMinutes = 300;
// In minutes, as is the session length: 7 * 24 * 60 = 10080.
constexpr std::int64_t weekMinutes = 10080;

// Gives the window's place in the limit order. An `other` window of 60 minutes ranks 1, between
// session and weekly; one of 20000 minutes, or of unknown length, ranks 4 and goes last.
int rank(const PlanUsage::Window &window) {
    switch (window.kind()) {
    case PlanUsage::Window::Kind::session:
        return 0;
    case PlanUsage::Window::Kind::weekly:
        return 2;
    case PlanUsage::Window::Kind::weeklyModel:
        return 3;
    case PlanUsage::Window::Kind::other:
        break;
    }
    // A window shorter than a week shows among the short ones; one of unknown length cannot
    // claim that and goes last.
    return window.minutes() && *window.minutes() < weekMinutes ? 1 : 4;
}

// An absent text equals only another absent one, so a missing plan differs from an empty one.
bool equalTexts(const std::optional<std::string> &a, const std::optional<std::string> &b) {
    if (a.has_value() != b.has_value())
        return false;
    return !a || unicode::canonicallyEqual(*a, *b);
}

} // namespace

PlanUsage::Window PlanUsage::Window::fromMinutes(std::int64_t minutes) {
    if (minutes == sessionMinutes)
        return session();
    if (minutes == weekMinutes)
        return weekly();
    return other(std::to_string(minutes) + " minutes", minutes);
}

std::string PlanUsage::Window::id() const {
    switch (kind_) {
    case Kind::session:
        return "session";
    case Kind::weekly:
        return "weekly";
    case Kind::weeklyModel:
        return "weekly:" + name_;
    case Kind::other:
        break;
    }
    // Both name and length go in, so two `other` windows of the same name but different lengths
    // get different ids.
    return "other:" + name_ + ":" + (minutes_ ? std::to_string(*minutes_) : std::string());
}

std::optional<double> PlanUsage::Window::length() const {
    switch (kind_) {
    case Kind::session:
        return static_cast<double>(sessionMinutes) * 60;
    case Kind::weekly:
    case Kind::weeklyModel:
        return static_cast<double>(weekMinutes) * 60;
    case Kind::other:
        break;
    }
    if (!minutes_)
        return std::nullopt;
    return static_cast<double>(*minutes_) * 60;
}

bool PlanUsage::Window::operator==(const Window &other) const {
    return kind_ == other.kind_ && unicode::canonicallyEqual(name_, other.name_) &&
           minutes_ == other.minutes_;
}

// The window's start is not stored, so progress is worked out backwards from the reset. A session
// window lasts 300 * 60 = 18000 seconds; with 4500 left, the result is 1 - 4500 / 18000 = 0.75.
std::optional<double> PlanUsage::Limit::elapsedFraction(Date now) const {
    if (!resetsAt)
        return std::nullopt;
    std::optional<double> length = window.length();
    // `other` windows may carry zero or negative minutes, which must not reach the division below.
    if (!length || !(*length > 0))
        return std::nullopt;
    double remaining = std::chrono::duration<double>(*resetsAt - now).count();
    // At the very moment of the reset, remaining is 0 and the result is 1, although hasReset is
    // already true.
    if (remaining < 0)
        return std::nullopt;
    // A reset further away than the window is long would give a negative fraction; it is clamped
    // to 0.
    return std::clamp(1 - remaining / *length, 0.0, 1.0);
}

PlanUsage::Limit PlanUsage::Limit::observed(Date at) const {
    Limit copy = *this;
    copy.observedAt = at;
    return copy;
}

PlanUsage::PlanUsage(ProviderID provider, std::optional<std::string> plan,
                     std::vector<Limit> limits, Date observedAt, Source source)
    : provider(provider), plan(std::move(plan)), limits(std::move(limits)), observedAt(observedAt),
      source(source) {
    // `this->` is needed: the plain name means the parameter, which has already been moved from.
    // The sort runs only at construction, so code that changes the public list afterwards must
    // keep the order itself.
    std::stable_sort(this->limits.begin(), this->limits.end(), [](const Limit &a, const Limit &b) {
        int rankA = rank(a.window);
        int rankB = rank(b.window);
        if (rankA != rankB)
            return rankA < rankB;
        return unicode::canonicalCompare(a.id(), b.id()) < 0;
    });
}

bool PlanUsage::operator==(const PlanUsage &other) const {
    return provider == other.provider && equalTexts(plan, other.plan) && limits == other.limits &&
           observedAt == other.observedAt && source == other.source;
}

} // namespace corvane

std::size_t std::hash<corvane::PlanUsage::Window>::operator()(
    const corvane::PlanUsage::Window &window) const noexcept {
    using Kind = corvane::PlanUsage::Window::Kind;
    std::size_t seed = 0;
    corvane::hashCombine(seed, static_cast<int>(window.kind()));
    // Only these two kinds carry a name. The canonical hash goes with the canonical comparison in
    // operator==.
    if (window.kind() == Kind::weeklyModel || window.kind() == Kind::other) {
        corvane::hashCombine(seed, corvane::unicode::canonicalHash(window.name()));
    }
    if (window.kind() == Kind::other)
        corvane::hashCombine(seed, window.minutes());
    return seed;
}

std::size_t std::hash<corvane::PlanUsage::Limit>::operator()(
    const corvane::PlanUsage::Limit &limit) const noexcept {
    std::size_t seed = 0;
    corvane::hashCombine(seed, limit.window);
    corvane::hashCombine(seed, limit.usedPercent);
    corvane::hashDate(seed, limit.resetsAt);
    corvane::hashDate(seed, limit.observedAt);
    return seed;
}

std::size_t
std::hash<corvane::PlanUsage>::operator()(const corvane::PlanUsage &usage) const noexcept {
    std::size_t seed = 0;
    corvane::hashCombine(seed, usage.provider);
    corvane::hashText(seed, usage.plan);
    // The count goes in ahead of the limits, so lists of different lengths already differ in what
    // they feed.
    corvane::hashCombine(seed, usage.limits.size());
    for (const auto &limit : usage.limits)
        corvane::hashCombine(seed, limit);
    corvane::hashCombine(seed, usage.observedAt.time_since_epoch().count());
    corvane::hashCombine(seed, static_cast<int>(usage.source));
    return seed;
}
