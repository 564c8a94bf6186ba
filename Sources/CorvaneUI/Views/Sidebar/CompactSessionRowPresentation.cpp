/*
 * Turns a session's state into the values its row shows, with no widgets involved. make first
 * drops activity and unread turns that don't belong to a running session, then derives the dot,
 * the attention mark and the accessibility label from the same filtered values, so that they
 * agree. attentionMark picks the symbol, colour and help text.
 */
#include "CorvaneUI/Views/Sidebar/CompactSessionRowPresentation.h"

namespace corvane::ui {

std::optional<AttentionMark> attentionMark(const std::optional<ReportedActivity> &activity) {
    if (!activity || !activity->attention)
        return std::nullopt;
    switch (activity->attention->kind()) {
    case AttentionReason::Kind::permissionRequested:
        return AttentionMark{"exclamationmark.circle.fill", IndicatorColor::orange,
                             "Needs permission"};
    case AttentionReason::Kind::waitingForInput:
        return AttentionMark{"questionmark.circle.fill", IndicatorColor::orange, "Needs an answer"};
    case AttentionReason::Kind::exitedUnexpectedly:
        return AttentionMark{"xmark.circle.fill", IndicatorColor::red, "Exited unexpectedly"};
    }
    // Covers a kind outside the three above, which gets no mark.
    return std::nullopt;
}

CompactSessionRowPresentation
CompactSessionRowPresentation::make(const CompactSessionRowInputs &in) {
    const SessionSummary &session = in.session;
    // What the runner says counts only for a session that runs here.
    const std::optional<ReportedActivity> activity =
        in.isRunning ? in.activity : std::optional<ReportedActivity>();
    const bool unread = in.isRunning && in.hasUnreadTurn;
    const bool folderMissing = session.availability() == SessionAvailability::folderMissing;

    CompactSessionRowPresentation row;
    row.dot = LiveDot::make({in.isRunning, activity, unread, false, in.differentiateWithoutColor});
    row.provider = session.provider();
    row.title = session.displayName();
    row.isTitleDimmed = folderMissing;
    row.folder = in.folder;
    row.attention = attentionMark(activity);
    row.showsMachine = in.machineName.has_value();
    row.showsElsewhere = in.isShownElsewhere;
    row.hasInFrontHighlight = in.isInFront;

    // A pinned Codex session "Fix login" in folder "api", running with no reported activity, reads
    // "Fix login, Codex, in api, Pinned, Running".
    std::vector<std::string> parts{
        session.displayName(), session.provider() == ProviderID::codex ? "Codex" : "Claude Code"};
    if (in.folder)
        parts.push_back("in " + *in.folder);
    if (folderMissing)
        parts.push_back("Folder missing");
    if (in.machineName)
        parts.push_back("on " + *in.machineName);
    if (session.isPinned())
        parts.push_back("Pinned");
    if (in.isRunning) {
        std::string words = activity ? presentation::label(*activity) : "Running";
        // The label mentions an unread turn only once the turn is finished; the dot is given the
        // flag regardless.
        if (activity && activity->isFinishedTurn() && unread)
            words += ", unread";
        parts.push_back(std::move(words));
    }
    if (in.isShownElsewhere)
        parts.push_back("In another window");
    // The comma depends on the label already holding text, so an empty display name leaves no
    // leading comma.
    for (const std::string &part : parts)
        row.accessibilityLabel += (row.accessibilityLabel.empty() ? "" : ", ") + part;
    return row;
}

} // namespace corvane::ui
