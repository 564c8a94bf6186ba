#pragma once

#include "CorvaneUI/Presentation/SessionPresentation.h"

#include "model/ReportedActivity.h"
#include "model/SessionSummary.h"

#include <optional>
#include <string>

namespace corvane::ui {

// What one tab of the tab strip is given about its session; the tab decides nothing itself.
struct SessionTabInputs {
    explicit SessionTabInputs(SessionSummary session, int index)
        : session(std::move(session)), index(index) {}

    SessionSummary session;
    int index = 0;
    // The session the window shows.
    bool isOpen = false;
    // Part of the window's multi-selection of tabs.
    bool isInTabSelection = false;
    bool isHovering = false;
    bool isDropTarget = false;
    bool hasRunner = false;
    bool isRunning = false;
    // Whether it runs cannot be told until its computer (or this one) answers.
    bool isStateUnknown = false;
    std::optional<ReportedActivity> activity;
    bool hasUnreadTurn = false;
    // The name of the session's computer; none for this computer.
    std::optional<std::string> machineName;
    bool isShownElsewhere = false;
    bool differentiateWithoutColor = false;
};

// The state mark at the tab's start: a 6 pt dot or ring, or a small symbol.
struct TabIndicator {
    IndicatorColor color = IndicatorColor::secondary;
    bool isRing = false;
    // Drawn as this symbol instead of a dot.
    std::optional<std::string> symbol;
    std::string accessibilityLabel;
    bool operator==(const TabIndicator &) const = default;
};

struct SessionTabPresentation {
    enum class Trailing { nothing, shortcutHint, closeOrStop };

    std::optional<TabIndicator> indicator;
    ProviderID provider = ProviderID::claudeCode;
    std::optional<std::string> projectName;
    std::string title;
    bool showsMachine = false;
    bool showsElsewhereMark = false;
    bool showsPin = false;
    Trailing trailing = Trailing::nothing;
    std::string shortcutHint;
    // The selection background for the window's own session, else the quiet fill.
    bool hasSelectionBackground = false;
    double borderWidth = 0;
    std::string accessibilityLabel;
    bool isAccessibilitySelected = false;

    bool operator==(const SessionTabPresentation &) const = default;

    static constexpr double dotDiameter = 6;
    static constexpr int hintedTabs = 9;

    static SessionTabPresentation make(const SessionTabInputs &inputs);
};

} // namespace corvane::ui
