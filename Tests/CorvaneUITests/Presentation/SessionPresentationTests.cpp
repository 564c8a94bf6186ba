/*
 * Checks how a session's state, reported activity, exit status, origin and dates become the words,
 * symbols and colours shown for it. Most tests walk a table of cases, and several name the current
 * row in a trace so that a failure says which one broke. Summaries come from chained SummarySpec
 * calls that set only what a case needs. The date tests share a fixture with a fixed zone and pass
 * in their own "now", so the real clock plays no part. The last test paints into an image and
 * reads its pixels back.
 */
#include "Browser/SummaryFixture.h"

#include "CorvaneUI/Presentation/SessionPresentation.h"
#include "model/StringWarnings.h"

#include <QImage>
#include <QPainter>

#include <unicode/timezone.h>

#include <gtest/gtest.h>

#include <csignal>

namespace corvane::ui {
namespace {

using namespace presentation;
using testing::summary;
using testing::SummarySpec;

struct StateCase {
    const char *name;
    SessionState state;
    // Empty when the state has no word to show, as for a historical session. That differs from an
    // unknown state, which reads "Unknown".
    std::optional<std::string> label;
    std::string symbol;
    IndicatorColor color;
};

TEST(SessionPresentation, StatesReadTheirWordSymbolAndColour) {
    // The exit rows draw the line between plain and unexpected. No status, status 0, an unknown
    // end and a dropped connection all read "Exited" in the secondary colour. Any other status,
    // even -1, and any signal, even 0, turns red.
    const std::vector<StateCase> cases{
        {"running", SessionState::running(), "Running", "play.circle.fill", IndicatorColor::green},
        {"waiting", SessionState::waitingForInput(), "Waiting for input", "ellipsis.circle.fill",
         IndicatorColor::orange},
        {"permission", SessionState::waitingForPermission(), "Needs permission",
         "exclamationmark.circle.fill", IndicatorColor::orange},
        {"idle", SessionState::idle(), "Idle", "pause.circle.fill", IndicatorColor::greenHalf},
        {"external", SessionState::runningExternally(), "Running externally",
         "arrow.up.forward.circle.fill", IndicatorColor::teal},
        {"historical", SessionState::historical(), std::nullopt, "circle",
         IndicatorColor::secondary},
        {"unknown", SessionState::unknown(), "Unknown", "circle", IndicatorColor::secondary},
        {"exited, no status", SessionState::exited(std::nullopt), "Exited", "circle",
         IndicatorColor::secondary},
        {"exited 0", SessionState::exited(ExitStatus::exited(0)), "Exited", "circle",
         IndicatorColor::secondary},
        {"exit unknown", SessionState::exited(ExitStatus::unknown()), "Exited", "circle",
         IndicatorColor::secondary},
        {"connection dropped", SessionState::exited(ExitStatus::connectionDropped()), "Exited",
         "circle", IndicatorColor::secondary},
        {"exited -1", SessionState::exited(ExitStatus::exited(-1)), "Exited unexpectedly",
         "xmark.circle.fill", IndicatorColor::red},
        {"signal 0", SessionState::exited(ExitStatus::signalled(0)), "Exited unexpectedly",
         "xmark.circle.fill", IndicatorColor::red},
    };
    for (const StateCase &c : cases) {
        // Adds the row's name to each failure until the end of this pass through the loop.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(label(c.state), c.label);
        EXPECT_EQ(indicatorSymbol(c.state), c.symbol);
        EXPECT_EQ(indicatorColor(c.state), c.color);
    }
}

// A reason for attention decides the label, symbol and colour over the state beneath it: a running
// session that asks for permission reads "Needs permission" in orange, not "Working". Without a
// reason, running reads "Working" here but "Running" as a bare state.
TEST(SessionPresentation, ReportedActivityPutsTheCallForThePersonFirst) {
    struct Case {
        const char *name;
        ReportedActivity activity;
        std::string label;
        std::string symbol;
        IndicatorColor color;
    };
    const std::vector<Case> cases{
        {"working",
         {SessionState::running(), std::nullopt},
         "Working",
         "play.circle.fill",
         IndicatorColor::green},
        {"historical reads running",
         {SessionState::historical(), std::nullopt},
         "Running",
         "circle",
         IndicatorColor::secondary},
        {"idle",
         {SessionState::idle(), std::nullopt},
         "Idle",
         "pause.circle.fill",
         IndicatorColor::greenHalf},
        {"question",
         {SessionState::idle(), AttentionReason::waitingForInput()},
         "Needs an answer",
         "questionmark.circle.fill",
         IndicatorColor::orange},
        {"permission",
         {SessionState::running(), AttentionReason::permissionRequested()},
         "Needs permission",
         "exclamationmark.circle.fill",
         IndicatorColor::orange},
        {"crash",
         {SessionState::running(), AttentionReason::exitedUnexpectedly(ExitStatus::exited(3))},
         "Exited unexpectedly",
         "xmark.circle.fill",
         IndicatorColor::red},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(label(c.activity), c.label);
        EXPECT_EQ(indicatorSymbol(c.activity, false), c.symbol);
        // A true second argument replaces the symbol in every case, attention included. Label and
        // colour take no such argument, so they stay as they were.
        EXPECT_EQ(indicatorSymbol(c.activity, true), "ellipsis.circle");
        EXPECT_EQ(indicatorColor(c.activity), c.color);
    }
}

TEST(SessionPresentation, QualifiedLabelSaysLikelyUnlessConfirmed) {
    // Only the state and the confidence matter here; the key and the date are filler.
    const auto status = [](SessionState state, IdentityConfidence confidence) {
        return SessionStatus{*SessionKey::fromRawValue("claude:a"), state, confidence, std::nullopt,
                             Date{}};
    };
    EXPECT_EQ(qualifiedLabel(status(SessionState::historical(), IdentityConfidence::confirmed)),
              std::nullopt);
    // A state with no word gets no "(likely)" either, so the qualifier never stands alone.
    EXPECT_EQ(qualifiedLabel(status(SessionState::historical(), IdentityConfidence::likely)),
              std::nullopt);
    EXPECT_EQ(qualifiedLabel(status(SessionState::idle(), IdentityConfidence::likely)),
              "Idle (likely)");
    EXPECT_EQ(qualifiedLabel(status(SessionState::idle(), IdentityConfidence::unknown)),
              "Idle (likely)");
    EXPECT_EQ(qualifiedLabel(status(SessionState::idle(), IdentityConfidence::confirmed)), "Idle");
}

TEST(SessionPresentation, EndedSentencesNameThisComputersSignals) {
    // A signal is named if it is in the known list, given by number if not (30), and left without
    // a number when it is 0. An unknown end and a dropped connection avoid the word
    // "unexpectedly", and the second warns that the agent may live on.
    const std::vector<std::pair<ExitStatus, std::string>> cases{
        {ExitStatus::exited(0), "The process exited."},
        {ExitStatus::exited(2), "The process exited unexpectedly, with status 2."},
        {ExitStatus::exited(-1), "The process exited unexpectedly, with status -1."},
        {ExitStatus::signalled(0), "The process was ended unexpectedly by a signal."},
        {ExitStatus::signalled(15), "The process was ended unexpectedly by SIGTERM."},
        {ExitStatus::signalled(30), "The process was ended unexpectedly by signal 30."},
        {ExitStatus::unknown(), "The process has ended."},
        {ExitStatus::connectionDropped(),
         "The connection dropped. The agent may still be running there."},
        {ExitStatus::supportFolderRemoved(),
         "The process ended when Corvane\u2019s support folder on that computer was removed."},
    };
    for (const auto &[status, sentence] : cases)
        EXPECT_EQ(endedSentence(status), sentence);

    // Linux numbering: the other systems' numbers for these signals mean something else here.
    const std::vector<std::pair<int, std::string>> names{
        {1, "SIGHUP"},   {2, "SIGINT"},     {3, "SIGQUIT"},  {4, "SIGILL"},   {5, "SIGTRAP"},
        {6, "SIGABRT"},  {7, "SIGBUS"},     {8, "SIGFPE"},   {9, "SIGKILL"},  {10, "signal 10"},
        {11, "SIGSEGV"}, {12, "signal 12"}, {13, "SIGPIPE"}, {15, "SIGTERM"}, {24, "SIGXCPU"},
        {31, "SIGSYS"},  {-3, "signal -3"},
    };
    for (const auto &[number, name] : names)
        EXPECT_EQ(signalName(number), name) << number;
}

TEST(SessionPresentation, BadgesInTheirOrder) {
    // An ordinary summary has no badges, so the defaults of SummarySpec must be an origin and an
    // availability that earn none.
    EXPECT_TRUE(badges(summary(SummarySpec("claude:a"))).empty());
    EXPECT_EQ(badges(summary(SummarySpec("claude:a")
                                 .pinned()
                                 .archived()
                                 .from(SessionOrigin::automated)
                                 .available(SessionAvailability::folderMissing))),
              (std::vector<std::string>{"Pinned", "Archived", "Automated", "Folder Missing"}));
    EXPECT_EQ(badges(summary(SummarySpec("claude:a")
                                 .from(SessionOrigin::unknown)
                                 .available(SessionAvailability::transcriptDeleted))),
              (std::vector<std::string>{"Unknown Origin", "No Transcript"}));
}

TEST(SessionPresentation, PreviewPrefersTheLastPromptEvenWhenBlank) {
    // A last prompt that exists but is blank ends the search: the result is empty and "first" is
    // not used as a fallback. Only a summary with no last prompt at all shows the first one.
    EXPECT_EQ(previewText(summary(SummarySpec("claude:a").first("first").last(" \n"))),
              std::nullopt);
    EXPECT_EQ(previewText(summary(SummarySpec("claude:a").first("  first\n"))), "first");
    EXPECT_EQ(previewText(summary(SummarySpec("claude:a").first("a").last(" last "))), "last");
    EXPECT_EQ(previewText(summary(SummarySpec("claude:a"))), std::nullopt);
}

CORVANE_STRING_WARNINGS_OFF
TEST(SessionPresentation, RowHelpAndEarlierTitles) {
    // A transcript or folder that is gone takes the place of the title, since it explains why the
    // session can't simply be resumed. With nothing wrong, the working folder or the title is
    // shown.
    EXPECT_EQ(rowHelp(summary(SummarySpec("claude:a")
                                  .named("Fix login")
                                  .available(SessionAvailability::transcriptDeleted))),
              "The provider deleted this transcript, so it cannot be resumed.");
    EXPECT_EQ(
        rowHelp(summary(SummarySpec("claude:a").available(SessionAvailability::folderMissing))),
        "This session's folder has moved. Locate it, or resume in another folder.");
    EXPECT_EQ(rowHelp(summary(SummarySpec("claude:a").workingIn("/w/app"))), "/w/app");
    EXPECT_EQ(rowHelp(summary(SummarySpec("claude:a").named("Fix login"))), "Fix login");

    // Makes the titles t1 up to the given count, so the expected text shows by number which ones
    // were dropped.
    const auto titles = [](int count) {
        std::vector<std::string> list;
        for (int i = 1; i <= count; ++i)
            list.push_back("t" + std::to_string(i));
        return list;
    };
    EXPECT_EQ(rowHelp(summary(SummarySpec("claude:a").named("N").earlier(titles(7)))),
              "N\n\nEarlier in this conversation:\n• t1\n• t2\n• t3\n• t4\n• t5\n• t6\n• t7");
    // Eight titles are one too many: the first two and the last five stay, and a bare "…" stands
    // for the gap, here only t3. Seven titles are listed in full.
    EXPECT_EQ(rowHelp(summary(SummarySpec("claude:a").named("N").earlier(titles(8)))),
              "N\n\nEarlier in this conversation:\n• t1\n• t2\n…\n• t4\n• t5\n• t6\n• t7\n• t8");
    // An entry that is itself "…" is a mark for a gap and not a title, so it gets no bullet.
    EXPECT_EQ(
        withEarlierTitles(
            summary(SummarySpec("claude:a").earlier(std::vector<std::string>{"a", "…"})), "X"),
        "X\n\nEarlier in this conversation:\n• a\n…");
}
CORVANE_STRING_WARNINGS_ON

class SessionDateTest : public ::testing::Test {
protected:
    SessionDateTest() {
        UErrorCode status = U_ZERO_ERROR;
        // createInstance takes ownership of the time zone, so nothing here frees it, and the
        // unique_ptr owns the calendar. Zone and locale are fixed so that the computer's own
        // settings can't change the day or the wording.
        calendar.reset(icu::Calendar::createInstance(icu::TimeZone::createTimeZone("Europe/Berlin"),
                                                     icu::Locale("en_US"), status));
    }

