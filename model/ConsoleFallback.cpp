/*
 * Builds fallback sentences by copying the given views into new strings, so a result does not
 * depend on its arguments staying alive.
 */
#include "model/ConsoleFallback.h"

namespace corvane::ConsoleFallback {

std::string starting(std::string_view computerName) {
    return "Corvane is starting on " + std::string(computerName) + ". Try again in a moment.";
}

std::string couldNotOpen(std::string_view computerName) {
    return "Corvane isn't running on " + std::string(computerName) + ", and couldn't be opened.";
}

// The reason "it did not accept this console" gives "Corvane couldn't answer: it did not accept
// this console."
std::string couldNotAnswer(std::string_view reason) {
    return "Corvane couldn't answer: " + std::string(reason) + ".";
}

std::string Reason::unreadableAnswer(const std::exception &error) {
    return "its answer could not be read (" + std::string(error.what()) + ")";
}

} // namespace corvane::ConsoleFallback
