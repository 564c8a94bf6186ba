/*
 * Builds the plan-usage card as plain values for one moment, with wording taken from
 * PlanUsagePresentation and moods from the watch. `present` drops outdated readings first, then
 * fills either the folded summary or the unfolded agent blocks, not both. Each unfolded row
 * combines one mood lookup with the texts, bar fill and pace of its limit. The two width helpers
 * turn those fractions into bar geometry and depend on nothing else.
 */
#include "CorvaneUI/Usage/PlanUsageCard.h"

#include "CorvaneUI/Usage/PlanUsagePresentation.h"
#include "CorvaneUI/Usage/PlanUsageWatch.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>

namespace corvane::ui::PlanUsageCard {

namespace {

namespace words = PlanUsagePresentation;

// A reading older than this says how old it is.
constexpr auto staleAfter = std::chrono::seconds(1200);

// Pairs a calendar with the default locale, since the wording functions take both. `present` makes
// one for all its rows.
struct Calendar {
    std::unique_ptr<icu::Calendar> calendar;
    icu::Locale locale = icu::Locale::getDefault();

    Calendar() {
        UErrorCode status = U_ZERO_ERROR;
        calendar.reset(icu::Calendar::createInstance(status));
    }
};

// The comparison is strict: a reading exactly 1200 seconds old still counts as fresh.
bool isStale(Date observedAt, Date now) {
    return now - observedAt > staleAfter;
}

// `split` matters just for a limit that has not reset and has a reset date: it puts the usage and
// the reset on two lines instead of one. The other cases give the same lines either way.
std::vector<std::string> lines(const PlanUsage::Limit &limit, Date now, bool split) {
    const Calendar calendar;
    std::vector<std::string> out;
    if (limit.hasReset(now)) {
        // Dereferencing `resetsAt` relies on `hasReset` being true only when that date is set.
        out.push_back("Reset " +
                      words::moment(*limit.resetsAt, now, *calendar.calendar, calendar.locale));
        out.push_back("no reading since");
    } else {
        std::string used = words::percent(limit.usedPercent) + " used";
        if (limit.resetsAt) {
            const std::string when =
                words::moment(*limit.resetsAt, now, *calendar.calendar, calendar.locale);
            if (split) {
                out.push_back(std::move(used));
                out.push_back("Resets " + when);
            } else {
                out.push_back(used + ", resets " + when);
            }
        } else {
            out.push_back(std::move(used));
        }
    }
    if (limit.observedAt && isStale(*limit.observedAt, now))
        out.push_back("updated " + words::age(*limit.observedAt, now));
    return out;
}

Row row(PlanUsageWatch &watch, const PlanUsage &usage, const PlanUsage::Limit &limit, Date now,
        const Calendar &calendar) {
    // Asked once per row and reused for the emoji, its fading and the tint, so that the three
    // agree.
    const LimitMood mood = watch.mood(limit, usage.provider, now);
    Row made;
    made.id = limit.id();
    made.title = words::title(limit.window, usage.provider);
    made.fill = fillFraction(limit, now);
    made.pace = limit.elapsedFraction(now);
    // The seed is constant for the run, so a limit keeps its emoji from tick to tick while its
    // mood stays the same.
    made.emoji = words::emoji(limit.window, usage.provider, mood, words::launchSeed());
    made.emojiFaded = mood == LimitMood::refilled;
    made.tint = tint(mood);
    made.detailLine = words::detailLine(limit, now, *calendar.calendar, calendar.locale);
    made.compactLines = compactLines(limit, now);
    made.splitLines = splitLines(limit, now);
    made.help = words::limitHelp(limit, usage.provider, now, *calendar.calendar, calendar.locale);
    made.accessibilityLabel = agentName(usage.provider) + " " + made.title;
    made.accessibilityValue = words::limitValue(limit, now, *calendar.calendar, calendar.locale);
    return made;
}

} // namespace

Tint tint(LimitMood mood) {
    switch (mood) {
    case LimitMood::worried:
        return Tint::orange;
    case LimitMood::panic:
    case LimitMood::dead:
        return Tint::red;
    case LimitMood::refilled:
        return Tint::tertiary;
    default:
        return Tint::normal;
    }
}

std::string agentName(ProviderID provider) {
    return provider == ProviderID::codex ? "Codex" : "Claude Code";
}

double fillFraction(const PlanUsage::Limit &limit, Date now) {
    if (limit.hasReset(now))
        return 0;
    const double fraction = limit.usedPercent / 100;
    // Written as a negation so that NaN, which fails every comparison, also gives an empty bar.
    if (!(fraction > 0))
        return 0;
    return std::min(fraction, 1.0);
}

std::vector<std::string> compactLines(const PlanUsage::Limit &limit, Date now) {
    return lines(limit, now, false);
}

std::vector<std::string> splitLines(const PlanUsage::Limit &limit, Date now) {
    return lines(limit, now, true);
}

// On a bar 100 wide and 6 tall, a fraction of 0.01 gives 6 rather than 1. The width is applied
// last, so it wins over the height on a bar narrower than it is tall.
double fillWidth(double fraction, double width, double height) {
    if (!(fraction > 0))
        return 0;
    return std::min(std::max(fraction * width, height), width);
}

double paceX(double fraction, double left, double width) {
    const double x = left + std::round(fraction * width) - 0.5;
    return std::min(std::max(x, left), left + width - 1);
}

// `current` has already dropped readings whose shown limits have all reset, but a kept reading can
// still hold some that have; those show a dash in the summary.
std::optional<Card> present(PlanUsageWatch &watch, Date now) {
    const std::vector<PlanUsage> readings = words::current(watch.shownReadings(), now);
    if (readings.empty())
        return std::nullopt;
    Card card;
    card.expanded = watch.isExpanded();
    card.title = "Usage";
    card.help = card.expanded ? "Hide plan usage" : "Show plan usage";
    card.accessibilityLabel = "Plan usage";
    card.accessibilityValue = card.expanded ? "Expanded" : "Collapsed";
    if (!card.expanded) {
        for (const PlanUsage &usage : readings) {
            SummaryAgent agent{usage.provider, {}};
            for (const PlanUsage::Limit &limit : words::shownLimits(usage)) {
                // Stops before asking for a mood, so the watch is not asked about limits the
                // folded card leaves out.
                if (agent.limits.size() == 2)
                    break;
                const LimitMood mood = watch.mood(limit, usage.provider, now);
                agent.limits.push_back(
                    {limit.hasReset(now) ? "–" : words::percent(limit.usedPercent), tint(mood)});
            }
            card.summary.push_back(std::move(agent));
        }
        return card;
    }
    const Calendar calendar;
    for (const PlanUsage &usage : readings) {
        Agent agent;
        agent.provider = usage.provider;
        agent.name = agentName(usage.provider);
        agent.plan = usage.plan;
        // Judges the age of the reading as a whole; a limit with an `observedAt` of its own gets
        // its age in its row's lines instead.
        if (isStale(usage.observedAt, now)) {
            agent.stalenessShort = words::age(usage.observedAt, now);
            agent.staleness = "updated " + *agent.stalenessShort;
        }
        agent.help = words::sourceHelp(usage, now, *calendar.calendar, calendar.locale);
        for (const PlanUsage::Limit &limit : words::shownLimits(usage))
            agent.rows.push_back(row(watch, usage, limit, now, calendar));
        card.agents.push_back(std::move(agent));
    }
    return card;
}

} // namespace corvane::ui::PlanUsageCard
