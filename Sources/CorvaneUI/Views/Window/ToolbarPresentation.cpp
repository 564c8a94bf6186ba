/*
 * Turns a snapshot of a window's state into the ordered list of its toolbar items, with their
 * symbols, words and enabled states. Nothing is kept between calls, so a changed state needs a new
 * list.
 */
#include "CorvaneUI/Views/Window/ToolbarPresentation.h"

#include "CorvaneUI/Kit/Shortcuts.h"

namespace corvane::ui {

std::vector<ToolbarItemSpec> ToolbarPresentation::present(const ToolbarState &s) {
    using Shortcuts::labelled;
    // The overview can also show without having been asked for. The button then has its filled
    // symbol but still reads "Show all sessions", and is enabled by there being open sessions
    // rather than by a way back.
    const bool inOverviewByRequest = s.isShowingOverview && s.overviewAsked;
    const std::string overviewWords =
        inOverviewByRequest ? "Back to the session" : "Show all sessions";
    std::vector<ToolbarItemSpec> items{
        {"toggleSidebar", "sidebar.leading",
         labelled("Show or hide the session list", "toggleSidebar"), "Toggle the session list",
         true, true, std::nullopt},
        // Pressed only while it has a panel to show: with no session in front (its computer
        // removed, say) the panel stays hidden, however the setting stands.
        {"toggleFilePanel", "folder", labelled("Show or hide the file panel", "toggleFilePanel"),
         "Toggle the file panel", s.hasOpenSession, true, s.filePanelShown && s.hasOpenSession},
        {"toggleShells", "apple.terminal",
         labelled("Show or hide a terminal in this session's folder", "toggleShells"),
         "Toggle the terminal", s.canToggleShells, true, std::nullopt},
        {"overview", s.isShowingOverview ? "square.grid.2x2.fill" : "square.grid.2x2",
         labelled(overviewWords, "toggleOverview"), overviewWords,
         inOverviewByRequest ? s.canLeaveOverview : s.hasOpenSessions, false, std::nullopt},
        {"newSession", "plus", labelled("New session", "newSession"), "New session", s.hasRunner,
         false, std::nullopt},
    };
    // Added after the five fixed items, so the switcher comes last and its absence moves none of
    // the others.
    if (s.hasSwitcher)
        items.push_back({"sessionSwitcher", "magnifyingglass",
                         labelled("Session switcher", "sessionSwitcher"), "Session switcher", true,
                         false, std::nullopt});
    return items;
}

} // namespace corvane::ui
