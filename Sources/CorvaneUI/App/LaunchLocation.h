#pragma once

#include <filesystem>
#include <string_view>
#include <vector>

namespace corvane::ui {

// Where a copy of the application runs from. On Linux a copy is misplaced when it runs from a
// folder the user cannot keep it in: a temporary folder (the "temporary copy") or a read-only
// mount (the "disk it can't write to"). A copy in one of the install folders is where it belongs,
// wherever that folder lies (a home under /tmp included), and a copy inside a build folder is a
// developer's: both always count as settled.
enum class LaunchLocation { settled, translocated, readOnlyVolume };

namespace launchLocation {

struct Facts {
    bool isInBuildFolder = false;
    bool isInTemporaryFolder = false;
    bool isOnReadOnlyVolume = false;
    bool isInInstallFolder = false;
};

LaunchLocation of(const Facts &facts);
// Looks at the folder itself: whether it lies directly in one of `installFolders`, its mount's
// read-only flag (an unreadable flag counts as writable), the temporary folders, and a
// CMakeCache.txt in it or a folder above. Paths are compared after resolving links.
LaunchLocation of(const std::filesystem::path &applicationFolder,
                  const std::vector<std::filesystem::path> &installFolders);
Facts factsOf(const std::filesystem::path &applicationFolder,
              const std::vector<std::filesystem::path> &installFolders);
// Where a copy of the program runs from, against the install folders a copy installs itself
// into for this home (ApplicationsCopy::folders).
LaunchLocation ofCopy(const std::filesystem::path &applicationFolder,
                      const std::filesystem::path &home);

// How the guard's and the updater's texts name the place.
std::string_view place(LaunchLocation location);
std::string_view caseName(LaunchLocation location);

} // namespace launchLocation
} // namespace corvane::ui
