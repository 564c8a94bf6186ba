#pragma once

#include "CorvaneUI/Presentation/SessionSwitcherAvailability.h"

#include <string>

namespace corvane::ui::WorkspacePresentation {

inline constexpr const char *emptyTitle = "No session open";

// The advice under "No session open": where sessions come from, given what the window knows.
// The switcher's key is named only where the switcher exists.
std::string emptyAdvice(bool hasListedOrOpenSessions, bool indexHasSettled,
                        bool hasSwitcher = SessionSwitcherAvailability::built);

// The local folder as the status bar shows it: the home folder and what is under it start
// with "~".
std::string abbreviatedFolder(const std::string &path, const std::string &home);

} // namespace corvane::ui::WorkspacePresentation
