/*
 * Checks what the sidebar's session rows show and say, without drawing a widget. Each presentation
 * is a make function from an inputs struct to a plain result, so a test fills in the inputs, calls
 * make and compares the fields. The parts are covered from small to large: the live dot, the
 * highlight of the row in front, the open session row, the lines of the section and the compact
 * row. The three activities declared at the top are shared by most of these tests, and several
 * cases turn on the difference between the last two.
 */
#include "Views/Sidebar/SidebarSessionFixtures.h"

#include "CorvaneUI/Kit/Shortcuts.h"
#include "CorvaneUI/Views/Sidebar/CompactSessionRowPresentation.h"
#include "CorvaneUI/Views/Sidebar/OpenSessionsPresentation.h"

#include <gtest/gtest.h>

namespace corvane::ui {
namespace {

using namespace sidebarFixtures;
using RowTrailing = OpenSessionRowPresentation::Trailing;
using RowBackground = OpenSessionRowPresentation::Background;

const ReportedActivity working{SessionState::running(), std::nullopt};
// Has the same state as the one below but no attention reason: the session has finished a turn and
// is not asking anything. The tests use the pair to show that the reason, not the state, brings up
// the question mark and the orange.
const ReportedActivity waiting{SessionState::waitingForInput(), std::nullopt};
const ReportedActivity asking{SessionState::waitingForInput(), AttentionReason::waitingForInput()};

// The positional inputs are running, activity, unread turn and state unknown. An unknown state
// outranks a running session's activity, and a session known not to run ignores its activity, so
// the first case stays a dim secondary dot although it carries a question.
TEST(LiveDot, ShowsWhatALiveSessionDoesAndDimsTheRest) {
    struct Case {
        std::string name;
        LiveDot::Inputs in;
        IndicatorColor color;
        bool isRing;
        double opacity;
    };
    const std::vector<Case> cases = {
        {"not running, state known, whatever the activity says",
         {false, asking, true, false},
         IndicatorColor::secondary,
         false,
         0.25},
        {"unknown and not running: a full ring",
         {false, {}, false, true},
         IndicatorColor::secondary,
         true,
         1},
        {"running and unknown: no activity shows",
         {true, working, false, true},
         IndicatorColor::secondary,
         true,
         1},
        {"running without a report: the running colour",
         {true, {}, false, false},
         presentation::indicatorColor(working),
         false,
         1},
        {"waiting with an unread turn: filled",
         {true, waiting, true, false},
         presentation::indicatorColor(waiting),
         false,
         1},
        {"waiting, turn read: a ring",
         {true, waiting, false, false},
         presentation::indicatorColor(waiting),
         true,
         1},
        {"a question is never read",
         {true, asking, false, false},
         IndicatorColor::orange,
         false,
         1},
    };
    for (const Case &c : cases) {
        const LiveDot dot = LiveDot::make(c.in);
        EXPECT_EQ(dot.color, c.color) << c.name;
        EXPECT_EQ(dot.isRing, c.isRing) << c.name;
        EXPECT_EQ(dot.opacity, c.opacity) << c.name;
        // No symbol is set as long as the fifth input, used in the next test, keeps its default.
        EXPECT_FALSE(dot.symbol) << c.name;
    }
}

TEST(LiveDot, WithoutColourCuesItDrawsSymbols) {
    // The last input asks for symbols in place of colour cues. The colour is still filled in, here
    // the secondary one for a session that does not run.
    LiveDot::Inputs idle{false, {}, false, false, true};
    EXPECT_EQ(LiveDot::make(idle).symbol, "circle");
    EXPECT_EQ(LiveDot::make(idle).color, IndicatorColor::secondary);
    // The same running, waiting and read session gives a ring in the test above. Here the symbol
    // carries that meaning, so the ring has to go or both would be drawn.
    LiveDot::Inputs read{true, waiting, false, false, true};
    EXPECT_EQ(LiveDot::make(read).symbol, presentation::indicatorSymbol(waiting, true));
    EXPECT_FALSE(LiveDot::make(read).isRing) << "the symbol says it; no ring is drawn";
}

TEST(InFrontHighlight, TheMarkStaysVisibleWhileTheFillKeepsTheAccent) {
    for (const bool dark : {false, true}) {
        const ThemeColor ground =
            dark ? ThemeColor{0x32, 0x32, 0x32} : ThemeColor{0xE8, 0xE8, 0xE8};
        for (const TerminalTheme &theme :
             {TerminalTheme::corvaneLight(), TerminalTheme::corvaneDark(),
              TerminalTheme::solarizedLight(), TerminalTheme::nord()}) {
            const auto highlight =
                InFrontHighlight::make(theme, InFrontHighlight::Edge::leading, 6, dark);
            // The mark must reach a contrast of 3 to 1 against the ground, whatever the theme's
            // accent is. The fill has no such demand and is the accent itself at 0.3 opacity, so
            // the two colours may differ.
            EXPECT_GE(highlight.mark.contrastRatio(ground), 3.0) << theme.name << " dark " << dark;
            EXPECT_EQ(highlight.fill, theme.accent()) << theme.name;
            EXPECT_EQ(highlight.fillOpacity, 0.3);
        }
    }
}

TEST(InFrontHighlight, TheMarkRunsAlongTheChosenEdge) {
    const QRectF item(10, 20, 200, 30);
    const auto leading =
        InFrontHighlight::make(TerminalTheme::nord(), InFrontHighlight::Edge::leading, 6, false);
    // The item starts at 10, 20 and is 30 high. The mark stands 2 in from the left and is 3 wide,
    // and 5 is left free above and below: 20 + 5 = 25 for the top and 30 - 10 = 20 for the height.
    EXPECT_EQ(leading.markRect(item), QRectF(12, 25, 3, 20));
    const auto bottom =
        InFrontHighlight::make(TerminalTheme::nord(), InFrontHighlight::Edge::bottom, 5, false);
    // Here 5 is left free at either side, so the mark starts at 15 and is 190 wide. It is 2 high
    // and ends at 49, 1 short of the item's lower edge at 50.
    EXPECT_EQ(bottom.markRect(item), QRectF(15, 47, 190, 2));
}

// The index counts from 0 and decides the shortcut hint. A runner is set because without one the
// row says nothing about whether the session runs.
OpenSessionRowInputs rowOf(const Listed &row, int index = 0) {
    OpenSessionRowInputs in(listed(row), index);
    in.hasRunner = true;
    return in;
}

// Hovering swaps the hint for a button only when there is something for it to do: an unpinned, a
// running or an archived row gets it, while a pinned idle row keeps what it showed at rest.
TEST(OpenSessionRow, TheEndOfTheRowShowsTheHintOrTheButton) {
    struct Case {
        std::string name;
        Listed row;
        int index;
        bool hovering;
        bool running;
        RowTrailing expected;
    };
    // Shortcuts reach the first nine rows. Index 8 is the ninth and still has a hint; index 9 is
    // the tenth and has nothing, also when it is pinned and hovered.
    const std::vector<Case> cases = {
        {"first row at rest", {}, 0, false, false, RowTrailing::shortcutHint},
        {"ninth row at rest", {}, 8, false, false, RowTrailing::shortcutHint},
        {"tenth row at rest", {}, 9, false, false, RowTrailing::nothing},
        {"hovered unpinned row", {}, 3, true, false, RowTrailing::closeOrStop},
        {"hovered pinned idle row keeps its hint",
         {.pinned = true},
         1,
         true,
         false,
         RowTrailing::shortcutHint},
        {"hovered pinned idle tenth row", {.pinned = true}, 9, true, false, RowTrailing::nothing},
        {"hovered pinned running row", {.pinned = true}, 1, true, true, RowTrailing::closeOrStop},
        {"hovered pinned archived row",
         {.pinned = true, .archived = true},
         1,
         true,
         false,
         RowTrailing::closeOrStop},
    };
    for (const Case &c : cases) {
        OpenSessionRowInputs in = rowOf(c.row, c.index);
        in.isHovering = c.hovering;
        in.isRunning = c.running;
        const auto shown = OpenSessionRowPresentation::make(in);
        EXPECT_EQ(shown.trailing, c.expected) << c.name;
        if (c.expected == RowTrailing::shortcutHint) {
            // Shortcut names count from 1 and the index from 0, so index 8 must show the text of
            // recent9.
            EXPECT_EQ(shown.shortcutHint,
                      Shortcuts::displayText("recent" + std::to_string(c.index + 1)))
                << c.name;
        }
    }
}

TEST(OpenSessionRow, BackgroundAndOutlineFollowFrontSelectionAndDrag) {
    struct Case {
        bool inFront, selected, dropTarget;
        RowBackground background;
        double outline;
    };
    // Being in front beats the selection for the background, and being a drop target beats it for
    // the outline, which then is 2 wide and not 1.5. Both can hold at once, as the last case shows
    // with neither of them coming from a selection.
    const std::vector<Case> cases = {
        {false, false, false, RowBackground::none, 0},
        {false, true, false, RowBackground::selection, 1.5},
        {false, true, true, RowBackground::selection, 2},
        {true, true, false, RowBackground::inFront, 1.5},
        {true, false, true, RowBackground::inFront, 2},
    };
    for (const Case &c : cases) {
        OpenSessionRowInputs in = rowOf({});
        in.isInFront = c.inFront;
        in.isSelected = c.selected;
        in.isDropTarget = c.dropTarget;
        const auto shown = OpenSessionRowPresentation::make(in);
        EXPECT_EQ(shown.background, c.background);
        EXPECT_EQ(shown.outlineWidth, c.outline);
        // Follows the selection alone. The last case is in front but not selected, and must not be
        // announced as selected.
        EXPECT_EQ(shown.isAccessibilitySelected, c.selected);
    }
}

TEST(OpenSessionRow, TheSpokenLabelNamesWhatTheRowShows) {
    const std::string first = Shortcuts::displayText("recent1");
    struct Case {
        std::string name;
        OpenSessionRowInputs in;
        std::string expected;
    };
    // Starts from rowOf, so a case spells out only what differs from an idle local row that has a
    // runner.
    auto with = [](Listed row, int index, auto adjust) {
        OpenSessionRowInputs in = rowOf(row, index);
        adjust(in);
        return in;
    };
    // The label opens with folder, title and provider and ends with the shortcut, if the row has
    // one. What applies in between is added, and the rest leaves no empty gap or stray comma.
    // Several cases use index 9 to keep the shortcut out of the expected text.
    const std::vector<Case> cases = {
        {"pinned, running, idle Codex session here",
         with({.pinned = true, .provider = ProviderID::codex}, 0,
              [](OpenSessionRowInputs &in) {
                  in.isRunning = true;
                  in.activity = ReportedActivity(SessionState::idle(), std::nullopt);
              }),
         "app, Fix the login form, Codex, Pinned, " +
             presentation::label(ReportedActivity(SessionState::idle(), std::nullopt)) + ", " +
             first},
        {"no folder, unknown on this computer, tenth row",
         with({.hasFolder = false}, 9, [](OpenSessionRowInputs &in) { in.isStateUnknown = true; }),
         "No folder, Fix the login form, Claude Code, Whether this session is running is unknown "
         "until its computer answers."},
        {"remote, waiting with an unread turn, shown elsewhere",
         with({.machine = "studio"}, 1,
              [](OpenSessionRowInputs &in) {
                  in.machineName = "Studio";
                  in.isRunning = true;
                  in.activity = waiting;
                  in.hasUnreadTurn = true;
                  in.isShownElsewhere = true;
              }),
         "app, Fix the login form, Claude Code, on Studio, " + presentation::label(waiting) +
             ", unread, In another window, " + Shortcuts::displayText("recent2")},
        {"a question stands alone, and running without a report says Running",
         with({}, 2,
              [](OpenSessionRowInputs &in) {
                  in.isRunning = true;
                  in.activity = asking;
                  // Set on purpose: a question says Needs an answer and leaves out the word
                  // unread, unlike the plain waiting case above.
                  in.hasUnreadTurn = true;
              }),
         "app, Fix the login form, Claude Code, Needs an answer, " +
             Shortcuts::displayText("recent3")},
        {"running without a report",
         with({}, 9, [](OpenSessionRowInputs &in) { in.isRunning = true; }),
         "app, Fix the login form, Claude Code, Running"},
        {"without a runner nothing is said of the run",
         with({}, 9,
              [](OpenSessionRowInputs &in) {
                  // Without a runner even an unknown state is passed over, so the label ends after
                  // the provider.
                  in.hasRunner = false;
                  in.isStateUnknown = true;
              }),
         "app, Fix the login form, Claude Code"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(OpenSessionRowPresentation::make(c.in).accessibilityLabel, c.expected) << c.name;
}

// A mark needs both a running session and an attention reason: plain waiting has no reason, and a
// question of a session that does not run is dropped. The mark's text is the same wording that the
// spoken label uses for a question.
TEST(OpenSessionRow, MarksTheSessionsThatCallForThePerson) {
    struct Case {
        std::optional<ReportedActivity> activity;
        bool running;
        std::optional<AttentionMark> expected;
    };
    // The state and the reason have to tell of the same exit, so one status is used for both.
    const ExitStatus crashed = ExitStatus::exited(3);
    const std::vector<Case> cases = {
        {ReportedActivity(SessionState::waitingForPermission(),
                          AttentionReason::permissionRequested()),
         true,
         AttentionMark{"exclamationmark.circle.fill", IndicatorColor::orange, "Needs permission"}},
        {asking, true,
         AttentionMark{"questionmark.circle.fill", IndicatorColor::orange, "Needs an answer"}},
        {ReportedActivity(SessionState::exited(crashed),
                          AttentionReason::exitedUnexpectedly(crashed)),
         true, AttentionMark{"xmark.circle.fill", IndicatorColor::red, "Exited unexpectedly"}},
        {waiting, true, std::nullopt},
        {asking, false, std::nullopt},
    };
    for (const Case &c : cases) {
        OpenSessionRowInputs in = rowOf({});
        in.isRunning = c.running;
        in.activity = c.activity;
        EXPECT_EQ(OpenSessionRowPresentation::make(in).attention, c.expected);
        // The compact row must give the same mark from the same activity, so each case is checked
        // against both presentations and they cannot drift apart.
        CompactSessionRowInputs compact(listed({}));
        compact.isRunning = c.running;
        compact.activity = c.activity;
        EXPECT_EQ(CompactSessionRowPresentation::make(compact).attention, c.expected);
    }
}

TEST(OpenSessionsSection, ThePinnedDividerStandsBetweenPinnedAndOthers) {
    using Line = OpenSessionsPresentation::Line;
    const Line::Kind row = Line::Kind::row, divider = Line::Kind::pinnedDivider;
    // The first argument is the number of rows and the second how many of them are pinned. With
    // none pinned, or with all of them pinned, there is nothing to separate and no divider.
    EXPECT_EQ(OpenSessionsPresentation::lines(3, 0),
              (std::vector<Line>{{row, 0}, {row, 1}, {row, 2}}));
    EXPECT_EQ(OpenSessionsPresentation::lines(2, 2), (std::vector<Line>{{row, 0}, {row, 1}}));
    // Five rows with two pinned give six lines. The divider comes after rows 0 and 1 and carries
    // the index 2 of the row that follows it, so a line's position and its row index part ways
    // from there on: row 2 is the fourth line.
    EXPECT_EQ(OpenSessionsPresentation::lines(5, 2),
              (std::vector<Line>{{row, 0}, {row, 1}, {divider, 2}, {row, 2}, {row, 3}, {row, 4}}));
    EXPECT_TRUE(OpenSessionsPresentation::lines(0, 0).empty());
    EXPECT_EQ(OpenSessionsPresentation::headerLabel(3), "Open sessions, 3");
}

// The compact label leads with the title and names the folder later, as in app, where the open
// session row puts the folder first.
TEST(CompactSessionRow, SaysWhatTheRowShowsAndOnlyWhatRunsHereCounts) {
    struct Case {
        std::string name;
        CompactSessionRowInputs in;
        std::string label;
        bool dimmed = false;
    };
    auto with = [](Listed row, auto adjust) {
        CompactSessionRowInputs in(listed(row));
        adjust(in);
        return in;
    };
    // The first case shows that the folder comes from the inputs and not from the session, which
    // has one by default. Of the two unavailable states only the missing folder is dimmed and
    // spoken; a deleted transcript leaves the row as it was.
    const std::vector<Case> cases = {
        {"at rest, no folder given", with({}, [](auto &) {}), "Fix the login form, Claude Code"},
        {"in a folder, pinned, on another computer, elsewhere",
         with({.pinned = true, .machine = "studio"},
              [](CompactSessionRowInputs &in) {
                  in.folder = "app";
                  in.machineName = "another computer";
                  in.isShownElsewhere = true;
              }),
         "Fix the login form, Claude Code, in app, on another computer, Pinned, In another "
         "window"},
        {"folder missing: dimmed and said",
         with({.availability = SessionAvailability::folderMissing}, [](auto &) {}),
         "Fix the login form, Claude Code, Folder missing", true},
        {"transcript deleted: neither",
         with({.availability = SessionAvailability::transcriptDeleted}, [](auto &) {}),
         "Fix the login form, Claude Code"},
        {"waiting with an unread turn",
         with({.provider = ProviderID::codex},
              [](CompactSessionRowInputs &in) {
                  in.isRunning = true;
                  in.activity = waiting;
                  in.hasUnreadTurn = true;
              }),
         "Fix the login form, Codex, " + presentation::label(waiting) + ", unread"},
        {"waiting, turn read",
         with({},
              [](CompactSessionRowInputs &in) {
                  in.isRunning = true;
                  in.activity = waiting;
              }),
         "Fix the login form, Claude Code, " + presentation::label(waiting)},
        {"running without a report",
         with({}, [](CompactSessionRowInputs &in) { in.isRunning = true; }),
         "Fix the login form, Claude Code, Running"},
        {"a stored activity of a session that does not run here is not spoken",
         with({},
              [](CompactSessionRowInputs &in) {
                  // The running flag stays off here, so neither the question nor the unread turn
                  // may reach the label.
                  in.activity = asking;
                  in.hasUnreadTurn = true;
              }),
         "Fix the login form, Claude Code"},
    };
    for (const Case &c : cases) {
        const auto shown = CompactSessionRowPresentation::make(c.in);
        EXPECT_EQ(shown.accessibilityLabel, c.label) << c.name;
        EXPECT_EQ(shown.isTitleDimmed, c.dimmed) << c.name;
        EXPECT_EQ(shown.folder, c.in.folder) << c.name;
    }
    // A question would turn the dot orange and full in a running session. Here the 0.25 shows that
    // the compact row hands its running flag on to the dot and does not judge by the stored
    // activity.
    CompactSessionRowInputs idle(listed({}));
    idle.activity = asking;
    EXPECT_EQ(CompactSessionRowPresentation::make(idle).dot.opacity, 0.25)
        << "a session that does not run here shows a dim dot";
}

} // namespace
} // namespace corvane::ui
