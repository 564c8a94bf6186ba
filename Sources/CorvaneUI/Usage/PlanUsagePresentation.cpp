/*
 * Words plan usage, session cost and token counts for display, and picks the emoji for a mood.
 * Readings pass through `current` and `shownLimits` first; the limit texts are then built from the
 * small formatters for percentages, spans, moments and ages. Functions that write dates take the
 * caller's calendar and locale, so that one time zone decides both the clock time and which day
 * counts as today. Apart from the launch seed and the fixed emoji lists the code keeps no state,
 * so the results follow from the arguments.
 */
#include "CorvaneUI/Usage/PlanUsagePresentation.h"

#include "CorvaneUI/Presentation/IcuText.h"
#include "CorvaneUI/Usage/SecondsBetween.h"

#include <unicode/calendar.h>
#include <unicode/datefmt.h>
#include <unicode/dtptngen.h>
#include <unicode/numfmt.h>
#include <unicode/smpdtfmt.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <random>

namespace corvane::ui::PlanUsagePresentation {

namespace {

using Window = PlanUsage::Window;
using Limit = PlanUsage::Limit;

// Takes ownership of the format and turns a null one into an empty string, so callers can pass on
// a failed creation unchecked.
std::string formatted(std::unique_ptr<icu::DateFormat> format, const icu::Calendar &calendar,
                      Date date) {
    if (!format)
        return {};
    // The calendar brings its time zone.
    format->setCalendar(calendar);
    icu::UnicodeString text;
    format->format(toUDate(date), text);
    return toUtf8(text);
}

// A skeleton names the fields wanted and leaves their order and punctuation to the locale. Returns
// null when ICU reports a failure.
std::unique_ptr<icu::DateFormat> skeleton(const char *pattern, const icu::Locale &locale) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::DateFormat> format(
        icu::DateFormat::createInstanceForSkeleton(icu::UnicodeString(pattern), locale, status));
    return U_SUCCESS(status) ? std::move(format) : nullptr;
}

// Identifies a calendar day without its time. The era is part of it because some calendars restart
// their year count with a new era, so a year number alone can repeat.
struct Day {
    int era = 0;
    int year = 0;
    int dayOfYear = 0;
    bool operator==(const Day &) const = default;
};

// Works on a clone because setting the time would otherwise move the caller's calendar. The clone
// keeps the time zone, which decides where one day ends and the next begins.
Day dayOf(const icu::Calendar &calendar, Date date) {
    std::unique_ptr<icu::Calendar> moved(calendar.clone());
    UErrorCode status = U_ZERO_ERROR;
    moved->setTime(toUDate(date), status);
    return {moved->get(UCAL_ERA, status), moved->get(UCAL_YEAR, status),
            moved->get(UCAL_DAY_OF_YEAR, status)};
}

// Moves by calendar days instead of adding 86400 seconds, so a day of 23 or 25 hours at a clock
// change still counts as one.
std::optional<Day> dayOf(const icu::Calendar &calendar, Date date, int addingDays) {
    std::unique_ptr<icu::Calendar> moved(calendar.clone());
    UErrorCode status = U_ZERO_ERROR;
    moved->setTime(toUDate(date), status);
    moved->add(UCAL_DATE, addingDays, status);
    const Day day{moved->get(UCAL_ERA, status), moved->get(UCAL_YEAR, status),
                  moved->get(UCAL_DAY_OF_YEAR, status)};
    // One check after the last call is enough: ICU calls leave a failed status in place. The empty
    // result equals no Day, so `moment` then goes on to its next case.
    if (U_FAILURE(status))
        return std::nullopt;
    return day;
}

// Days are tried first because whole days are also whole hours: 10080 gives "7-day", 300 gives
// "5-hour" and 90 gives "90-minute".
std::string duration(std::int64_t minutes) {
    if (minutes % 1440 == 0)
        return std::to_string(minutes / 1440) + "-day";
    if (minutes % 60 == 0)
        return std::to_string(minutes / 60) + "-hour";
    return std::to_string(minutes) + "-minute";
}

// The separator depends on the text so far, so empty parts at the start add none, while an empty
// part later on still does.
std::string joined(const std::vector<std::string> &parts, const std::string &separator) {
    std::string text;
    for (const std::string &part : parts) {
        if (!text.empty())
            text += separator;
        text += part;
    }
    return text;
}

// Shared by `detailLine` and `limitValue`, which differ just in the separator. After a reset the
// old percentage is left out, since it belongs to the window before.
std::string line(const Limit &limit, Date now, const icu::Calendar &calendar,
                 const icu::Locale &locale, const std::string &separator) {
    std::vector<std::string> parts;
    if (limit.hasReset(now)) {
        parts.push_back("Reset " + moment(*limit.resetsAt, now, calendar, locale));
        parts.push_back("no reading since");
    } else {
        std::string used = percent(limit.usedPercent) + " used";
        if (limit.resetsAt)
            used += ", resets " + moment(*limit.resetsAt, now, calendar, locale);
        parts.push_back(std::move(used));
    }
    // The same 1200 seconds as `staleAfter` in PlanUsageCard.cpp. Change both together, or a row's
    // one-line detail and its compact lines will disagree on when to show the age.
    if (limit.observedAt && secondsBetween(*limit.observedAt, now) > 1200)
        parts.push_back("updated " + age(*limit.observedAt, now));
    return joined(parts, separator);
}

// Writes the number with the locale's digits and grouping, and falls back to plain digits if ICU
// cannot make a format.
std::string integer(std::int64_t value, const icu::Locale &locale) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::NumberFormat> format(icu::NumberFormat::createInstance(locale, status));
    if (U_FAILURE(status) || !format)
        return std::to_string(value);
    icu::UnicodeString text;
    format->format(static_cast<int64_t>(value), text);
    return toUtf8(text);
}

