/*
 * Turns the facts gathered about one open session into what its sidebar row shows, and two counts
 * into the order of rows and divider. make() settles the visible fields first and builds the
 * spoken label last, since that label reads the folder, title and pin already chosen. No widget is
 * touched and nothing is stored here, so a caller can compare two results to find what has to be
 * drawn again.
 */
#include "CorvaneUI/Views/Sidebar/OpenSessionsPresentation.h"

#include "CorvaneUI/Kit/Shortcuts.h"
#include "CorvaneUI/Views/Sidebar/CompactSessionRowPresentation.h"

namespace corvane::ui {

namespace {

// An activity still reported for a session that no longer runs raises no mark.
std::optional<AttentionMark> attentionOf(const OpenSessionRowInputs &in) {
    return in.isRunning ? attentionMark(in.activity) : std::nullopt;
}

// Shortcut names count from 1 and the open list from 0: index 0 asks for "recent1".
std::string shortcutOf(int index) {
    return Shortcuts::displayText("recent" + std::to_string(index + 1));
}

// What the row says about its run, when the window has a runner.
std::optional<std::string> runWords(const OpenSessionRowInputs &in) {
    if (!in.hasRunner)
        return std::nullopt;
    // Tested before isRunning, so that a computer that has not answered is not read out as a
    // session at rest.
    if (in.isStateUnknown)
        return "Whether this session is running is unknown until " +
               in.machineName.value_or("its computer") + " answers.";
    if (!in.isRunning)
        return std::nullopt;
    if (!in.activity)
        return "Running";
    std::string words = presentation::label(*in.activity);
    if (in.activity->isFinishedTurn() && in.hasUnreadTurn)
        words += ", unread";
    return words;
}

std::string spokenLabel(const OpenSessionRowInputs &in, const OpenSessionRowPresentation &row) {
    std::vector<std::string> parts{row.folder, row.title,
                                   in.session.provider() == ProviderID::codex ? "Codex"
                                                                              : "Claude Code"};
    if (in.machineName)
        parts.push_back("on " + *in.machineName);
    if (row.showsPin)
        parts.push_back("Pinned");
    if (auto words = runWords(in))
        parts.push_back(std::move(*words));
    if (in.isShownElsewhere)
        parts.push_back("In another window");
    if (in.index < OpenSessionRowPresentation::hintedRows)
        parts.push_back(shortcutOf(in.index));
    std::string label;
    // The comma goes in only once the label holds text: "api", "Fix login", "Codex" become "api,
    // Fix login, Codex".
    for (const std::string &part : parts)
        label += (label.empty() ? "" : ", ") + part;
    return label;
}

} // namespace

OpenSessionRowPresentation OpenSessionRowPresentation::make(const OpenSessionRowInputs &in) {
    const SessionSummary &session = in.session;
    // An archived session counts as unpinned here, for both its mark and its trailing button.
    const bool pinnedHere = session.isPinned() && !session.isArchived();
    OpenSessionRowPresentation row;
    row.dot = LiveDot::make({in.isRunning, in.isRunning ? in.activity : std::nullopt,
                             in.isRunning && in.hasUnreadTurn, in.isStateUnknown,
                             in.differentiateWithoutColor});
    row.provider = session.provider();
    row.folder = session.project() ? session.project()->displayName() : "No folder";
    row.title = session.displayName();
    row.attention = attentionOf(in);
    row.showsMachine = in.machineName.has_value();
    row.showsElsewhere = in.isShownElsewhere;
    row.showsPin = pinnedHere;
    // A pinned session that does not run stays open when closed: it keeps its hint.
    if (in.isHovering && (in.isRunning || !pinnedHere)) {
        row.trailing = Trailing::closeOrStop;
    } else if (in.index < hintedRows) {
        // With nine hinted rows, indexes 0 to 8 get a hint and index 9 onwards shows nothing. A
        // hovered row that is pinned and idle also lands here.
        row.trailing = Trailing::shortcutHint;
        row.shortcutHint = shortcutOf(in.index);
    }
    // Being in front wins over being selected; a row that is both still shows its selection by the
    // outline below.
    row.background = in.isInFront    ? Background::inFront
                     : in.isSelected ? Background::selection
                                     : Background::none;
    row.outlineWidth = in.isDropTarget ? 2.0 : in.isSelected ? 1.5 : 0.0;
    row.accessibilityLabel = spokenLabel(in, row);
    row.isAccessibilitySelected = in.isSelected;
    return row;
}

namespace OpenSessionsPresentation {

std::string headerLabel(int count) {
    return "Open sessions, " + std::to_string(count);
}

std::vector<Line> lines(int count, int pinnedCount) {
    std::vector<Line> shown;
    for (int index = 0; index < count; ++index) {
        // For 5 sessions with 2 pinned, the divider comes after rows 0 and 1 and carries index 2.
        // With 5 of 5 pinned the loop ends before reaching index 5, so no divider trails the list.
        if (index == pinnedCount && pinnedCount >= 1)
            shown.push_back({Line::Kind::pinnedDivider, index});
        shown.push_back({Line::Kind::row, index});
    }
    return shown;
}

} // namespace OpenSessionsPresentation

} // namespace corvane::ui
