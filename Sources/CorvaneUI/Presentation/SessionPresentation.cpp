/*
 * Turns a session's state, reported activity, exit status and dates into what the interface shows:
 * words, symbol names, colors, badges and a painted dot. Parallel switches pick label, symbol and
 * color; the versions for a reported activity look at its attention first and fall back to the
 * plain state. Colors stay symbolic until resolve() matches them to a palette, which
 * StateDot::paint does while drawing. SessionDate chooses a format by calendar days, whereas
 * RelativeTime counts elapsed whole units. A formatter or calendar that ICU can't make gives empty
 * text.
 */
#include "CorvaneUI/Presentation/SessionPresentation.h"
#include "CorvaneUI/Presentation/IcuText.h"

#include "CorvaneUI/Kit/Colors.h"

#include "model/Unicode.h"

#include <QPainter>
#include <QPen>
#include <QPointF>
#include <QRectF>

#include <unicode/datefmt.h>
#include <unicode/dtptngen.h>
#include <unicode/reldatefmt.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <array>
#include <csignal>
#include <memory>
#include <mutex>
#include <utility>

namespace corvane::ui {

// Looks at the palette at each call, so the result belongs to that palette and should be resolved
// again when the theme changes.
QColor resolve(IndicatorColor color, const QPalette &palette) {
    const bool dark = Colors::isDark(palette);
    switch (color) {
    case IndicatorColor::green:
        return dark ? QColor(0x30, 0xD1, 0x58) : QColor(0x28, 0xA7, 0x45);
    case IndicatorColor::greenHalf: {
        // Derived from the full green of the same theme, so a change to that green carries over to
        // the half one.
        QColor green = resolve(IndicatorColor::green, palette);
        green.setAlphaF(0.5f);
        return green;
    }
    case IndicatorColor::orange:
        return Colors::attention(palette);
    case IndicatorColor::teal:
        return dark ? QColor(0x40, 0xC8, 0xE0) : QColor(0x00, 0x8C, 0xA0);
    case IndicatorColor::red:
        return dark ? QColor(0xFF, 0x45, 0x3A) : QColor(0xD7, 0x00, 0x15);
    case IndicatorColor::secondary:
        return Colors::secondaryText(palette);
    }
    // Reached only by a value outside the enumeration. The switch has no default, which lets
    // compilers warn when a new color is added without a case.
    return Colors::secondaryText(palette);
}

namespace presentation {

namespace {

using StateKind = SessionState::Kind;

// Shared by the label, symbol and color switches so that the three agree. An exited state without
// an exit status counts as expected: it reads "Exited" with a plain circle in the secondary color.
bool isUnexpectedExit(const SessionState &state) {
    return state.kind() == StateKind::exited && state.exitStatus() &&
           state.exitStatus()->isUnexpected();
}

} // namespace

// A historical session has no word at all. Callers must handle that: qualifiedLabel() passes the
// absence on, and the version for a reported activity puts its own word in its place.
std::optional<std::string> label(const SessionState &state) {
    switch (state.kind()) {
    case StateKind::running:
        return "Running";
    case StateKind::waitingForInput:
        return "Waiting for input";
    case StateKind::waitingForPermission:
        return "Needs permission";
    case StateKind::idle:
        return "Idle";
    case StateKind::runningExternally:
        return "Running externally";
    case StateKind::historical:
        return std::nullopt;
    case StateKind::unknown:
        return "Unknown";
    case StateKind::exited:
        return isUnexpectedExit(state) ? "Exited unexpectedly" : "Exited";
    }
    return std::nullopt;
}

std::string indicatorSymbol(const SessionState &state) {
    switch (state.kind()) {
    case StateKind::running:
        return "play.circle.fill";
    case StateKind::waitingForInput:
        return "ellipsis.circle.fill";
    case StateKind::waitingForPermission:
        return "exclamationmark.circle.fill";
    case StateKind::idle:
        return "pause.circle.fill";
    case StateKind::runningExternally:
        return "arrow.up.forward.circle.fill";
    case StateKind::historical:
    case StateKind::unknown:
        return "circle";
    case StateKind::exited:
        return isUnexpectedExit(state) ? "xmark.circle.fill" : "circle";
    }
    return "circle";
}

// Both waiting states share orange, so only the symbol and the label tell a permission request
// from a wait for input.
IndicatorColor indicatorColor(const SessionState &state) {
    switch (state.kind()) {
    case StateKind::running:
        return IndicatorColor::green;
    case StateKind::waitingForInput:
    case StateKind::waitingForPermission:
        return IndicatorColor::orange;
    case StateKind::idle:
        return IndicatorColor::greenHalf;
    case StateKind::runningExternally:
        return IndicatorColor::teal;
    case StateKind::historical:
    case StateKind::unknown:
        return IndicatorColor::secondary;
    case StateKind::exited:
        return isUnexpectedExit(state) ? IndicatorColor::red : IndicatorColor::secondary;
    }
    return IndicatorColor::secondary;
}

std::string label(const ReportedActivity &activity) {
    // Attention outranks the state: a running session that has asked for permission reads "Needs
    // permission", not "Working". An attention kind without a case here would fall through to the
    // state's wording.
    if (activity.attention) {
        switch (activity.attention->kind()) {
        case AttentionReason::Kind::permissionRequested:
            return "Needs permission";
        case AttentionReason::Kind::waitingForInput:
            return "Needs an answer";
        case AttentionReason::Kind::exitedUnexpectedly:
            return "Exited unexpectedly";
        }
    }
    switch (activity.state.kind()) {
    case StateKind::running:
        return "Working";
    case StateKind::historical:
        // A reported activity belongs to a live session, so a past state still means it runs.
        return "Running";
    default:
        return label(activity.state).value_or("Unknown");
    }
}

std::string indicatorSymbol(const ReportedActivity &activity, bool isRead) {
    // Being read comes before everything else, attention included. indicatorColor() takes no such
    // flag, so a permission request that has been read changes its symbol but stays orange.
    if (isRead)
        return "ellipsis.circle";
    if (activity.attention) {
        switch (activity.attention->kind()) {
        case AttentionReason::Kind::permissionRequested:
            return "exclamationmark.circle.fill";
        case AttentionReason::Kind::waitingForInput:
            return "questionmark.circle.fill";
        case AttentionReason::Kind::exitedUnexpectedly:
            return "xmark.circle.fill";
        }
    }
    return indicatorSymbol(activity.state);
}

IndicatorColor indicatorColor(const ReportedActivity &activity) {
    if (activity.attention) {
        return activity.attention->kind() == AttentionReason::Kind::exitedUnexpectedly
                   ? IndicatorColor::red
                   : IndicatorColor::orange;
    }
    return indicatorColor(activity.state);
}

std::optional<std::string> qualifiedLabel(const SessionStatus &status) {
    std::optional<std::string> word = label(status.state);
    // The suffix is added only to an existing word, so a historical session never shows a lone "
    // (likely)". An idle one whose identity is not confirmed reads "Idle (likely)".
    if (word && status.confidence != IdentityConfidence::confirmed)
        *word += " (likely)";
    return word;
}

// A provisional key rules this out even when a first query is already present.
bool conversationBegan(const SessionSummary &session) {
    return !session.key().isProvisional() && session.firstQuery().has_value();
}

// Relies on ExitStatus carrying a code when its kind is exited and a signal when it is signalled;
// both are dereferenced without a check.
std::string endedSentence(const ExitStatus &status) {
    switch (status.kind()) {
    case ExitStatus::Kind::exited:
        if (*status.code() == 0)
            return "The process exited.";
        return "The process exited unexpectedly, with status " + std::to_string(*status.code()) +
               ".";
    case ExitStatus::Kind::signalled:
        // 0 is not the number of a real signal, so the sentence goes without a name instead of
        // saying "signal 0".
        if (*status.signal() == 0)
            return "The process was ended unexpectedly by a signal.";
        return "The process was ended unexpectedly by " + signalName(*status.signal()) + ".";
    case ExitStatus::Kind::unknown:
        return "The process has ended.";
    case ExitStatus::Kind::connectionDropped:
        return "The connection dropped. The agent may still be running there.";
    case ExitStatus::Kind::supportFolderRemoved:
        return "The process ended when Corvane\u2019s support folder on that computer was removed.";
    }
    return "The process has ended.";
}

std::string signalName(std::int32_t signal) {
    // The numbers are this computer's own: they differ between systems.
    static constexpr std::array<std::pair<int, const char *>, 14> names{{
        {SIGHUP, "SIGHUP"},
        {SIGINT, "SIGINT"},
        {SIGQUIT, "SIGQUIT"},
        {SIGILL, "SIGILL"},
        {SIGTRAP, "SIGTRAP"},
        {SIGABRT, "SIGABRT"},
        {SIGFPE, "SIGFPE"},
        {SIGKILL, "SIGKILL"},
        {SIGBUS, "SIGBUS"},
        {SIGSEGV, "SIGSEGV"},
        {SIGSYS, "SIGSYS"},
        {SIGPIPE, "SIGPIPE"},
        {SIGTERM, "SIGTERM"},
        {SIGXCPU, "SIGXCPU"},
    }};
    // A signal missing from the table, such as SIGUSR1, is shown by its number. Keep the array's
    // size equal to its entries: a larger size would leave a {0, nullptr} pair at the end, and
    // looking up 0 would then build a string from a null pointer.
    for (const auto &[number, name] : names) {
        if (number == signal)
            return name;
    }
    return "signal " + std::to_string(signal);
}

// The order of the checks is the order of the badges. Origin and availability contribute at most
// one badge each, so the list holds four at most, and an ordinary session gives an empty one.
std::vector<std::string> badges(const SessionSummary &summary) {
    std::vector<std::string> list;
    if (summary.isPinned())
        list.emplace_back("Pinned");
    if (summary.isArchived())
        list.emplace_back("Archived");
    if (summary.origin() == SessionOrigin::automated)
        list.emplace_back("Automated");
    else if (summary.origin() == SessionOrigin::unknown)
        list.emplace_back("Unknown Origin");
    if (summary.availability() == SessionAvailability::transcriptDeleted)
        list.emplace_back("No Transcript");
    else if (summary.availability() == SessionAvailability::folderMissing)
        list.emplace_back("Folder Missing");
    return list;
}

std::optional<std::string> previewText(const SessionSummary &summary) {
    // The first query stands in only when there is no last one. A last query of nothing but
    // whitespace gives no preview, even if the first has text.
    auto chosen = summary.lastQuery() ? summary.lastQuery() : summary.firstQuery();
    if (!chosen)
        return std::nullopt;
    std::string trimmed = unicode::trimmingWhitespace(*chosen);
    if (trimmed.empty())
        return std::nullopt;
    return trimmed;
}

// Built from the inside out: the folder, or the display name when no folder is known, may be
// replaced by an availability problem, and the earlier titles are then appended to whichever text
// remains.
std::string rowHelp(const SessionSummary &summary) {
    return withEarlierTitles(summary,
                             availabilityHelp(summary, summary.workingDirectory()
                                                           ? summary.workingDirectory()->string()
                                                           : summary.displayName()));
}

// A problem replaces `whereItIs` entirely, so for a missing folder the help doesn't show the old
// path.
std::string availabilityHelp(const SessionSummary &summary, const std::string &whereItIs) {
    switch (summary.availability()) {
    case SessionAvailability::transcriptDeleted:
        return "The provider deleted this transcript, so it cannot be resumed.";
    case SessionAvailability::folderMissing:
        return "This session's folder has moved. Locate it, or resume in another folder.";
    case SessionAvailability::ok:
        break;
    }
    return whereItIs;
}

std::string withEarlierTitles(const SessionSummary &summary, const std::string &text) {
    const std::vector<std::string> &titles = summary.earlierTitles();
    if (titles.empty())
        return text;
    static constexpr std::string_view ellipsis = "\u2026";
    std::vector<std::string> lines;
    // Up to seven titles are listed in full. From eight on, the first two and the last five are
    // kept around an ellipsis, so the list never exceeds eight lines: of twelve titles, 1, 2 and 8
    // to 12 remain. Since 2 + 5 is below 8, the two ranges can't overlap.
    if (titles.size() < 8) {
        lines = titles;
    } else {
        lines = {titles[0], titles[1], std::string(ellipsis)};
        lines.insert(lines.end(), titles.end() - 5, titles.end());
    }
    std::string result = text + "\n\nEarlier in this conversation:\n";
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0)
            result += '\n';
        // The line that marks the gap gets no bullet, so it doesn't read as a title.
        if (lines[i] != ellipsis)
            result += "\u2022 ";
        result += lines[i];
    }
    return result;
}

} // namespace presentation

