#pragma once

#include "CorvaneUI/Presentation/ReadingAge.h"
#include "CorvaneUI/Usage/LimitMood.h"

#include "model/Date.h"
#include "model/PlanUsage.h"
#include "model/ProviderID.h"
#include "model/SessionReport.h"

#include <unicode/calendar.h>
#include <unicode/locid.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace corvane::ui {

// The words, moods and symbols of plan usage: what the usage card, its gauges and the status
// bar's session cost show. Pure functions; dates, calendars and locales are given.
namespace PlanUsagePresentation {

using Mood = LimitMood;

// Drawn once per run, so that a gauge keeps its symbol for a mood during the run.
std::uint64_t launchSeed();

// The readings worth showing: those with a shown limit that has not reset by `at`.
std::vector<PlanUsage> current(const std::vector<PlanUsage> &readings, Date at);
// The limits worth showing: `other` windows under 1% used are left out.
std::vector<PlanUsage::Limit> shownLimits(const PlanUsage &usage);

std::string title(const PlanUsage::Window &window, ProviderID provider);
std::string percent(double value);
std::string detailLine(const PlanUsage::Limit &limit, Date now, const icu::Calendar &calendar,
                       const icu::Locale &locale);
std::string limitValue(const PlanUsage::Limit &limit, Date now, const icu::Calendar &calendar,
                       const icu::Locale &locale);
std::string limitHelp(const PlanUsage::Limit &limit, ProviderID provider, Date now,
                      const icu::Calendar &calendar, const icu::Locale &locale);
std::string sourceHelp(const PlanUsage &usage, Date now, const icu::Calendar &calendar,
                       const icu::Locale &locale);
// "at 3:05 PM", "tomorrow at 9:00 AM", "Mon, Jan 5 at 9:00 AM".
std::string moment(Date date, Date now, const icu::Calendar &calendar, const icu::Locale &locale);
std::string fullDate(Date date, const icu::Calendar &calendar, const icu::Locale &locale);
// "under a minute", "5 min", "1 h 1 min", "1 d 1 h".
std::string span(double seconds);

Mood mood(const PlanUsage::Limit &limit, Date at, std::optional<Mood> was);
// The case name of the mood, as the symbol key uses it.
std::string_view name(Mood mood);
const std::vector<std::string> &symbols(Mood mood);
std::string emoji(const PlanUsage::Window &window, ProviderID provider, Mood mood,
                  std::uint64_t seed);

struct CostText {
    std::string text;
    std::string help;
    bool operator==(const CostText &) const = default;
};
// The status bar's cost of a session: dollars only for an account without a plan, else its
// tokens when the agent counts them.
std::optional<CostText> sessionCost(const SessionReport &report, std::optional<bool> hasPlan,
                                    const icu::Locale &locale);
std::string cost(double dollars, const icu::Locale &locale);
std::string tokens(std::int64_t count);

} // namespace PlanUsagePresentation

} // namespace corvane::ui
