#pragma once

#include <array>
#include <string_view>

namespace corvane {

// Which user-side texts in an agent's files are not prompts the person typed: interruption
// markers, blocks the agent wraps into the user's turn, empty texts and bare slash commands.
// Every reader of prompts asks the same rule, so that they agree on what counts.
struct PromptRules {
    PromptRules() = delete;

    // Matched as a beginning; the marker goes on with a reason and a closing bracket.
    static constexpr std::string_view interruptionPrefix = "[Request interrupted by user";

    // Matched as beginnings, exactly; the last two take attributes, so they stop before ">".
    static constexpr std::array<std::string_view, 9> wrapperTags{
        "<task-notification>",    "<command-name>",         "<command-message>",
        "<local-command-stdout>", "<local-command-caveat>", "<bash-input>",
        "<bash-stdout>",          "<agent-message",         "<system-reminder",
    };

    // True when the text, trimmed of white space and line breaks, is not a prompt.
    static bool isExcluded(std::string_view text);

    // True for "/" and one word of letters, numbers, "_", "-" and ":" starting with a letter,
    // with nothing else; the text is taken as it stands, untrimmed.
    static bool isBareSlashCommand(std::string_view text);
};

} // namespace corvane