namespace {

// Works on a clone, so the caller's calendar keeps its own time. The day begins at midnight in
// that calendar's time zone, which is what makes the comparisons in SessionDate::string follow
// local days.
std::unique_ptr<icu::Calendar> startOfDay(const icu::Calendar &calendar, UDate at) {
    std::unique_ptr<icu::Calendar> day(calendar.clone());
    UErrorCode status = U_ZERO_ERROR;
    day->setTime(at, status);
    day->set(UCAL_HOUR_OF_DAY, 0);
    day->set(UCAL_MINUTE, 0);
    day->set(UCAL_SECOND, 0);
    day->set(UCAL_MILLISECOND, 0);
    day->getTime(status); // settles the fields
    return day;
}

// The start of the day `days` before, or none when the calendar cannot reach it.
std::optional<UDate> daysBefore(const icu::Calendar &day, int days) {
    std::unique_ptr<icu::Calendar> moved(day.clone());
    UErrorCode status = U_ZERO_ERROR;
    // Moves by calendar days, not by multiples of 24 hours, so the result is still the start of a
    // day when the clocks changed in between. ICU calls do nothing once the status holds a
    // failure, so one check after both is enough.
    moved->add(UCAL_DATE, -days, status);
    const UDate time = moved->getTime(status);
    if (U_FAILURE(status))
        return std::nullopt;
    return time;
}

// Takes over the format and accepts a null one, giving empty text, so callers can pass on a failed
// creation unchecked.
std::string formatWith(std::unique_ptr<icu::DateFormat> format, const icu::Calendar &calendar,
                       UDate date) {
    if (!format)
        return {};
    // Without this the format would use ICU's default time zone, and the text could name another
    // day or hour than the calendar that chose the format.
    format->setCalendar(calendar);
    UErrorCode status = U_ZERO_ERROR;
    format->setContext(UDISPCTX_CAPITALIZATION_NONE, status);
    icu::UnicodeString text;
    format->format(date, text);
    return toUtf8(text);
}

// A skeleton names the fields only; ICU orders and punctuates them for the locale, so "MMMd" gives
// "May 8" in American English and "8 May" in British. The factory adopts the calendar it is given,
// hence the clone.
std::unique_ptr<icu::DateFormat> skeletonFormat(const char *skeleton, const icu::Calendar &calendar,
                                                const icu::Locale &locale) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::DateFormat> format(icu::DateFormat::createInstanceForSkeleton(
        calendar.clone(), icu::UnicodeString::fromUTF8(skeleton), locale, status));
    return U_SUCCESS(status) ? std::move(format) : nullptr;
}

} // namespace

