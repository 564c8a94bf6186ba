#pragma once

#include "CorvaneCore/System/UniqueFd.h"

#include <filesystem>
#include <optional>
#include <system_error>

struct stat;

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

// Makes `folder` and every missing parent with mode 0700, whatever the umask; folders that exist
// keep their modes. Throws SystemError ("mkdir", "chmod"; ENOTDIR when a file stands in the way).
void makePrivateFolders(const std::filesystem::path &folder);
// The same, with the failure's error number in `error` instead of thrown.
void makePrivateFolders(const std::filesystem::path &folder, std::error_code &error) noexcept;

// How another account could have put a file or folder in place or changed it.
enum class OthersReach {
    ownedByAnother,   // it belongs to another account
    writableByOthers, // accounts other than its owner may write to it
};

// Whether another account reaches what `status` describes. A link's own mode means nothing, so
// only its owner counts; a folder with the sticky bit still lets others put files in it.
std::optional<OthersReach> othersReach(const struct stat &status);
// The same for what stands at `path`, a link itself and not what it points to; nothing when
// nothing is there or it cannot be read.
std::optional<OthersReach> othersReachOf(const std::filesystem::path &path);

// Makes the application's support folder, with missing parents, all 0700; it holds every prompt
// the user typed, so it is the user's alone, and an existing one others may read is tightened to
// that at every start. One of another user, or one others may write to, is refused (EACCES).
// Throws SystemError; a support path taken by a plain file fails with ENOTDIR.
void makeSupportFolder(const std::filesystem::path &supportDirectory);

} // namespace corvane::core
