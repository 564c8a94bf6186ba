/*
 * Works out the words and rows for the transcript and the starting view as plain values, without
 * widgets; its largest step turns newest-first turns into oldest-first rows with dividers, spacing
 * and spoken labels.
 */
#include "CorvaneUI/Views/Workspace/SessionPreviewPresentation.h"

#include "CorvaneUI/Presentation/SessionPresentation.h"

namespace corvane::ui::SessionPreviewPresentation {

namespace {

std::string verb(bool isRestarting) {
    return isRestarting ? "Restarting" : "Resuming";
}

} // namespace

std::string startingText(bool isRestarting, ProviderID provider) {
    return verb(isRestarting) + " " + (provider == ProviderID::codex ? "Codex" : "Claude Code") +
           "…";
}

std::string startingLabel(bool isRestarting, const std::string &sessionName) {
    return verb(isRestarting) + " " + sessionName;
}

std::optional<std::string> queuedTitle(std::size_t count) {
    if (count == 0)
        return std::nullopt;
    if (count == 1)
        return "1 prompt waiting";
    return std::to_string(count) + " prompts waiting";
}

std::optional<std::string> overlayText(bool hasTurns, bool isLoading) {
    // While turns are still loading there is no notice, so an empty transcript is not announced
    // too early.
    if (!hasTurns && !isLoading)
        return "No conversation to show yet.";
    return std::nullopt;
}

std::vector<Row> rows(const std::vector<ConversationTurn> &newestFirst) {
    std::vector<Row> shown;
    shown.reserve(newestFirst.size());
    for (auto turn = newestFirst.rbegin(); turn != newestFirst.rend(); ++turn) {
        Row row;
        row.turn = *turn;
        const bool isUser = turn->role == ConversationTurn::Role::user;
        // The first row gets neither divider nor padding. A later one is compared with the row
        // above it: a user turn, an agent turn in the same segment and an agent turn in the next
        // get padding 0, 8 and 0, the last with a divider instead.
        if (!shown.empty()) {
            row.hasDivider = shown.back().turn.segment != turn->segment;
            if (!row.hasDivider)
                row.topPadding = isUser ? 20 : 8;
        }
        row.accessibilityLabel = (isUser ? "You: " : "Agent: ") + turn->text;
        shown.push_back(std::move(row));
    }
    return shown;
}

std::string dividerLabel(const std::optional<Date> &startedAt) {
    std::string label = "Continued in a new session";
    if (startedAt)
        label += " · " + SessionDate::dateAndTime(*startedAt);
    return label;
}

} // namespace corvane::ui::SessionPreviewPresentation
