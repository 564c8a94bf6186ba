/*
 * Checks what SessionTabPresentation::make derives from a SessionTabInputs: the state mark, the
 * trailing control, the ground and border, and the line with its spoken label. The tests fill in
 * inputs, call make and compare fields of the result, without building a tab widget. Three of them
 * walk tables of cases whose name or label identifies a failure; the fourth changes a single set
 * of inputs step by step, so its order matters.
 */
#include "CorvaneUI/Kit/Shortcuts.h"
#include "CorvaneUI/Views/Workspace/SessionTabPresentation.h"

#include "Views/Workspace/WorkspaceFixtures.h"

#include <gtest/gtest.h>

namespace corvane::ui {
namespace {

using Trailing = SessionTabPresentation::Trailing;

// With `attention` left out the optional is empty, so the activity carries a state and no reason
// for needing the person.
ReportedActivity reportedActivity(SessionState state,
                                  std::optional<AttentionReason> attention = {}) {
    return ReportedActivity(state, attention);
}

// Inputs that pass both conditions for a running mark, a runner and a run. An empty `reported`
// stays empty, which is a case of its own: a run that nothing has been reported about.
SessionTabInputs running(std::optional<ReportedActivity> reported, bool unread = false) {
    SessionTabInputs in(fixtures::keyed("claude:a", "Fix the login"), 0);
    in.hasRunner = true;
    in.isRunning = true;
    in.activity = std::move(reported);
    in.hasUnreadTurn = unread;
    return in;
}

TEST(SessionTabPresentation, TheStateMarkSaysHowTheSessionRuns) {
    struct Case {
        const char *name;
        SessionTabInputs in;
        std::optional<TabIndicator> expected;
    };
    // This one sets only `isRunning` and the next only `hasRunner`, so the table shows that
    // neither flag alone brings a mark.
    SessionTabInputs noRunner(fixtures::keyed("claude:a", "Fix the login"), 0);
    noRunner.isRunning = true;
    SessionTabInputs notRunning(fixtures::keyed("claude:a", "Fix the login"), 0);
    notRunning.hasRunner = true;
    // Copied from `notRunning`, so the unknown state has to bring its mark even while `isRunning`
    // is false. `unknownThere` then adds only a machine name, which changes the words from "its
    // computer" to "studio" and nothing else.
    SessionTabInputs unknownHere = notRunning;
    unknownHere.isStateUnknown = true;
    SessionTabInputs unknownThere = unknownHere;
    unknownThere.machineName = "studio";
    SessionTabInputs withoutColour = running(reportedActivity(SessionState::running()));
    withoutColour.differentiateWithoutColor = true;
    // Both have the same state; only the attention reason differs, and it alone turns the ring
    // into a filled mark with a symbol and other words.
    const auto waiting = reportedActivity(SessionState::waitingForInput());
    const auto asking =
        reportedActivity(SessionState::waitingForInput(), AttentionReason::permissionRequested());

    // The values of a TabIndicator are its colour, whether it is a ring, its symbol and its words.
    // A run with no report shares the colour of a reported running one but reads "Running", not
    // "Working".
    const std::vector<Case> cases = {
        {"no runner", noRunner, std::nullopt},
        {"not running", notRunning, std::nullopt},
        {"unknown on this computer", unknownHere,
         TabIndicator{IndicatorColor::secondary, true, std::nullopt,
                      "Whether this session is running is unknown until its computer answers."}},
        {"unknown on a computer", unknownThere,
         TabIndicator{IndicatorColor::secondary, true, std::nullopt,
                      "Whether this session is running is unknown until studio answers."}},
        {"no report: drawn working, said running", running(std::nullopt),
         TabIndicator{presentation::indicatorColor(reportedActivity(SessionState::running())),
                      false, std::nullopt, "Running"}},
        {"waiting, reply seen: a ring", running(waiting),
         TabIndicator{IndicatorColor::orange, true, std::nullopt, "Waiting for input"}},
        {"waiting, turn unread: filled", running(waiting, true),
         TabIndicator{IndicatorColor::orange, false, std::nullopt, "Waiting for input, unread"}},
        {"asking for the person: a symbol", running(asking),
         TabIndicator{IndicatorColor::orange, false, presentation::indicatorSymbol(asking, false),
                      "Needs permission"}},
        {"without colour: a symbol", withoutColour,
         TabIndicator{
             presentation::indicatorColor(reportedActivity(SessionState::running())), false,
             presentation::indicatorSymbol(reportedActivity(SessionState::running()), false),
             "Working"}},
    };
    // An expected nullopt matches only a missing mark, so the first two cases fail if make returns
    // any indicator at all.
    for (const Case &c : cases)
        EXPECT_EQ(SessionTabPresentation::make(c.in).indicator, c.expected) << c.name;
}

TEST(SessionTabPresentation, TheEndOfTheTabIsTheHintOrTheCloseButton) {
    // `index` counts from zero: 8 is the ninth tab, the last with a hint, and 9 the tenth, which
    // shows nothing until the pointer is over it.
    struct Case {
        const char *name;
        int index;
        bool pinned, archived, isRunning, hovering;
        Trailing expected;
    };
    // The last three cases all have the pointer over a pinned tab. Pinning holds the button back
    // only while the session is neither running nor archived.
    const std::vector<Case> cases = {
        {"first tab", 0, false, false, false, false, Trailing::shortcutHint},
        {"ninth tab", 8, false, false, false, false, Trailing::shortcutHint},
        {"tenth tab", 9, false, false, false, false, Trailing::nothing},
        {"tenth tab under the pointer", 9, false, false, false, true, Trailing::closeOrStop},
        {"under the pointer", 2, false, false, false, true, Trailing::closeOrStop},
        {"pinned idle keeps its hint", 2, true, false, false, true, Trailing::shortcutHint},
        {"pinned and running", 2, true, false, true, true, Trailing::closeOrStop},
        {"pinned and archived", 2, true, true, false, true, Trailing::closeOrStop},
    };
    for (const Case &c : cases) {
        // Pinned and archived belong to the session, while running and hovering belong to the
        // tab's inputs.
        SessionTabInputs in(fixtures::keyed("claude:a", "A", "app", c.pinned, c.archived), c.index);
        in.hasRunner = true;
        in.isRunning = c.isRunning;
        in.isHovering = c.hovering;
        const auto tab = SessionTabPresentation::make(in);
        EXPECT_EQ(tab.trailing, c.expected) << c.name;
        // The hint's text is checked only where the hint is shown. Shortcut names count from one,
        // so index 2 looks up "recent3".
        if (tab.trailing == Trailing::shortcutHint) {
            EXPECT_EQ(tab.shortcutHint,
                      Shortcuts::displayText("recent" + std::to_string(c.index + 1)))
                << c.name;
        }
    }
}

TEST(SessionTabPresentation, SelectionAndDropsShowInTheGroundAndTheBorder) {
    // The flags below add up on this one object: by the last check the tab is open, in the
    // selection and a drop target at once.
    SessionTabInputs in(fixtures::keyed("claude:a", "A"), 0);
    EXPECT_FALSE(SessionTabPresentation::make(in).hasSelectionBackground);
    EXPECT_EQ(SessionTabPresentation::make(in).borderWidth, 0);
    in.isOpen = true;
    EXPECT_TRUE(SessionTabPresentation::make(in).hasSelectionBackground);
    EXPECT_FALSE(SessionTabPresentation::make(in).isAccessibilitySelected)
        << "the open tab is not the selected one for assistive technology";
    // The selection, not being open, draws the border and marks the tab for assistive technology.
    in.isInTabSelection = true;
    EXPECT_EQ(SessionTabPresentation::make(in).borderWidth, 1.5);
    EXPECT_TRUE(SessionTabPresentation::make(in).isAccessibilitySelected);
    // Still in the selection, so the drop target's 2.0 replaces the 1.5 and is not added to it.
    in.isDropTarget = true;
    EXPECT_EQ(SessionTabPresentation::make(in).borderWidth, 2.0);
}

TEST(SessionTabPresentation, TheLineAndTheSpokenLabelNameTheSession) {
    struct Case {
        SessionSummary session;
        std::optional<std::string> machine;
        bool elsewhere;
        std::optional<std::string> project;
        bool pin;
        std::string label;
    };
    // The label runs title, project, agent, machine, other window, and leaves out what is absent:
    // an empty project drops the "in …" part. The last session is pinned and archived and shows no
    // pin, while the pinned one before it shows its pin without the label mentioning it.
    const std::vector<Case> cases = {
        {fixtures::keyed("claude:a", "Fix it"), std::nullopt, false, "app", false,
         "Open Fix it in app, Claude Code"},
        {fixtures::keyed("codex:b", "Plan", ""), std::nullopt, false, std::nullopt, false,
         "Open Plan, Codex"},
        {fixtures::keyed("claude:c@0123456789ab", "Remote", "srv", true), "studio", true, "srv",
         true, "Open Remote in srv, Claude Code, on studio, in another window"},
        {fixtures::keyed("claude:d", "Old", "app", true, true), std::nullopt, false, "app", false,
         "Open Old in app, Claude Code"},
    };
    for (const Case &c : cases) {
        // No runner or run is set here, so the names and the label don't depend on either.
        SessionTabInputs in(c.session, 0);
        in.machineName = c.machine;
        in.isShownElsewhere = c.elsewhere;
        const auto tab = SessionTabPresentation::make(in);
        // Needs no message, since a mismatch prints the label itself; the checks after it use the
        // label to name their case.
        EXPECT_EQ(tab.accessibilityLabel, c.label);
        EXPECT_EQ(tab.projectName, c.project) << c.label;
        EXPECT_EQ(tab.showsPin, c.pin) << c.label;
        EXPECT_EQ(tab.showsMachine, c.machine.has_value()) << c.label;
        EXPECT_EQ(tab.showsElsewhereMark, c.elsewhere) << c.label;
        EXPECT_EQ(tab.title, c.session.displayName());
    }
}

} // namespace
} // namespace corvane::ui
