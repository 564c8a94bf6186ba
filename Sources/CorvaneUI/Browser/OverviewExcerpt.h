#pragma once

#include "model/ConversationTurn.h"
#include "model/Date.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace corvane::ui {

// What a card of the overview grid shows of its conversation: the last prompt on one line and
// the end of the agent's last reply, each with its time. Lengths count characters as the user
// sees them (grapheme clusters).
struct OverviewExcerpt {
    static constexpr std::size_t promptLimit = 500;
    static constexpr std::size_t replyLimit = 5000;

    std::optional<std::string> prompt;
    std::optional<Date> promptAt;
    std::optional<std::string> reply;
    std::optional<Date> replyAt;

    OverviewExcerpt() = default;
    OverviewExcerpt(std::optional<std::string> prompt, std::optional<Date> promptAt,
                    std::optional<std::string> reply, std::optional<Date> replyAt);
    // From turns newest first, as the transcript reader gives them. Only the newest turn can be
    // the reply: when it is the user's, the agent has not answered yet.
    explicit OverviewExcerpt(const ConversationTurns &turns);

    bool isEmpty() const { return !prompt && !reply; }
    std::optional<Date> saidAt() const { return replyAt ? replyAt : promptAt; }

    // The text's words joined by single spaces, cut to 500 characters with "…".
    static std::string oneLine(std::string_view text);
    // The end of the text that fits the limit: whole last lines, and before them "…" and the
    // words at the end of the line that did not fit, when enough room is left for them.
    static std::string tail(std::string_view text, std::size_t limit);

    bool operator==(const OverviewExcerpt &) const = default;
};

} // namespace corvane::ui
