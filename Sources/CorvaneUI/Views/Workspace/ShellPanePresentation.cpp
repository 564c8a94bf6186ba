/*
 * Builds the pane's titles, button looks and closing question as plain values, keeping no state
 * between calls.
 */
#include "CorvaneUI/Views/Workspace/ShellPanePresentation.h"

#include "CorvaneUI/Kit/Shortcuts.h"

namespace corvane::ui::ShellPanePresentation {

std::string tabTitle(const std::string &shellName, std::size_t position, std::size_t count) {
    // Positions count from 0: "zsh" at position 1 of 2 becomes "zsh 2".
    if (count < 2)
        return shellName;
    return shellName + " " + std::to_string(position + 1);
}

Button newShellButton() {
    return {"plus",
            "New terminal in this session's folder (" + Shortcuts::displayText("newShell") + ")",
            "New terminal"};
}

Button placementButton(WorkspacePlacement current) {
    if (current == WorkspacePlacement::below)
        return {"rectangle.split.2x1", "Move the terminal beside the session",
                "Move terminal beside session"};
    return {"rectangle.split.1x2", "Move the terminal below the session",
            "Move terminal below session"};
}

Button hideButton() {
    return {"chevron.down",
            "Hide the terminal; it keeps running (" + Shortcuts::displayText("toggleShells") + ")",
            "Hide terminal"};
}

AlertSpec closingQuestion(const std::optional<ShellClosing> &question) {
    // Stays null when there is no question or its scope is not a whole session; the title and
    // button then speak of a single terminal.
    const SessionSummary *session =
        question ? std::get_if<SessionSummary>(&question->scope) : nullptr;
    const std::string running =
        question ? question->running() : ShellClosing::running(std::vector<std::string>{});
    AlertSpec asked;
    asked.title = session ? "Close " + session->displayName() + " and its terminals?"
                          : "Close this terminal?";
    asked.body = running + " in it, and closing ends it.";
    asked.buttons = {session ? "Close All" : "Close", "Cancel"};
    // An index into the buttons above. The closing dialog confirms on the same index 0, so moving
    // the closing button from first place would make another button close the shells.
    asked.destructive = {0};
    return asked;
}

} // namespace corvane::ui::ShellPanePresentation
