#pragma once

#include "CorvaneUI/Machines/MachineBadge.h"
#include "CorvaneUI/Presentation/SessionPresentation.h"

#include "model/Date.h"
#include "model/ReportedActivity.h"
#include "model/SessionStatus.h"
#include "model/SessionSummary.h"

#include <optional>
#include <string>
#include <vector>

namespace corvane::ui {

// Everything one session row shows, given by the list that holds it; the row decides nothing.
struct SessionRowInputs {
    explicit SessionRowInputs(SessionSummary session) : session(std::move(session)) {}

    SessionSummary session;
    std::optional<SessionStatus> status;
    bool isRunning = false;
    std::optional<ReportedActivity> activity;
    bool hasUnreadTurn = false;
    // Live outside this application (another process or another computer).
    bool isRunningElsewhere = false;
    // Whether it runs cannot be known until its computer answers.
    bool isRunningStateUnknown = false;
    // In a list that draws selection and hit areas itself.
    bool isListRow = false;
    bool isSelected = false;
    bool showsProject = false;
    bool showsDate = false;
    bool showsStateCaption = false;
    std::optional<std::string> snippet;
    // None for this computer.
    std::optional<MachineBadge> machine;
    std::optional<std::string> help;
    std::vector<std::string> projectNames;
    // The accessibility setting asking for differences shown by more than colour.
    bool differentiateWithoutColor = false;

    bool operator==(const SessionRowInputs &) const = default;
};

// The state mark at the row's left: a dot (or ring), or a symbol when colour alone must not
// carry the difference.
struct RowStateMark {
    IndicatorColor color = IndicatorColor::secondary;
    std::string symbol;
    bool isRing = false;
    bool drawsSymbol = false;
    double opacity = 1;
    bool operator==(const RowStateMark &) const = default;
};

struct RowAttention {
    std::string symbol;
    IndicatorColor color = IndicatorColor::orange;
    std::string text;
    bool operator==(const RowAttention &) const = default;
};

struct RowCaption {
    std::string text;
    std::optional<std::string> symbol;
    IndicatorColor color = IndicatorColor::secondary;
    bool operator==(const RowCaption &) const = default;
};

// One row as drawn: the title line, the detail line, the optional state caption, its help and
// what assistive technology reads.
struct SessionRowPresentation {
    RowStateMark mark;
    std::string title;
    bool titleIsBold = false;
    std::vector<std::string> badges;
    // The user projects the session belongs to, joined with ", "; empty for none.
    std::string projectNames;
    // Shown in the title line when there is no caption to say it.
    std::optional<RowAttention> titleAttention;
    // The badge of the computer the session lives on, drawn as its icon; none for this computer.
    std::optional<MachineBadge> machine;
    std::optional<std::string> machineHelp;
    // When the session was last active; its help names that fact ("Last active 12 min. ago").
    std::string timeText;
    std::string timeHelp;

    ProviderID provider = ProviderID::claudeCode;
    std::optional<std::string> projectName;
    std::optional<std::string> segments;
    std::optional<std::string> preview;

    std::optional<RowCaption> caption;

    std::string help;
    std::string accessibilityLabel;
    std::string accessibilityValue;
    bool isButton = true;
    // In a list that draws the selection (the sidebar's); else the row draws its own, behind the
    // whole row and with its words' colours unchanged (the switcher's).
    bool isListRow = false;
    int horizontalPadding = 8;
    bool fillsSelection = false;

    bool operator==(const SessionRowPresentation &) const = default;

    static SessionRowPresentation make(const SessionRowInputs &inputs, Date now);
};

} // namespace corvane::ui