std::int64_t roundedHalfAway(double value) {
    return static_cast<std::int64_t>(std::llround(value));
}

} // namespace

// The initialiser runs once, on the first call, and later calls return the same value. A draw from
// random_device is an unsigned int, so two are combined to fill 64 bits.
std::uint64_t launchSeed() {
    static const std::uint64_t seed = [] {
        std::random_device source;
        return (static_cast<std::uint64_t>(source()) << 32) ^ source();
    }();
    return seed;
}

// Hides a window of kind `other` while less than 1 percent of it is used; the remaining kinds are
// shown even at 0. The order of the limits is kept.
std::vector<Limit> shownLimits(const PlanUsage &usage) {
    std::vector<Limit> shown;
    for (const Limit &limit : usage.limits)
        if (!(limit.window.kind() == Window::Kind::other && limit.usedPercent < 1.0))
            shown.push_back(limit);
    return shown;
}

// Keeps a reading whole as soon as one shown limit has not reset, so the result can still contain
// limits that have. A reading with no shown limits is dropped.
std::vector<PlanUsage> current(const std::vector<PlanUsage> &readings, Date at) {
    std::vector<PlanUsage> kept;
    for (const PlanUsage &reading : readings) {
        const auto limits = shownLimits(reading);
        if (std::any_of(limits.begin(), limits.end(),
                        [at](const Limit &limit) { return !limit.hasReset(at); }))
            kept.push_back(reading);
    }
    return kept;
}

std::string title(const Window &window, ProviderID provider) {
    const bool codex = provider == ProviderID::codex;
    switch (window.kind()) {
    case Window::Kind::session:
        return codex ? "5-hour limit" : "Current session";
    case Window::Kind::weekly:
        return codex ? "Weekly limit" : "Current week (all models)";
    case Window::Kind::weeklyModel:
        return "Current week (" + window.name() + ")";
    case Window::Kind::other:
        break;
    }
    // A window of kind `other` is titled by its length if it has one, for example "1-day limit"
    // for 1440 minutes, and by its name otherwise.
    if (window.minutes())
        return duration(*window.minutes()) + " limit";
    std::string name = window.name();
    // Capitalises ASCII letters only. The first byte of a multi-byte UTF-8 character falls outside
    // this range and is left intact.
    if (!name.empty() && name[0] >= 'a' && name[0] <= 'z')
        name[0] = static_cast<char>(name[0] - 'a' + 'A');
    return name;
}

