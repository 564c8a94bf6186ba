#pragma once

#include "CorvaneCore/Console/ConsoleListing.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::core {

// Where the phone can list sessions or start one: a user project, or a folder here or on a
// machine (then `machine` is that machine's name as shown).
struct ConsolePlace {
    ConsoleScope scope;
    std::string name;
    std::optional<std::string> machine;

    // "api on build-box" for a folder on a machine; the name otherwise.
    std::string label() const;
    bool isProject() const { return scope.isProject(); }
    bool operator==(const ConsolePlace &) const = default;
};

// The places that typed words name.
struct ConsolePlaceMatch {
    // one: exactly one place is called that; several: more than one; near: none is, and these
    // come close; none: nothing matches.
    enum class Kind { one, several, near, none };
    Kind kind = Kind::none;
    std::vector<ConsolePlace> places;

    // Exact matches by name or label, user projects first; else the places whose label holds
    // the words. Case, diacritics, width and runs of white space do not count. The result
    // keeps the order of `places`.
    static ConsolePlaceMatch match(std::string_view words, const std::vector<ConsolePlace> &places);

    bool operator==(const ConsolePlaceMatch &) const = default;
};

} // namespace corvane::core
