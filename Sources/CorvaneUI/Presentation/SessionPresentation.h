#pragma once

#include "model/Date.h"
#include "model/ExitStatus.h"
#include "model/ReportedActivity.h"
#include "model/SessionStatus.h"
#include "model/SessionSummary.h"

#include <QColor>
#include <QPalette>

#include <unicode/calendar.h>
#include <unicode/locid.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class QPainter;
class QPointF;

namespace corvane::ui {

// The one place that turns a session's model values into what the user sees: the words,
// symbols and colours of states and reported activity, how a process ended, badges, previews,
// row help and date texts. Every view that shows these uses them, so the same value always
// reads the same.

// The named colours of state marks, resolved against the palette when drawn.
enum class IndicatorColor { green, greenHalf, orange, teal, red, secondary };
QColor resolve(IndicatorColor color, const QPalette &palette);

namespace presentation {

// A session's state: its word (none for a past conversation), symbol name and colour.
std::optional<std::string> label(const SessionState &state);
std::string indicatorSymbol(const SessionState &state);
IndicatorColor indicatorColor(const SessionState &state);

// A running session's activity as its agent reports it; a call for the person decides first.
// `isRead`: it waits for input and the user has read the turn it waits on.
std::string label(const ReportedActivity &activity);
std::string indicatorSymbol(const ReportedActivity &activity, bool isRead);
IndicatorColor indicatorColor(const ReportedActivity &activity);

// The state's word, with " (likely)" unless the session's identity is confirmed.
std::optional<std::string> qualifiedLabel(const SessionStatus &status);

// One whole sentence saying how the process ended.
std::string endedSentence(const ExitStatus &status);
// Whether the session's conversation began: an identified session is not yet one, as an agent
// that ended at its first screen (offline, say) still named its session, but no prompt was ever
// said in it.
bool conversationBegan(const SessionSummary &session);
// This computer's name of a signal number, else "signal N".
std::string signalName(std::int32_t signal);

// "Pinned", "Archived", the origin and the availability, in that order, when they apply.
std::vector<std::string> badges(const SessionSummary &summary);
// The last prompt, else the first, trimmed; none when that leaves nothing.
std::optional<std::string> previewText(const SessionSummary &summary);
// A row's tooltip: why it cannot be resumed, or its folder or name, with the earlier titles.
std::string rowHelp(const SessionSummary &summary);
// Why a session cannot be resumed, or, when it can, `whereItIs`.
std::string availabilityHelp(const SessionSummary &summary, const std::string &whereItIs);
std::string withEarlierTitles(const SessionSummary &summary, const std::string &text);

} // namespace presentation

// The short date of a session time: the time today (or later), "Yesterday", the weekday within
// the week, else day and month, with the year when it differs.
namespace SessionDate {
std::string string(Date date, Date now, const icu::Calendar &calendar, const icu::Locale &locale);
// With the user's calendar, time zone and locale.
std::string string(Date date, Date now);
// The date in the abbreviated style with a short time ("Mar 12, 2026, 10:04 AM"), whatever day
// it is.
std::string dateAndTime(Date date, const icu::Calendar &calendar, const icu::Locale &locale);
std::string dateAndTime(Date date);
} // namespace SessionDate

// How long ago, abbreviated ("5 min. ago"); "now" under a minute.
namespace RelativeTime {
std::string string(Date date, Date now);
// How long ago in words, named where the locale has a word ("yesterday", "2 hours ago").
std::string named(Date date, Date now);
} // namespace RelativeTime

// The small coloured state dot: a filled circle, or a ring inside the same square.
struct StateDot {
    IndicatorColor color = IndicatorColor::secondary;
    bool isRing = false;
    double diameter = 8;

    double lineWidth() const { return diameter >= 7 ? 1.5 : 1.25; }
    void paint(QPainter &painter, const QPointF &topLeft, const QPalette &palette) const;
};

} // namespace corvane::ui