// Rounds down, so 99.9 shows as "99%" and "100%" appears only once the limit is reached. A trace
// of use such as 0.4 shows "<1%" rather than a misleading zero.
std::string percent(double value) {
    if (value > 0 && value < 1)
        return "<1%";
    return std::to_string(static_cast<std::int64_t>(std::floor(value))) + "%";
}

// Shows at most two units and cuts off the rest. 5400 seconds give "1 h 30 min", 90000 give "1 d 1
// h", and 89940 give just "1 d", because minutes are dropped once there are days. Negative input
// counts as 0 and reads "under a minute".
std::string span(double seconds) {
    const std::int64_t whole = std::max<std::int64_t>(0, static_cast<std::int64_t>(seconds));
    const std::int64_t days = whole / 86400;
    const std::int64_t hours = whole % 86400 / 3600;
    const std::int64_t minutes = whole % 3600 / 60;
    if (days > 0)
        return hours == 0 ? std::to_string(days) + " d"
                          : std::to_string(days) + " d " + std::to_string(hours) + " h";
    if (hours == 0)
        return minutes == 0 ? "under a minute" : std::to_string(minutes) + " min";
    if (minutes == 0)
        return std::to_string(hours) + " h";
    return std::to_string(hours) + " h " + std::to_string(minutes) + " min";
}

// Goes by calendar days, not by hours apart: seen at 23:00, a moment two hours ahead is "tomorrow
// at", while one twenty hours back is still "at".
std::string moment(Date date, Date now, const icu::Calendar &calendar, const icu::Locale &locale) {
    // The `j` in the skeleton stands for the locale's preferred hour cycle, so the time comes out
    // in 12 or 24 hours accordingly.
    const std::string time = formatted(skeleton("jm", locale), calendar, date);
    const Day day = dayOf(calendar, date);
    if (day == dayOf(calendar, now))
        return "at " + time;
    if (day == dayOf(calendar, now, 1))
        return "tomorrow at " + time;
    if (day == dayOf(calendar, now, -1))
        return "yesterday at " + time;
    const Day today = dayOf(calendar, now);
    // The year is written only when it differs from today's. The era is compared too, since equal
    // year numbers can belong to different eras.
    const bool otherYear = day.year != today.year || day.era != today.era;
    return formatted(skeleton(otherYear ? "EEEdMMMy" : "EEEdMMM", locale), calendar, date) +
           " at " + time;
}

std::string fullDate(Date date, const icu::Calendar &calendar, const icu::Locale &locale) {
    return formatted(std::unique_ptr<icu::DateFormat>(icu::DateFormat::createDateTimeInstance(
                         icu::DateFormat::kFull, icu::DateFormat::kShort, locale)),
                     calendar, date);
}

std::string detailLine(const Limit &limit, Date now, const icu::Calendar &calendar,
                       const icu::Locale &locale) {
    return line(limit, now, calendar, locale, " \u00b7 ");
}

// Separates the parts like sentences instead of with a dot; the card uses this text as a row's
// accessibility value.
std::string limitValue(const Limit &limit, Date now, const icu::Calendar &calendar,
                       const icu::Locale &locale) {
    return line(limit, now, calendar, locale, ". ");
}

