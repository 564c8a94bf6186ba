#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

namespace corvane::ui {

// Puts the application into its install folder when it runs from a misplaced copy.
//
// On Linux the application's own files form one folder (the "bundle"): `libexec/corvane` of an
// install prefix, holding the program, the hook helper, "build-info.json" with the build number
// and the application's icon; `bin/corvane` links to the program and a desktop entry starts it. The
// install folder is `libexec` of the prefix "/usr/local" when it can be written, else of
// "~/.local". A new copy is staged under a hidden name beside its destination and moved into place
// only when complete; an older copy goes aside (to the trash) and comes back when the move fails.
namespace ApplicationsCopy {

struct CopyTo {
    std::filesystem::path destination;
    bool replacing;
    bool operator==(const CopyTo &) const = default;
};
struct OpenExisting {
    std::filesystem::path copy;
    bool operator==(const OpenExisting &) const = default;
};
using Plan = std::variant<CopyTo, OpenExisting>;

// The running copy has no build number that can be read.
class NotAnApp : public std::runtime_error {
public:
    NotAnApp() : std::runtime_error("This copy of Corvane isn’t a complete app.") {}
};

// The file work, apart so that a test can make one step fail.
struct FileOperations {
    std::function<bool(const std::filesystem::path &)> isWritable;
    std::function<void(const std::filesystem::path &from, const std::filesystem::path &to)> copy;
    std::function<void(const std::filesystem::path &from, const std::filesystem::path &to)> move;

    static FileOperations standard();
};

inline constexpr const char *buildInfoFile = "build-info.json";
// The application's icon: its theme name, and the picture the build puts beside the program.
inline constexpr const char *iconName = "co.quenstrom.Corvane";
inline std::string iconFile() {
    return std::string(iconName) + ".svg";
}

// The prefix the system's install folder is in.
inline constexpr const char *systemPrefix = "/usr/local";

// The install folders: the system prefix's libexec folder, then the home prefix's.
std::vector<std::filesystem::path> folders(const std::filesystem::path &systemPrefix,
                                           const std::filesystem::path &home);
// The one a copy goes to: the system prefix's when writable, else the home prefix's.
std::filesystem::path folder(const std::filesystem::path &systemPrefix,
                             const std::filesystem::path &home, const FileOperations &files);
// How the texts name the install folder.
std::string name(const std::filesystem::path &folder);
Plan plan(const std::filesystem::path &bundle, const std::filesystem::path &folder);
// The build number in the bundle's build-info.json ("build": a decimal integer text).
std::optional<std::int64_t> build(const std::filesystem::path &bundle);

// Carries out the plan and answers the copy to open. `discard` moves an item out of the way and
// answers where it went, when it knows. Throws NotAnApp, or the failure of a file step.
std::filesystem::path
perform(const Plan &plan, const std::filesystem::path &running, const FileOperations &files,
        const std::function<std::optional<std::filesystem::path>(const std::filesystem::path &)>
            &discard);

// After a copy is in place: `bin/corvane` links to its program, the desktop entry starts it, and
// the copy's icon goes where the desktop looks for the icon the entry names.
void linkLaunchers(const std::filesystem::path &bundle, const std::filesystem::path &prefix);

} // namespace ApplicationsCopy
} // namespace corvane::ui