    // A local time in the calendar's zone.
    Date at(int year, int month, int day, int hour, int minute) {
        UErrorCode status = U_ZERO_ERROR;
        // set leaves the milliseconds alone, and they would still hold the moment the calendar was
        // created. Clearing first makes the result depend on the arguments only.
        calendar->clear();
        // ICU counts months from zero, so December goes in as 11.
        calendar->set(year, month - 1, day, hour, minute, 0);
        const UDate millis = calendar->getTime(status);
        // UDate is a double holding milliseconds since the epoch, so it is cast to a whole number
        // for the chrono duration.
        return Date(std::chrono::milliseconds(static_cast<long long>(millis)));
    }

    std::string text(Date date, Date now) {
        return SessionDate::string(date, now, *calendar, icu::Locale("en_US"));
    }

    std::unique_ptr<icu::Calendar> calendar;
};

TEST_F(SessionDateTest, DecidesByWholeCalendarDays) {
    // A Thursday afternoon. A date six days back is a Friday and can go by its weekday, while one
    // seven days back would read "Thu" like today, so from there on the month and day are used.
    const Date now = at(2026, 12, 17, 15, 30);
    struct Case {
        const char *name;
        Date date;
        Date now;
        std::string expected;
    };
    const std::vector<Case> cases{
        {"midnight today", at(2026, 12, 17, 0, 0), now, "12:00\u202fAM"},
        {"a later day", at(2026, 12, 19, 9, 5), now, "9:05\u202fAM"},
        {"just before midnight", at(2026, 12, 16, 23, 59), now, "Yesterday"},
        {"six days back", at(2026, 12, 11, 8, 0), now, "Fri"},
        {"seven days back", at(2026, 12, 10, 8, 0), now, "Dec 10"},
        {"new year's eve", at(2026, 12, 31, 10, 0), at(2027, 1, 1, 9, 0), "Yesterday"},
        {"weekday across the year", at(2026, 12, 28, 10, 0), at(2027, 1, 2, 9, 0), "Mon"},
        {"another year", at(2026, 12, 24, 10, 0), at(2027, 1, 2, 9, 0), "Dec 24, 2026"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(text(c.date, c.now), c.expected);
    }
}

// The day is named however near it is: a moment of today reads as much as one of last year.
TEST_F(SessionDateTest, DateAndTimeAlwaysNamesTheDay) {
    // Hides the fixture's text function in this test. dateAndTime takes no "now", so its result
    // can't depend on how near the date is.
    auto text = [&](Date date) {
        return SessionDate::dateAndTime(date, *calendar, icu::Locale("en_US"));
    };
    EXPECT_EQ(text(at(2026, 12, 10, 8, 0)), "Dec 10, 2026, 8:00\u202fAM");
    EXPECT_EQ(text(at(2027, 1, 2, 14, 5)), "Jan 2, 2027, 2:05\u202fPM");
}

TEST(RelativeTime, NowUnderAMinuteThenTheAbbreviatedUnit) {
    UErrorCode status = U_ZERO_ERROR;
    // RelativeTime::string takes no locale, so the default has to be set before the calls. This is
    // a plain TEST without a fixture to do it.
    icu::Locale::setDefault(icu::Locale("en_US"), status);
    // A fixed moment instead of the clock, so the differences below are exact.
    const Date now = Date(std::chrono::hours(24 * 365 * 50));
    using std::chrono::milliseconds;
    using std::chrono::seconds;
    // 59.9 seconds is not rounded up to a minute; the change comes at exactly 60. A few seconds in
    // the future also read "now".
    EXPECT_EQ(RelativeTime::string(now - milliseconds(59900), now), "now");
    EXPECT_EQ(RelativeTime::string(now + seconds(5), now), "now");
    EXPECT_EQ(RelativeTime::string(now - seconds(60), now), "1 min. ago");
    // Units are cut to whole ones: 125 minutes is two hours and five minutes, and the five are
    // dropped.
    EXPECT_EQ(RelativeTime::string(now - std::chrono::minutes(125), now), "2 hr. ago");
    EXPECT_EQ(RelativeTime::string(now - std::chrono::hours(72), now), "3 days ago");
}

TEST(StateDot, RingStrokeFollowsTheDiameter) {
    // Both widths are exact in binary, so comparing the doubles with EXPECT_EQ is sound.
    EXPECT_EQ((StateDot{IndicatorColor::red, true, 6}.lineWidth()), 1.25);
    EXPECT_EQ((StateDot{IndicatorColor::red, true, 7}.lineWidth()), 1.5);

    // A ring leaves its centre clear; a filled dot does not.
    for (bool ring : {false, true}) {
        QImage image(20, 20, QImage::Format_ARGB32);
        // A new QImage holds undefined pixels, so without this fill the check for a clear centre
        // would mean nothing.
        image.fill(Qt::transparent);
        QPainter painter(&image);
        StateDot{IndicatorColor::red, ring, 20}.paint(painter, QPointF(0, 0), QPalette());
        // Ends the painting before any pixel is read and before the image goes out of scope with a
        // painter still active on it.
        painter.end();
        // Pixel (10, 10) is the middle of the 20 by 20 dot: clear for a ring, painted for a filled
        // one.
        EXPECT_EQ(qAlpha(image.pixel(10, 10)) == 0, ring);
        // A point just inside the top edge must be painted in both forms. Without this check a
        // ring that drew nothing would pass.
        EXPECT_NE(qAlpha(image.pixel(10, 1)), 0);
    }
}

} // namespace
} // namespace corvane::ui
