#pragma once

#include <filesystem>

namespace corvane::core {

// Makes the folder closed to everyone but the user (mode 0700), its missing parents with the
// usual modes; an existing folder is fine and its mode is tightened to 0700. Throws SystemError:
// ENOTDIR when the path is something other than a folder (a link to one included), or the
// failing call's error.
void makePrivateFolder(const std::filesystem::path &folder);

} // namespace corvane::core
