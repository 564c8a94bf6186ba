#pragma once

#include "CorvaneCore/System/UniqueFd.h"

#include <filesystem>
#include <string>
#include <string_view>

namespace corvane::core {

// The staging files that our writes make beside their targets, ".corvane-save-<32 hexadecimal
// digits>.part", and the ones a write stopped part-way (a kill, a crash) left behind.
//
// A writer holds a lock (flock) on its staging file from its making until it is renamed into
// place or removed, whichever process it runs in; until the lock is taken the file's mode is 0.
// A staging file is abandoned when it is a regular file of this user's, its mode given, held by
// no writer and unchanged for a minute: a remote save from another computer writes its staging
// file here without a lock, but without a pause either, and is judged by the same minute there.
struct StagingFile {
    StagingFile() = delete;

    // ".corvane-save-", 32 lower-case hexadecimal digits from the secure random source, ".part".
    static std::string newName();
    static bool isName(std::string_view name);

    // Makes `name` in the folder open as `folder` (AT_FDCWD with a path), exclusively and never
    // through a link, and holds it: writable, mode 0600, held as long as the descriptor or one
    // duplicated from it is open. Invalid with errno set when it cannot be made.
    static UniqueFd make(int folder, const std::string &name);

    // Removes the abandoned staging files in `folder`; what it cannot look at it leaves alone.
    // Answers how many it removed.
    static int removeAbandoned(const std::filesystem::path &folder) noexcept;
};

} // namespace corvane::core
