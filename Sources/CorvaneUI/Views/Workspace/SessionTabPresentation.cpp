/*
 * Turns the facts gathered about one session into what its tab draws, touching no widget; only the
 * shortcut hint's text is looked up elsewhere. The maker first has the state mark worked out,
 * which may be absent, then fills the names and marks, and then settles the trailing slot, where
 * hovering competes with the shortcut hint. The spoken label is put together last from the same
 * inputs, so it agrees with what is drawn.
 */
#include "CorvaneUI/Views/Workspace/SessionTabPresentation.h"

#include "CorvaneUI/Kit/Shortcuts.h"

namespace corvane::ui {

namespace {

std::optional<TabIndicator> indicatorOf(const SessionTabInputs &in) {
    if (!in.hasRunner)
        return std::nullopt;
    // Tested before isRunning, because that flag says nothing while the computer has not answered;
    // the tab gets a secondary ring rather than no mark.
    if (in.isStateUnknown) {
        const std::string where = in.machineName ? *in.machineName : "its computer";
        return TabIndicator{IndicatorColor::secondary, true, std::nullopt,
                            "Whether this session is running is unknown until " + where +
                                " answers."};
    }
    if (!in.isRunning)
        return std::nullopt;
    // Without a report the tab is drawn as working, but says no more than that it runs.
    const ReportedActivity drawn =
        in.activity.value_or(ReportedActivity(SessionState::running(), {}));
    // Quiet means a finished turn that has been read. A finished but unread turn keeps a filled
    // dot, and turns into a ring once hasUnreadTurn is false.
    const bool quiet = drawn.isFinishedTurn() && !in.hasUnreadTurn;
    TabIndicator indicator;
    indicator.color = presentation::indicatorColor(drawn);
    // Ring and symbol exclude each other: a report with attention gets a symbol even when colours
    // are enough to tell states apart.
    if (!in.differentiateWithoutColor && !drawn.attention)
        indicator.isRing = quiet;
    else
        indicator.symbol = presentation::indicatorSymbol(drawn, quiet);
    if (!in.activity)
        indicator.accessibilityLabel = "Running";
    else if (in.activity->isFinishedTurn() && in.hasUnreadTurn)
        indicator.accessibilityLabel = presentation::label(*in.activity) + ", unread";
    else
        indicator.accessibilityLabel = presentation::label(*in.activity);
    return indicator;
}

} // namespace

SessionTabPresentation SessionTabPresentation::make(const SessionTabInputs &in) {
    const SessionSummary &session = in.session;
    SessionTabPresentation tab;
    tab.indicator = indicatorOf(in);
    tab.provider = session.provider();
    if (session.project())
        tab.projectName = session.project()->displayName();
    tab.title = session.displayName();
    tab.showsMachine = in.machineName.has_value();
    tab.showsElsewhereMark = in.isShownElsewhere;
    tab.showsPin = session.isPinned() && !session.isArchived();

    // A pinned session that is not running stays open on close, so it keeps its hint.
    const bool pinnedIdle = session.isPinned() && !in.isRunning && !session.isArchived();
    // Hovering wins over the hint. Index 0 looks up "recent1" and index 8 "recent9"; index 9 and
    // above keep Trailing::nothing unless hovered.
    if (in.isHovering && !pinnedIdle) {
        tab.trailing = Trailing::closeOrStop;
    } else if (in.index < hintedTabs) {
        tab.trailing = Trailing::shortcutHint;
        tab.shortcutHint = Shortcuts::displayText("recent" + std::to_string(in.index + 1));
    }

    tab.hasSelectionBackground = in.isOpen;
    // A tab that is both selected and a drop target gets 2.0, since the drop target is tested
    // first.
    tab.borderWidth = in.isDropTarget ? 2.0 : in.isInTabSelection ? 1.5 : 0.0;

    std::string label = "Open " + session.displayName();
    if (tab.projectName)
        label += " in " + *tab.projectName;
    label += ", " + std::string(displayName(session.provider()));
    if (in.machineName)
        label += ", on " + *in.machineName;
    if (in.isShownElsewhere)
        label += ", in another window";
    tab.accessibilityLabel = std::move(label);
    tab.isAccessibilitySelected = in.isInTabSelection;
    return tab;
}

} // namespace corvane::ui
