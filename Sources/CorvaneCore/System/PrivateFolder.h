#pragma once

#include "CorvaneCore/System/UniqueFd.h"

#include <filesystem>

namespace corvane::core {

// Makes `folder` with mode 0700 when it is missing (its parent must exist) and opens it, never
// through a symbolic link. The folder must be a folder of this user and closed to everyone else:
// a folder that is not, or a link in its place, is refused rather than changed, as something
// else may already have been put into it. Throws SystemError ("mkdir", "open", or EACCES with the
// reason); the descriptor lets callers create files in the very folder that was checked.
UniqueFd makePrivateFolder(const std::filesystem::path &folder);

} // namespace corvane::core