// Collects sentences without their full stops, which the last line adds in one go. A new sentence
// must therefore not end in one, or it will be doubled.
std::string limitHelp(const Limit &limit, ProviderID provider, Date now,
                      const icu::Calendar &calendar, const icu::Locale &locale) {
    std::vector<std::string> sentences;
    if (limit.hasReset(now)) {
        sentences.push_back(percent(limit.usedPercent) +
                            " was used before this window started again");
        sentences.push_back("It reset " + moment(*limit.resetsAt, now, calendar, locale) +
                            ", after this reading; the next reading will say how much is used now");
    } else {
        sentences.push_back(percent(limit.usedPercent) + " used");
        if (limit.resetsAt) {
            const double toReset = secondsBetween(now, *limit.resetsAt);
            sentences.push_back("Resets " + fullDate(*limit.resetsAt, calendar, locale) + ", in " +
                                span(toReset));
            const auto length = limit.window.length();
            if (const auto elapsed = limit.elapsedFraction(now); elapsed && length) {
                // The window's start is not stored, so it is derived as the reset date minus the
                // length. For a 5-hour window that resets in 2 hours this gives "3 h into this
                // 5-hour window".
                const double since =
                    secondsBetween(*limit.resetsAt - std::chrono::duration_cast<Date::duration>(
                                                         std::chrono::duration<double>(*length)),
                                   now);
                sentences.push_back(span(since) + " into this " +
                                    duration(static_cast<std::int64_t>(*length / 60)) +
                                    " window (" + std::to_string(roundedHalfAway(*elapsed * 100)) +
                                    "%)");
            }
            if (length && limit.usedPercent < 100) {
                // An even pace means spending the whole quota evenly over the whole window. With
                // 50% left of a 5-hour window the rest lasts 9000 seconds, or 2 h 30 min; if the
                // reset is 3 hours away, that is "30 min short of the reset".
                const double lasts = (100 - limit.usedPercent) / 100 * *length;
                const std::string ending = lasts >= toReset
                                               ? "past the reset"
                                               : span(toReset - lasts) + " short of the reset";
                // What is left is rounded down separately from what is used, so the two need not
                // add up to 100: at 30.4 used, the text says "30% used" and "69% left".
                sentences.push_back(
                    "At an even pace, the " +
                    std::to_string(static_cast<std::int64_t>(std::floor(100 - limit.usedPercent))) +
                    "% left would last " + span(lasts) + ", " + ending);
            }
        }
    }
    // This sentence appears just for limits with an observation date of their own; the rest are
    // covered by the reading's date in `sourceHelp`.
    if (limit.observedAt) {
        const std::string agent = std::string(displayName(provider));
        sentences.push_back("Read " + moment(*limit.observedAt, now, calendar, locale) + " (" +
                            age(*limit.observedAt, now) + "), when " + agent +
                            " last asked its server for usage: the responses " + agent +
                            "'s sessions relay do not carry this limit");
    }
    return joined(sentences, ". ") + ".";
}

// The source is checked before the provider, so a reading from a usage check is worded alike for
// all agents, and the provider matters only for readings taken from responses.
std::string sourceHelp(const PlanUsage &usage, Date now, const icu::Calendar &calendar,
                       const icu::Locale &locale) {
    const std::string agent = std::string(displayName(usage.provider));
    const std::string plan = usage.plan ? agent + "'s " + *usage.plan + " plan" : agent + "'s plan";
    const std::string when =
        moment(usage.observedAt, now, calendar, locale) + " (" + age(usage.observedAt, now) + ")";
    // The 15 minutes are fixed text, so a change to how often the check runs has to be repeated
    // here.
    if (usage.source == PlanUsage::Source::usageCheck)
        return plan + ", as " + agent + " last asked its server, " + when + ". Corvane has " +
               agent + " ask every 15 minutes, as /usage does; a turn does not.";
    if (usage.provider == ProviderID::claudeCode)
        return plan +
               ", as of the last response a Claude Code session started in Corvane "
               "received, " +
               when + ".";
    return plan + ", as of the last response any Codex session received, " + when + ".";
}

Mood mood(const Limit &limit, Date at, std::optional<Mood> was) {
    return limitMood(limit, at, was);
}

