#pragma once

#include <optional>
#include <string>

namespace corvane::core {

// The text of the symbolic link `name` (relative to the folder `folder`, or to the working
// folder for AT_FDCWD), whole however long it is, up to 64 KiB. Absent, with errno set, where it
// is not a link or cannot be read; ENAMETOOLONG for a longer text, which is never cut short.
std::optional<std::string> readLink(int folder, const char *name);
std::optional<std::string> readLink(const std::string &path);

} // namespace corvane::core
