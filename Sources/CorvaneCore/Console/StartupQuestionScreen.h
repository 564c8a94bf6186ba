#pragma once

#include "CorvaneCore/Console/ConsoleReplies.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::core {

// A menu that Claude Code shows on its screen before a session is up: one choice to take, or
// boxes to tick and a confirming line under them.
struct StartupMenu {
    enum class Kind { singleChoice, checkboxes };

    struct Option {
        std::string label;
        // For a box: whether it is ticked; nothing for a choice and the confirming line.
        std::optional<bool> ticked;
        bool isCursor = false;
        bool operator==(const Option &) const = default;
    };

    Kind kind = Kind::singleChoice;
    std::string words;
    std::vector<Option> options;
    std::optional<Option> confirmation;

    // The first option under the cursor mark.
    std::optional<std::size_t> cursor() const;
    // The same kind, words, option labels and confirming line; cursor and ticks aside.
    bool isSameQuestion(const StartupMenu &other) const;
    // The menu as the phone is asked it, for a session starting in `folder`.
    ConsoleReplies::Question question(std::string_view folder) const;

    bool operator==(const StartupMenu &) const = default;
};

// Reads a menu off the plain text of a terminal's visible screen, by the layout Claude Code
// draws: a rule, the question's words, a blank line, the option lines with one cursor mark,
// and a fixed footer as the last line. The footer may be in either of the spellings Claude Code
// has drawn: capitalised ("Enter to confirm · Esc to cancel") or, since, in lower case
// ("enter to confirm · esc to cancel"); a single choice's footer names in one word what Escape
// does ("cancel", or "reject" where Escape turns an offer down). Pure.
namespace StartupQuestionScreen {

inline constexpr std::string_view cursorMark = "\u276F";

// A menu, or nothing when the screen shows none.
std::optional<StartupMenu> read(std::string_view screen);

} // namespace StartupQuestionScreen
} // namespace corvane::core