// There is no default case, which lets compilers warn when an enumerator is added without a name.
// `refilled` leaves the switch and is returned at the end, so each path yields a value. `emoji`
// uses the name as part of its hash key.
std::string_view name(Mood mood) {
    switch (mood) {
    case Mood::letsGo:
        return "letsGo";
    case Mood::allChill:
        return "allChill";
    case Mood::keepingAnEye:
        return "keepingAnEye";
    case Mood::worried:
        return "worried";
    case Mood::panic:
        return "panic";
    case Mood::dead:
        return "dead";
    case Mood::refilled:
        break;
    }
    return "refilled";
}

// The lists are built once and live until the program ends, so the returned reference stays valid.
// They differ in length and must not be empty, because `emoji` takes a remainder by the size. Some
// entries hold several code points: U+FE0F asks for the colourful form of a symbol, and U+200D
// joins two symbols into one.
const std::vector<std::string> &symbols(Mood mood) {
    static const std::vector<std::string> letsGo{
        "\U0001F4AA", "\U0001F929",       "\U0001F918",   "\U0001F94A", "\U0001F3CB\uFE0F",
        "\U0001F680", "\U0001F3CE\uFE0F", "\u26A1\uFE0F", "\U0001F6EB", "\U0001F684"};
    static const std::vector<std::string> allChill{
        "\U0001F60E", "\U0001F6CB\uFE0F", "\u2615\uFE0F", "\U0001F60C", "\U0001F3A7",
        "\U0001F3C4", "\U0001F6FC",       "\U0001F6B4",   "\U0001F6F9", "\U0001F919"};
    static const std::vector<std::string> keepingAnEye{
        "\U0001F914",   "\U0001F9D0", "\U0001F440", "\U0001F610", "\U0001F50D",
        "\u23F1\uFE0F", "\U0001FAE2", "\U0001F3C3", "\u23E9",     "\U0001F4C8"};
    static const std::vector<std::string> worried{
        "\U0001F62C", "\U0001F61F", "\U0001F613", "\u23F3",     "\U0001FAE3",
        "\U0001F630", "\U0001F625", "\U0001F640", "\U0001F975", "\U0001F627"};
    static const std::vector<std::string> panic{"\U0001F623",
                                                "\U0001F631",
                                                "\U0001F198",
                                                "\U0001F6A8",
                                                "\U0001F9E8",
                                                "\U0001FAE8",
                                                "\U0001F635\u200D\U0001F4AB",
                                                "\U0001F62B"};
    static const std::vector<std::string> dead{"\U0001F480", "\u2620\uFE0F", "\u26B0\uFE0F",
                                               "\U0001FAA6", "\U0001F6D1",   "\U0001FAAB",
                                               "\U0001F635"};
    static const std::vector<std::string> refilled{"\U0001F50B", "\u26FD\uFE0F", "\u267B\uFE0F",
                                                   "\U0001F504", "\U0001F195"};
    switch (mood) {
    case Mood::letsGo:
        return letsGo;
    case Mood::allChill:
        return allChill;
    case Mood::keepingAnEye:
        return keepingAnEye;
    case Mood::worried:
        return worried;
    case Mood::panic:
        return panic;
    case Mood::dead:
        return dead;
    case Mood::refilled:
        break;
    }
    return refilled;
}

// Picks by hash instead of at random, so the same window, provider and mood give the same emoji
// throughout a run, while another seed can give a different one. No choice has to be remembered.
std::string emoji(const Window &window, ProviderID provider, Mood mood, std::uint64_t seed) {
    const std::string key =
        std::string(rawValue(provider)) + " " + window.id() + " " + std::string(name(mood));
    // FNV-1a over the bytes of the key, with the seed folded into the starting value. Reading the
    // bytes as unsigned keeps those above 127 from being sign-extended into the upper bits of the
    // hash.
    std::uint64_t hash = 0xcbf29ce484222325ULL ^ seed;
    for (const unsigned char byte : key) {
        hash ^= byte;
        hash *= 0x100000001b3ULL;
    }
    // Carries the high bits down into the low ones. Without this, the index into a list of eight
    // would depend on just the lowest three bits of the seed and of each byte, since
    // multiplication moves information upwards only.
    hash = (hash ^ (hash >> 30)) * 0xbf58476d1ce4e5b9ULL;
    hash = (hash ^ (hash >> 27)) * 0x94d049bb133111ebULL;
    hash ^= hash >> 31;
    const auto &list = symbols(mood);
    return list[hash % list.size()];
}

