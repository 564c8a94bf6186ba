#pragma once

#include "CorvaneUI/Presentation/SessionSwitcherAvailability.h"

#include <optional>
#include <string>
#include <vector>

namespace corvane::ui {

// What the window's toolbar reads of its model.
struct ToolbarState {
    bool hasOpenSession = false;
    // The workspace's setting: shown beside the session in front, when there is one.
    bool filePanelShown = false;
    bool canToggleShells = false;
    bool isShowingOverview = false;
    bool overviewAsked = false;
    bool canLeaveOverview = false;
    bool hasOpenSessions = false;
    bool hasRunner = false;
    // Without the session switcher its button is absent.
    bool hasSwitcher = SessionSwitcherAvailability::built;
};

struct ToolbarItemSpec {
    std::string id;
    std::string symbol;
    std::string help;
    std::string accessibilityLabel;
    bool enabled = false;
    // Navigation items stand first, then a stretch, then the primary actions.
    bool isNavigation = false;
    // Present for a toggle: shown checked while what it toggles is shown.
    std::optional<bool> checked;
    bool operator==(const ToolbarItemSpec &) const = default;
};

namespace ToolbarPresentation {

std::vector<ToolbarItemSpec> present(const ToolbarState &state);

} // namespace ToolbarPresentation

} // namespace corvane::ui