// Tests from the nearest day to the farthest, each step relying on the earlier ones having failed.
// With now on Wednesday 15 May, a date on the 15th shows its time, the 14th "Yesterday", the 9th
// to 13th a short weekday, and the 8th "May 8" in American English.
std::string SessionDate::string(Date date, Date now, const icu::Calendar &calendar,
                                const icu::Locale &locale) {
    const UDate at = toUDate(date);
    const auto dateDay = startOfDay(calendar, at);
    const auto today = startOfDay(calendar, toUDate(now));
    UErrorCode status = U_ZERO_ERROR;
    const UDate dateDayTime = dateDay->getTime(status);
    const UDate todayTime = today->getTime(status);

    // Also catches dates after today, which therefore show only a time.
    if (dateDayTime >= todayTime) {
        return formatWith(std::unique_ptr<icu::DateFormat>(
                              icu::DateFormat::createTimeInstance(icu::DateFormat::kShort, locale)),
                          calendar, at);
    }
    if (auto yesterday = daysBefore(*today, 1); yesterday && dateDayTime >= *yesterday)
        return "Yesterday";
    // Stops at six days because the day a week ago has the same weekday name as today and would be
    // mistaken for it.
    if (auto weekAgo = daysBefore(*today, 6); weekAgo && dateDayTime >= *weekAgo) {
        UErrorCode patternStatus = U_ZERO_ERROR;
        auto weekday = std::make_unique<icu::SimpleDateFormat>(icu::UnicodeString(u"EEE"), locale,
                                                               patternStatus);
        return formatWith(U_SUCCESS(patternStatus) ? std::move(weekday) : nullptr, calendar, at);
    }
    const int dateYear = dateDay->get(UCAL_YEAR, status);
    const int todayYear = today->get(UCAL_YEAR, status);
    // Years are counted within an era, so in a calendar such as the Japanese one two dates can
    // share a year number and still lie decades apart. The year is left out only when both match.
    const bool sameEra = dateDay->get(UCAL_ERA, status) == today->get(UCAL_ERA, status);
    const char *skeleton = dateYear == todayYear && sameEra ? "MMMd" : "yMMMd";
    return formatWith(skeletonFormat(skeleton, calendar, locale), calendar, at);
}

