#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::core {

// Remote paths as the mirror stores and compares them: "/" and the components, with empty and
// "." parts dropped and ".." removing the part before it.
namespace MirrorPath {

std::vector<std::string> components(std::string_view path);
std::string canonical(std::string_view path);
// The components of the path below the root: empty for the root itself, absent when the path
// does not lie at or under it.
std::optional<std::vector<std::string>> relative(std::string_view path, std::string_view root);
// The local name of a remote file's copy: 16 hexadecimal digits naming its folder, "/", and the
// file name unchanged.
std::string copyName(std::string_view path);

} // namespace MirrorPath

} // namespace corvane::core