// The locale shapes the text, but the currency is always the US dollar and nothing is converted.
// In a US locale 0.004 gives "<$0.01", 42.5 gives "$42.50" and 250.4 gives "$250". An amount of
// exactly 0 is not tiny and keeps its two digits. If ICU cannot make a format, the result is
// empty.
std::string cost(double dollars, const icu::Locale &locale) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::NumberFormat> format(
        icu::NumberFormat::createCurrencyInstance(locale, status));
    if (U_FAILURE(status) || !format)
        return {};
    format->setCurrency(u"USD", status);
    const bool tiny = dollars > 0 && dollars < 0.01;
    const int digits = tiny || dollars < 100 ? 2 : 0;
    format->setMinimumFractionDigits(digits);
    format->setMaximumFractionDigits(digits);
    icu::UnicodeString text;
    // A tiny amount is formatted as 0.01, because its own value could round to zero behind the
    // "<".
    format->format(tiny ? 0.01 : dollars, text);
    // Appended rather than prefixed: GCC 12 warns, wrongly, of an overflow in the insert that
    // `"<" + text` makes.
    std::string shown(tiny ? "<" : "");
    shown += toUtf8(text);
    return shown;
}

std::string tokens(std::int64_t count) {
    if (count < 1000)
        return std::to_string(count);
    // Rounds before comparing, so "1000k" cannot appear: 999499 gives "999k", while 999500 rounds
    // to 1000 thousands and goes on to read "1.0M".
    const std::int64_t thousands = roundedHalfAway(static_cast<double>(count) / 1000);
    if (thousands < 1000)
        return std::to_string(thousands) + "k";
    const double millions = static_cast<double>(count) / 1'000'000;
    // From 9.95 on, one decimal would round up to "10.0M", so larger counts are written as whole
    // millions: 9940000 gives "9.9M" and 12300000 gives "12M".
    if (millions < 9.95) {
        char text[32];
        std::snprintf(text, sizeof text, "%.1fM", millions);
        return text;
    }
    return std::to_string(roundedHalfAway(millions)) + "M";
}

// A dollar cost takes precedence over tokens, and a report that has one does not fall back to its
// token count even when the cost is withheld.
std::optional<CostText> sessionCost(const SessionReport &report, std::optional<bool> hasPlan,
                                    const icu::Locale &locale) {
    if (report.costUSD) {
        // An empty optional also differs from false, so the cost is shown only when it is known
        // that there is no plan; while that is unknown, nothing appears.
        if (hasPlan != false)
            return std::nullopt;
        std::string help = "What this session has cost at API prices, as Claude Code counts "
                           "it. The Anthropic Console has the bill.";
        if (report.contextUsedPercent)
            help += " " + std::to_string(roundedHalfAway(*report.contextUsedPercent)) +
                    "% of the context window is in use.";
        return CostText{cost(*report.costUSD, locale), std::move(help)};
    }
    if (!report.tokens)
        return std::nullopt;
    const TokenTotals &totals = *report.tokens;
    const std::string agent = std::string(displayName(report.provider));
    // The short figure adds input and output only. The cached and reasoning counts are worded as
    // parts of those two and are not added again.
    return CostText{
        tokens(totals.input + totals.output) + " tokens",
        "This session's tokens, as " + agent + " counts them: " + integer(totals.input, locale) +
            " in (" + integer(totals.cachedInput, locale) + " from cache), " +
            integer(totals.output, locale) + " out (" + integer(totals.reasoning, locale) +
            " reasoning). " + agent + " puts no price on them."};
}

} // namespace corvane::ui::PlanUsagePresentation