// Takes ICU's default time zone and locale afresh at each call, unlike the relative formatters
// below, which keep the locale of their first use.
std::string SessionDate::string(Date date, Date now) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Calendar> calendar(icu::Calendar::createInstance(status));
    if (U_FAILURE(status))
        return {};
    return string(date, now, *calendar, icu::Locale::getDefault());
}

// Gives the full date and the time however recent the date is, with no "Yesterday" or weekday.
std::string SessionDate::dateAndTime(Date date, const icu::Calendar &calendar,
                                     const icu::Locale &locale) {
    return formatWith(std::unique_ptr<icu::DateFormat>(icu::DateFormat::createDateTimeInstance(
                          icu::DateFormat::kMedium, icu::DateFormat::kShort, locale)),
                      calendar, toUDate(date));
}

std::string SessionDate::dateAndTime(Date date) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Calendar> calendar(icu::Calendar::createInstance(status));
    if (U_FAILURE(status))
        return {};
    return dateAndTime(date, *calendar, icu::Locale::getDefault());
}

namespace {

// The shared formatters, made once for the locale in force at their first use.
const icu::RelativeDateTimeFormatter *
sharedRelativeFormatter(UDateRelativeDateTimeFormatterStyle style) {
    auto make = [](UDateRelativeDateTimeFormatterStyle made) {
        UErrorCode status = U_ZERO_ERROR;
        auto formatter = std::make_unique<icu::RelativeDateTimeFormatter>(
            icu::Locale::getDefault(), nullptr, made, UDISPCTX_CAPITALIZATION_NONE, status);
        return U_SUCCESS(status) ? std::move(formatter) : nullptr;
    };
    // Both styles are made on the first call, whichever is asked for, and C++ guarantees that this
    // happens once even with several threads. One that fails stays null for the rest of the run.
    // The statics own the formatters, so callers must not delete the returned pointer.
    static const std::unique_ptr<icu::RelativeDateTimeFormatter> shortFormatter =
        make(UDAT_STYLE_SHORT);
    static const std::unique_ptr<icu::RelativeDateTimeFormatter> longFormatter =
        make(UDAT_STYLE_LONG);
    return style == UDAT_STYLE_LONG ? longFormatter.get() : shortFormatter.get();
}

// How long ago in the largest calendar unit in which the two dates differ, as a count of whole
// units; "now" under a minute. Named: the formatter's words where it has them ("yesterday").
std::string relativeText(Date date, Date now, UDateRelativeDateTimeFormatterStyle style,
                         bool named) {
    // A date after `now` gives a negative difference and so also reads "now"; the loop below only
    // ever words the past.
    if (now - date < std::chrono::seconds(60))
        return "now";
    const icu::RelativeDateTimeFormatter *formatter = sharedRelativeFormatter(style);
    if (!formatter)
        return {};
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Calendar> calendar(icu::Calendar::createInstance(status));
    if (U_FAILURE(status))
        return {};
    calendar->setTime(toUDate(date), status);
    // Pairs the calendar field to count with the unit to word. The order must run from largest to
    // smallest, because the first count above zero ends the search: 26 hours give 0 years, 0
    // months, 0 weeks and then 1 day, so the hours are never asked for.
    static constexpr std::array<std::pair<UCalendarDateFields, URelativeDateTimeUnit>, 6> units{{
        {UCAL_YEAR, UDAT_REL_UNIT_YEAR},
        {UCAL_MONTH, UDAT_REL_UNIT_MONTH},
        {UCAL_WEEK_OF_YEAR, UDAT_REL_UNIT_WEEK},
        {UCAL_DATE, UDAT_REL_UNIT_DAY},
        {UCAL_HOUR_OF_DAY, UDAT_REL_UNIT_HOUR},
        {UCAL_MINUTE, UDAT_REL_UNIT_MINUTE},
    }};
    const UDate target = toUDate(now);
    for (const auto &[field, unit] : units) {
        // Counts whole units elapsed, not day boundaries crossed. From 23:00 to 08:00 the next
        // morning is 0 days and 9 hours, so this gives hours where SessionDate says "Yesterday".
        // The call moves the calendar forward by what it counted; a count of 0 leaves it in place
        // for the next, smaller unit.
        const int count = calendar->fieldDifference(target, field, status);
        if (U_FAILURE(status))
            return {};
        if (count > 0) {
            // A negative offset means the past to ICU. For -1 day, format() may answer
            // "yesterday", while formatNumeric() keeps to "1 day ago".
            icu::UnicodeString text;
            if (named)
                formatter->format(-count, unit, text, status);
            else
                formatter->formatNumeric(-count, unit, text, status);
            return U_SUCCESS(status) ? toUtf8(text) : std::string();
        }
    }
    return "now";
}

} // namespace

