#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace corvane::core::SSHConfigHosts {

// The single host aliases of the Host lines of an ssh configuration text, in first-seen order
// and without repeats; patterns and negations are left out, Include and Match are not followed.
std::vector<std::string> hosts(std::string_view configuration);

} // namespace corvane::core::SSHConfigHosts
