#pragma once

#include <filesystem>
#include <string_view>

namespace corvane::ui {

// Where a copy of the application runs from. On Linux a copy is misplaced when it runs from a
// folder the user cannot keep it in: a temporary folder (the "temporary copy") or a read-only
// mount (the "disk it can't write to"). A copy inside a build folder is a developer's and always
// counts as settled.
enum class LaunchLocation { settled, translocated, readOnlyVolume };

namespace launchLocation {

struct Facts {
    bool isInBuildFolder = false;
    bool isInTemporaryFolder = false;
    bool isOnReadOnlyVolume = false;
};

LaunchLocation of(const Facts &facts);
// Looks at the folder itself: its mount's read-only flag (an unreadable flag counts as
// writable), the temporary folders, and a CMakeCache.txt in it or a folder above.
LaunchLocation of(const std::filesystem::path &applicationFolder);
Facts factsOf(const std::filesystem::path &applicationFolder);

// How the guard's and the updater's texts name the place.
std::string_view place(LaunchLocation location);
std::string_view caseName(LaunchLocation location);

} // namespace launchLocation
} // namespace corvane::ui
