#pragma once

#include "CorvaneUI/Presentation/SessionPresentation.h"
#include "CorvaneUI/Views/Common/OpenSessionMarks.h"

#include "model/ReportedActivity.h"
#include "model/SessionSummary.h"

#include <optional>
#include <string>
#include <vector>

namespace corvane::ui {

// What one row of the open sessions is given about its session; the row decides nothing itself.
struct OpenSessionRowInputs {
    OpenSessionRowInputs(SessionSummary session, int index)
        : session(std::move(session)), index(index) {}

    SessionSummary session;
    // Its place in the open list, from 0.
    int index = 0;
    bool isHovering = false;
    bool isDropTarget = false;
    bool hasRunner = false;
    bool isRunning = false;
    std::optional<ReportedActivity> activity;
    bool hasUnreadTurn = false;
    // Whether it runs cannot be told until its computer (or this one) answers.
    bool isStateUnknown = false;
    // The name on the badge of the session's computer; none for this computer.
    std::optional<std::string> machineName;
    bool isShownElsewhere = false;
    // In the window's multi-selection of tabs.
    bool isSelected = false;
    // The session this window shows.
    bool isInFront = false;
    bool differentiateWithoutColor = false;
};

// The mark of a session that calls for the person.
struct AttentionMark {
    std::string symbol;
    IndicatorColor color = IndicatorColor::orange;
    std::string help;
    bool operator==(const AttentionMark &) const = default;
};

struct OpenSessionRowPresentation {
    enum class Trailing { nothing, shortcutHint, closeOrStop };
    enum class Background { none, selection, inFront };

    LiveDot dot;
    ProviderID provider = ProviderID::claudeCode;
    std::string folder;
    std::string title;
    std::optional<AttentionMark> attention;
    bool showsMachine = false;
    bool showsElsewhere = false;
    bool showsPin = false;
    Trailing trailing = Trailing::nothing;
    std::string shortcutHint;
    Background background = Background::none;
    double outlineWidth = 0;
    std::string accessibilityLabel;
    bool isAccessibilitySelected = false;

    bool operator==(const OpenSessionRowPresentation &) const = default;

    static constexpr int hintedRows = 9;
    static constexpr const char *pinHelp = "Pinned. It stays listed until it is unpinned.";

    static OpenSessionRowPresentation make(const OpenSessionRowInputs &inputs);
};

// The section of open sessions at the top of the sidebar: its header and the order of its rows.
namespace OpenSessionsPresentation {

inline constexpr const char *header = "Open Sessions";
// "Open sessions, 3".
std::string headerLabel(int count);

// One line of the section: a session's row (by its place in the open list), or the divider
// between the pinned sessions and the others.
struct Line {
    enum class Kind { row, pinnedDivider };
    Kind kind = Kind::row;
    int index = 0;
    bool operator==(const Line &) const = default;
};
std::vector<Line> lines(int count, int pinnedCount);

} // namespace OpenSessionsPresentation

} // namespace corvane::ui
