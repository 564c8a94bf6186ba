#pragma once

#include <string_view>
#include <vector>

// A path's names between its slashes, read as text: no link is followed and nothing is looked up.
namespace corvane::pathpieces {

// The names in order, empty ones left out: "/a//b/" gives "a", "b".
std::vector<std::string_view> nonEmpty(std::string_view path);

// The names with "." left out and ".." taking away the name before it; a ".." with nothing
// before it is dropped: "/a/./b/../c" gives "a", "c".
std::vector<std::string_view> resolved(std::string_view path);

} // namespace corvane::pathpieces