std::string RelativeTime::string(Date date, Date now) {
    return relativeText(date, now, UDAT_STYLE_SHORT, false);
}

std::string RelativeTime::named(Date date, Date now) {
    return relativeText(date, now, UDAT_STYLE_LONG, true);
}

void StateDot::paint(QPainter &painter, const QPointF &topLeft, const QPalette &palette) const {
    const QColor shade = resolve(color, palette);
    // Saved and restored so that the pen, brush and antialiasing set here don't leak into the
    // caller's later drawing.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    if (isRing) {
        const double width = lineWidth();
        // Qt centers a stroke on the outline, so half of it would fall outside the dot. With a
        // diameter of 8 and a line of 2, the ellipse is 6 wide and starts at 1, and its stroke
        // covers exactly 0 to 8, as large as a filled dot.
        const double inset = width / 2;
        painter.setPen(QPen(shade, width));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(
            QRectF(topLeft.x() + inset, topLeft.y() + inset, diameter - width, diameter - width));
    } else {
        // A pen left over from the caller would draw an outline around the fill and make the dot
        // larger than `diameter`.
        painter.setPen(Qt::NoPen);
        painter.setBrush(shade);
        painter.drawEllipse(QRectF(topLeft.x(), topLeft.y(), diameter, diameter));
    }
    painter.restore();
}

} // namespace corvane::ui
