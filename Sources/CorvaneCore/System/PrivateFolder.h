#pragma once

#include "CorvaneCore/System/UniqueFd.h"

#include <filesystem>

namespace corvane::core {

// What to do with an existing folder that other users can open.
enum class WhenOpenToOthers {
    refuse,  // something else may already have been put into it (launch folders, tokens)
    tighten, // a folder of ours from an older release, whose contents are ours (the support folder)
};

// Makes `folder` with mode 0700 when it is missing (its parent must exist) and opens it, never
// through a symbolic link. The folder must be a folder of this user; one open to others is
// refused or tightened as asked, and a link in its place is refused. Throws SystemError ("mkdir",
// "open", or EACCES with the reason; ENOTDIR when something other than a folder is in its place);
// the descriptor lets callers create files in the very folder that was checked.
UniqueFd makePrivateFolder(const std::filesystem::path &folder,
                           WhenOpenToOthers whenOpen = WhenOpenToOthers::refuse);

} // namespace corvane::core
