/*
 * Builds a display name in one pass over the plan type, with `wordStart` carrying from one
 * character to the next whether a word begins.
 */
#include "CorvaneProviders/Support/PlanName.h"

#include "model/Characters.h"
#include "model/Unicode.h"

namespace corvane::providers {

std::optional<std::string> planDisplayName(std::string_view type) {
    if (type.empty())
        return std::nullopt;
    std::string name;
    bool wordStart = true;
    for (const std::string &character : characters::split(type)) {
        if (character == "_") {
            name += ' ';
            wordStart = true;
        } else if (characters::isLetter(character)) {
            name += wordStart ? unicode::uppercased(character) : unicode::lowercased(character);
            wordStart = false;
        } else {
            // Drops what was built so far: "team_2" gives nothing, not "Team ".
            return std::nullopt;
        }
    }
    return name;
}

} // namespace corvane::providers
