/*
 * Condenses a conversation into the two texts of a card: the latest prompt, flattened to one line
 * and cut at its end, and the newest reply, cut at its beginning. The constructor from turns picks
 * the turns and hands their text to oneLine() and tail(); a text that comes out empty is stored as
 * no text. Nothing is kept between calls.
 */
#include "CorvaneUI/Browser/OverviewExcerpt.h"

#include "model/Characters.h"
#include "model/Unicode.h"

#include <algorithm>
#include <vector>

namespace corvane::ui {

namespace {

std::optional<std::string> nonEmpty(std::string text) {
    if (text.empty())
        return std::nullopt;
    return text;
}

std::string joined(const std::vector<std::string> &characters, std::size_t from, std::size_t to) {
    std::string text;
    for (std::size_t i = from; i < to; ++i)
        text += characters[i];
    return text;
}

bool isBlank(std::string_view line) {
    const auto characters = characters::split(line);
    return std::all_of(characters.begin(), characters.end(),
                       [](const std::string &c) { return characters::isWhitespace(c); });
}

} // namespace

OverviewExcerpt::OverviewExcerpt(std::optional<std::string> prompt, std::optional<Date> promptAt,
                                 std::optional<std::string> reply, std::optional<Date> replyAt)
    : prompt(std::move(prompt)), promptAt(promptAt), reply(std::move(reply)), replyAt(replyAt) {}

OverviewExcerpt::OverviewExcerpt(const ConversationTurns &turns) {
    const auto &list = turns.turns;
    const auto promptTurn = std::find_if(list.begin(), list.end(), [](const ConversationTurn &t) {
        return t.role == ConversationTurn::Role::user;
    });
    if (promptTurn != list.end()) {
        prompt = nonEmpty(oneLine(promptTurn->text));
        promptAt = promptTurn->timestamp;
    }
    if (!list.empty() && list.front().role == ConversationTurn::Role::assistant) {
        reply = nonEmpty(tail(list.front().text, replyLimit));
        replyAt = list.front().timestamp;
    }
}

std::string OverviewExcerpt::oneLine(std::string_view text) {
    std::vector<std::string> kept;
    bool pendingSpace = false;
    for (std::string &character : characters::split(text)) {
        if (characters::isWhitespace(character)) {
            // Whitespace is only noted here and written before the next visible character, so a
            // run gives one space and the ends give none: "  a \n b " becomes "a b".
            pendingSpace = !kept.empty();
            continue;
        }
        if (pendingSpace)
            kept.emplace_back(" ");
        pendingSpace = false;
        kept.push_back(std::move(character));
    }
    if (kept.size() <= promptLimit)
        return joined(kept, 0, kept.size());
    // The ellipsis takes the last place: 501 characters become the first 499 and "…", 500 in all.
    return joined(kept, 0, promptLimit - 1) + "\u2026";
}

std::string OverviewExcerpt::tail(std::string_view text, std::size_t limit) {
    const std::string trimmed = unicode::trimmingWhitespace(text);
    if (unicode::graphemeCount(trimmed) <= limit)
        return trimmed;

    std::vector<std::string> lines;
    for (std::size_t start = 0;;) {
        const std::size_t end = trimmed.find('\n', start);
        lines.push_back(trimmed.substr(start, end == std::string::npos ? end : end - start));
        if (end == std::string::npos)
            break;
        start = end + 1;
    }

    std::vector<std::string> kept; // from the last line backwards
    std::size_t used = 0;
    for (auto line = lines.rbegin(); line != lines.rend(); ++line) {
        const std::size_t length = unicode::graphemeCount(*line);
        // A kept line is charged one more than its length, for the line break.
        if (used + length + 1 <= limit) {
            kept.push_back(*line);
            used += length + 1;
            continue;
        }
        // A cut shorter than this would say too little to be worth showing.
        constexpr std::size_t shortestCut = 41;
        // One place is kept for the ellipsis. With limit 5000 and 4900 used, room is 99; with 4970
        // used it is 29, too short for a cut, and the result starts at the next whole line. The
        // test keeps the unsigned subtraction from wrapping when used equals limit.
        const std::size_t room = limit >= used + 1 ? limit - used - 1 : 0;
        if (room >= shortestCut) {
            const auto characters = characters::split(*line);
            // The line did not fit, so it is longer than room and the start index cannot wrap.
            std::string cut = joined(characters, characters.size() - room, characters.size());
            // The cut may start inside a word, so everything through its first space goes; a cut
            // without a space stays as it is.
            if (const auto space = cut.find(' '); space != std::string::npos)
                cut.erase(0, space + 1);
            kept.push_back("\u2026" + cut);
        }
        break;
    }
    std::reverse(kept.begin(), kept.end());
    // Leaving out the line above can put blank lines at the head of the result; they are skipped.
    const auto firstShown = std::find_if_not(kept.begin(), kept.end(), isBlank);
    std::string result;
    for (auto line = firstShown; line != kept.end(); ++line) {
        if (line != firstShown)
            result += '\n';
        result += *line;
    }
    return result;
}

} // namespace corvane::ui
