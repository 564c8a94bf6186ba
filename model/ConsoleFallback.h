#pragma once

#include <exception>
#include <string>
#include <string_view>

namespace corvane {

// The answers a phone-console prompt gets when the application cannot give its own. Each is a
// plain concatenation: the given text goes in unchanged, whatever its own punctuation.
namespace ConsoleFallback {

// "list" is in backquotes because the phone shows the answer as Markdown: a code span.
inline constexpr std::string_view tooSlow =
    "Corvane took too long to answer. Try `list` to see where things are.";

std::string starting(std::string_view computerName);
std::string couldNotOpen(std::string_view computerName);
// Always ends in a full stop, even after a reason that ends in a parenthesis.
std::string couldNotAnswer(std::string_view reason);

// Reasons for couldNotAnswer: lower-case clauses without a final full stop.
namespace Reason {

inline constexpr std::string_view notAccepted = "it did not accept this console";
inline constexpr std::string_view notCorvanes =
    "this session was not started by Corvane as its console";
inline constexpr std::string_view unreadablePrompt = "Claude Code's message could not be read";
// Fixed wording; not computed from the limit.
inline constexpr std::string_view tooLong = "the message is longer than 16 KB";

// Uses the error's text form (what()).
std::string unreadableAnswer(const std::exception &error);

} // namespace Reason
} // namespace ConsoleFallback
} // namespace corvane
