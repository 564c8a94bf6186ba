/*
 * Checks what SessionRowPresentation::make derives from a set of SessionRowInputs at a given
 * moment: the state mark, the caption, the help texts, the preview and the label read by assistive
 * technology. Nothing is painted; the expectations read fields of the returned value. The tests
 * start from the session plainSession builds, change the inputs around it and call make with the
 * same fixed clock. One test walks a table of states, the others follow single rules through two
 * or three variations of the inputs.
 */
#include "Browser/SummaryFixture.h"

#include "CorvaneUI/Views/Sidebar/SessionRowPresentation.h"

#include "CorvaneCore/Remote/Connection/MachineContracts.h"
#include "model/StringWarnings.h"

#include <gtest/gtest.h>

namespace corvane::ui {
namespace {

using testing::folder;
using testing::summary;
using testing::SummarySpec;

// The clock handed to make. It is a constant so that ages such as "now" do not depend on when the
// tests run.
const Date now = date::fromSecondsSinceReferenceDate(800'000'000);

// Last active 30 seconds before now, which is why its rows read "now" and "Active now". The
// reference second is written out again here, so a change to now has to be made in both places.
// The folder's last component gives the project name "shop", and the last query gives the preview.
SessionSummary plainSession() {
    return summary(SummarySpec("claude:a1")
                       .named("Fix the login form")
                       .in(folder("/home/ada/shop"))
                       .last("make the button blue")
                       .active(date::fromSecondsSinceReferenceDate(800'000'000 - 30)));
}

// The name "studio" turns up word for word in the expected captions and labels, as in "Running on
// studio outside Corvane".
MachineBadge studioBadge() {
    core::MachineStatus status{
        Machine("studio-id", "studio", "ada@studio", "desktopcomputer", true, {}, Date{}),
        core::MachineState::connected(),
        std::nullopt,
        {},
        {},
        true};
    return MachineBadge(status);
}

// Carries no attention reason, so the cases that use it depend on the session state alone.
ReportedActivity waitingActivity() {
    return {SessionState::waitingForInput(), std::nullopt};
}

// One row of the table: the inputs, and what make has to give back for them. An empty caption
// means the row must have none, not that the caption goes unchecked.
struct MarkCase {
    const char *what;
    SessionRowInputs inputs;
    RowStateMark mark;
    std::optional<std::string> caption;
    // The state's part of what assistive technology reads; none when it is left out.
    std::optional<std::string> spokenState;
};

CORVANE_STRING_TABLE_WARNINGS_OFF
std::vector<MarkCase> markCases() {
    const SessionSummary session = plainSession();
    // Each case gets fresh inputs, so no edit leaks into the next one. State captions are switched
    // on first because without them the attention text moves to the title line and the caption
    // stays empty.
    auto with = [&](auto edit) {
        SessionRowInputs in{session};
        in.showsStateCaption = true;
        edit(in);
        return in;
    };
    return {
        {"past conversation",
         with([](auto &) {}),
         {IndicatorColor::secondary, "circle", false, false, 0.25},
         std::nullopt,
         std::nullopt},
        {"running without activity",
         with([](auto &in) { in.isRunning = true; }),
         {IndicatorColor::green, "play.circle.fill", false, false, 1},
         std::nullopt,
         "Running"},
        {"waiting, unread",
         with([](auto &in) {
             // The unread turn is the one difference from the next case. It selects the state's
             // own symbol and adds ", unread" to the spoken state, while the caption stays the
             // same.
             in.isRunning = true;
             in.activity = waitingActivity();
             in.hasUnreadTurn = true;
         }),
         {IndicatorColor::orange, presentation::indicatorSymbol(SessionState::waitingForInput()),
          false, false, 1},
         "Waiting for input",
         "Waiting for input, unread"},
        {"waiting, read",
         with([](auto &in) {
             in.isRunning = true;
             in.activity = waitingActivity();
         }),
         {IndicatorColor::orange, "ellipsis.circle", true, false, 1},
         "Waiting for input",
         "Waiting for input"},
        {"asks for permission",
         with([](auto &in) {
             // The session state is still running; the attention reason alone turns the mark
             // orange and supplies the caption.
             in.isRunning = true;
             in.activity =
                 ReportedActivity(SessionState::running(), AttentionReason::permissionRequested());
         }),
         {IndicatorColor::orange, "exclamationmark.circle.fill", false, false, 1},
         "Needs permission",
         "Needs permission"},
        {"unknown on a computer",
         with([](auto &in) {
             // With a machine set the sentence names it; the next case leaves it out and gets "its
             // computer" instead.
             in.isRunningStateUnknown = true;
             in.machine = studioBadge();
         }),
         {IndicatorColor::secondary, presentation::indicatorSymbol(SessionState::unknown()), true,
          false, 1},
         "Whether this session is running is unknown until studio answers.",
         "Whether this session is running is unknown until studio answers."},
        {"unknown, no computer",
         with([](auto &in) { in.isRunningStateUnknown = true; }),
         {IndicatorColor::secondary, presentation::indicatorSymbol(SessionState::unknown()), true,
          false, 1},
         "Whether this session is running is unknown until its computer answers.",
         "Whether this session is running is unknown until its computer answers."},
        {"live on another computer",
         with([](auto &in) {
             // The mark is the same with or without a machine; only the wording changes, from
             // "Running on studio outside Corvane" to "Running externally".
             in.isRunningElsewhere = true;
             in.machine = studioBadge();
         }),
         {IndicatorColor::teal, "arrow.up.forward.circle.fill", false, false, 1},
         "Running on studio outside Corvane",
         "Running on studio outside Corvane"},
        {"live elsewhere here",
         with([](auto &in) { in.isRunningElsewhere = true; }),
         {IndicatorColor::teal, "arrow.up.forward.circle.fill", false, false, 1},
         "Running externally",
         "Running externally"},
        {"a status wins and is never a ring",
         with([](auto &in) {
             // The activity alone would give the "waiting, read" mark, "ellipsis.circle". The
             // status overrides it even though its state is idle, because its attention reason
             // asks for input.
             in.isRunning = true;
             in.activity = waitingActivity();
             in.status = SessionStatus{in.session.key(), SessionState::idle(),
                                       IdentityConfidence::confirmed,
                                       AttentionReason::waitingForInput(), Date{}};
         }),
         {IndicatorColor::orange, "questionmark.circle.fill", false, false, 1},
         "Needs an answer",
         "Needs an answer"},
        {"symbols instead of colour",
         with([](auto &in) { in.differentiateWithoutColor = true; }),
         {IndicatorColor::secondary, "circle", false, true, 0.25},
         std::nullopt,
         std::nullopt},
    };
}
CORVANE_STRING_TABLE_WARNINGS_ON

TEST(SessionRowPresentation, StateMarkCaptionAndSpokenStateFollowWhatRunsWhere) {
    for (const MarkCase &c : markCases()) {
        SCOPED_TRACE(c.what);
        const auto row = SessionRowPresentation::make(c.inputs, now);
        EXPECT_EQ(row.mark, c.mark);
        EXPECT_EQ(row.caption ? std::optional(row.caption->text) : std::nullopt, c.caption);
        const std::string prefix = "Fix the login form, Claude Code, ";
        const std::string spoken = row.accessibilityLabel;
        // With a spoken state only the start of the label is compared, for instance "Fix the login
        // form, Claude Code, Running", and whatever follows is left open. Without one the whole
        // label must match, which proves that no state was slipped in before the time.
        if (c.spokenState)
            EXPECT_EQ(spoken.substr(0, prefix.size() + c.spokenState->size()),
                      prefix + *c.spokenState);
        else
            EXPECT_EQ(spoken, prefix + "now");
    }
}

TEST(SessionRowPresentation, AttentionGoesToTheTitleLineOnlyWithoutACaption) {
    SessionRowInputs in{plainSession()};
    in.isRunning = true;
    in.activity = ReportedActivity(SessionState::running(), AttentionReason::permissionRequested());
    auto row = SessionRowPresentation::make(in, now);
    ASSERT_TRUE(row.titleAttention);
    EXPECT_EQ(row.titleAttention->symbol, "exclamationmark.circle.fill");
    EXPECT_EQ(row.titleAttention->text, "Needs permission");
    EXPECT_FALSE(row.caption);

    // The same inputs with captions on: the attention moves from the title line to the caption, so
    // it is never shown twice.
    in.showsStateCaption = true;
    row = SessionRowPresentation::make(in, now);
    EXPECT_FALSE(row.titleAttention);
    ASSERT_TRUE(row.caption);
    EXPECT_EQ(row.caption->symbol, "exclamationmark.circle.fill");
}

TEST(SessionRowPresentation, TheTimesHelpNamesTheLastActivity) {
    const SessionSummary session = plainSession();
    // Thirty hours back can fall on the previous day or the one before it: from 10:00 it reaches
    // 04:00 yesterday, from 03:00 it reaches 21:00 two days ago. The expected text therefore asks
    // SessionDate which it is, and writes "yesterday" in lower case inside the sentence.
    const struct {
        std::chrono::seconds before;
        bool showsDate;
        std::string help;
    } cases[] = {
        {std::chrono::seconds(30), false, "Active now"},
        {std::chrono::minutes(12), false,
         "Last active " + RelativeTime::string(now - std::chrono::minutes(12), now)},
        {std::chrono::hours(30), true,
         SessionDate::string(now - std::chrono::hours(30), now) == "Yesterday"
             ? "Last active yesterday"
             : "Last active " + SessionDate::string(now - std::chrono::hours(30), now)},
    };
    for (const auto &c : cases) {
        // Copies the plain session argument by argument, replacing only the last activity, which
        // follows createdAt. The arguments are positional, so their order has to match the
        // constructor.
        const SessionSummary shifted(
            session.key(), session.provider(), session.displayName(), session.displayNameSource(),
            session.project(), session.workingDirectory(), session.projectDirectory(),
            session.gitBranch(), session.firstQuery(), session.lastQuery(), session.createdAt(),
            now - c.before, std::nullopt, session.origin(), session.availability(), false, false,
            {}, std::nullopt, 1, {}, {});
        SessionRowInputs in{shifted};
        in.showsDate = c.showsDate;
        EXPECT_EQ(SessionRowPresentation::make(in, now).timeHelp, c.help) << c.before.count();
    }
}

TEST(SessionRowPresentation, DetailLineSegmentsPreviewAndListRowLook) {
    const SessionSummary base = plainSession();
    SessionRowInputs in{base};
    in.showsProject = true;
    // The row joins the names with a comma, while the spoken label says "in Billing and Launch".
    in.projectNames = {"Billing", "Launch"};
    in.machine = studioBadge();
    auto row = SessionRowPresentation::make(in, now);
    EXPECT_EQ(row.timeText, "now");
    EXPECT_EQ(row.projectName, "shop");
    EXPECT_FALSE(row.segments) << "one segment says nothing";
    EXPECT_EQ(row.preview, "make the button blue");
    EXPECT_EQ(row.projectNames, "Billing, Launch");
    EXPECT_EQ(row.accessibilityLabel,
              "Fix the login form, Claude Code, shop, in Billing and Launch, on studio, now");
    EXPECT_EQ(row.accessibilityValue, "make the button blue");
    EXPECT_TRUE(row.isButton);
    EXPECT_EQ(row.horizontalPadding, 8);
    EXPECT_TRUE(row.machineHelp);

    // The same session, but pinned and with a segment count of 3 instead of 1, enough for the
    // segment text to appear.
    const SessionSummary continued(
        base.key(), base.provider(), base.displayName(), base.displayNameSource(), base.project(),
        base.workingDirectory(), base.projectDirectory(), base.gitBranch(), base.firstQuery(),
        base.lastQuery(), base.createdAt(), base.lastActivityAt(), std::nullopt, base.origin(),
        base.availability(), true, false, {}, std::nullopt, 3, {}, {});
    in = SessionRowInputs{continued};
    // A snippet takes the place of the last query in both the preview and the accessibility value.
    in.snippet = "found: blue";
    in.isListRow = true;
    in.isSelected = true;
    in.machine = studioBadge();
    row = SessionRowPresentation::make(in, now);
    EXPECT_EQ(row.segments, "3 segments");
    EXPECT_EQ(row.preview, "found: blue");
    EXPECT_EQ(row.accessibilityValue, "found: blue");
    EXPECT_TRUE(row.titleIsBold);
    EXPECT_EQ(row.badges, std::vector<std::string>{"Pinned"});
    EXPECT_FALSE(row.isButton);
    EXPECT_EQ(row.horizontalPadding, 0);
    // The row is selected, yet as a list row it leaves the fill to the list.
    EXPECT_FALSE(row.fillsSelection);
    EXPECT_FALSE(row.machineHelp);
    EXPECT_FALSE(row.projectName) << "the project shows only when asked";

    // An excerpt of a prompt of several lines is shown on its one line, not stacked over the
    // lines around it.
    in.snippet = "\u2026the R\u00E9sum\u00E9 page\nand its\r\n\r\nfooter\u2028too";
    row = SessionRowPresentation::make(in, now);
    // Each run of line breaks becomes a single space: the four characters between "its" and
    // "footer" shrink to one, and U+2028 counts as a break too.
    EXPECT_EQ(row.preview, "\u2026the R\u00E9sum\u00E9 page and its footer too");
    // The spoken value keeps the snippet as it was given, breaks included.
    EXPECT_EQ(row.accessibilityValue, *in.snippet);
}

} // namespace
} // namespace corvane::ui
