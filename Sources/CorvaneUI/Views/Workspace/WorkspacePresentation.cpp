/*
 * Builds the empty state's advice and the shortened folder path from its arguments, keeping no
 * state.
 */
#include "CorvaneUI/Views/Workspace/WorkspacePresentation.h"

#include "CorvaneUI/Kit/Shortcuts.h"
#include "model/StringWarnings.h"

namespace corvane::ui {

std::string WorkspacePresentation::emptyAdvice(bool hasListedOrOpenSessions, bool indexHasSettled,
                                               bool hasSwitcher) {
    const std::string newSession = Shortcuts::displayText("newSession");
    if (hasListedOrOpenSessions && !hasSwitcher)
        return "Pick one from the list, or start one with " + newSession + ".";
    if (hasListedOrOpenSessions)
        return "Pick one from the list, press " + Shortcuts::displayText("sessionSwitcher") +
               ", or start one with " + newSession + ".";
    // No session is known here, so the advice turns on whether the index may still bring some.
    if (indexHasSettled)
        return "Start one with " + newSession + ".";
    return "Your sessions appear in the list as they are read, or start one with " + newSession +
           ".";
}

CORVANE_STRING_WARNINGS_OFF
std::string WorkspacePresentation::abbreviatedFolder(const std::string &path,
                                                     const std::string &home) {
    // An empty home would match every absolute path and turn "/etc" into "~/etc".
    if (home.empty() || home == "/")
        return path;
    if (path == home)
        return "~";
    // The slash after the prefix keeps siblings whole: with home "/home/me", "/home/me/src"
    // becomes "~/src" but "/home/men" stays.
    if (path.size() > home.size() && path.compare(0, home.size(), home) == 0 &&
        path[home.size()] == '/')
        return "~" + path.substr(home.size());
    return path;
}
CORVANE_STRING_WARNINGS_ON

} // namespace corvane::ui
