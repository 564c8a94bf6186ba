#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace corvane::providers {

// The display name of an agent's plan type: each "_" becomes one space (spaces neither trimmed
// nor merged) and each word is capitalised, its first letter upper case and the others lower
// case ("team_plan" gives "Team Plan", "PRO" gives "Pro"). None for an empty type or one holding
// anything but letters (in the Unicode sense) and "_".
std::optional<std::string> planDisplayName(std::string_view type);

} // namespace corvane::providers
