#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

namespace corvane::providers::QueryRules {

// The prompt with each of the agent's paste markers ("[Pasted text #2 +40 lines]") replaced by
// the pasted text of that number. A marker whose paste is not given, or whose number does not
// fit an integer, stays as it is; without pastes the text comes back unchanged.
std::string expandingPastes(std::string_view text,
                            const std::map<std::int64_t, std::string> &pastes);

} // namespace corvane::providers::QueryRules
