#pragma once

#include "CorvaneUI/Views/Sidebar/OpenSessionsPresentation.h"

#include "model/ReportedActivity.h"
#include "model/SessionSummary.h"

#include <optional>
#include <string>

namespace corvane::ui {

// What the one-line row of a session inside a project's block is given.
struct CompactSessionRowInputs {
    explicit CompactSessionRowInputs(SessionSummary session) : session(std::move(session)) {}

    SessionSummary session;
    // The folder's name, when the block spans several folders.
    std::optional<std::string> folder;
    bool isRunning = false;
    std::optional<ReportedActivity> activity;
    bool hasUnreadTurn = false;
    // The name on the badge of the session's computer; none for this computer.
    std::optional<std::string> machineName;
    bool isShownElsewhere = false;
    bool isInFront = false;
    bool differentiateWithoutColor = false;
};

struct CompactSessionRowPresentation {
    LiveDot dot;
    ProviderID provider = ProviderID::claudeCode;
    std::string title;
    // The title drawn in the secondary style: its folder is missing.
    bool isTitleDimmed = false;
    std::optional<std::string> folder;
    std::optional<AttentionMark> attention;
    bool showsMachine = false;
    bool showsElsewhere = false;
    bool hasInFrontHighlight = false;
    std::string accessibilityLabel;

    bool operator==(const CompactSessionRowPresentation &) const = default;

    static CompactSessionRowPresentation make(const CompactSessionRowInputs &inputs);
};

// The attention mark of a running session's activity; none without an attention reason.
std::optional<AttentionMark> attentionMark(const std::optional<ReportedActivity> &activity);

} // namespace corvane::ui
