#pragma once

#include "model/ConversationTurn.h"
#include "model/Date.h"
#include "model/ProviderID.h"

#include <optional>
#include <string>
#include <vector>

namespace corvane::ui::SessionPreviewPresentation {

// "Resuming Claude Code…", "Restarting Codex…" and the like, while a session starts.
std::string startingText(bool isRestarting, ProviderID provider);
// The starting view's spoken label: the verb and the session's name.
std::string startingLabel(bool isRestarting, const std::string &sessionName);

// "1 prompt waiting", "3 prompts waiting"; none for no prompt.
std::optional<std::string> queuedTitle(std::size_t count);

// What lies over the transcript: the notice when there is nothing to show.
std::optional<std::string> overlayText(bool hasTurns, bool isLoading);

// One transcript row: where a new segment begins, and the padding above it.
struct Row {
    ConversationTurn turn;
    bool hasDivider = false;
    int topPadding = 0;
    std::string accessibilityLabel;
    bool operator==(const Row &) const = default;
};
// The turns oldest first, as the preview holds them newest first.
std::vector<Row> rows(const std::vector<ConversationTurn> &newestFirst);
// The divider between segments, with the day and time the later one started in the user's
// locale.
std::string dividerLabel(const std::optional<Date> &startedAt);

} // namespace corvane::ui::SessionPreviewPresentation
