#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::core {

// Where a symbolic link of this computer leads, worded for the person, and the tooltip line that
// says so.
struct SymbolicLink {
    SymbolicLink() = delete;

    // None when the entry at the path (standardized, not resolved) is no symbolic link or cannot
    // be looked at. Otherwise where it leads with every link resolved: relative to the root when
    // inside it ("src/a.txt"; the root's canonical form is tried first, so a root reached
    // through a link still matches), else "~" or "~/…" under the home folder, else the absolute
    // path. The root itself is not inside the root. Reads the disk: never on the main thread,
    // where a hung mount would freeze the window.
    static std::optional<std::string> target(const std::filesystem::path &link,
                                             const std::optional<std::filesystem::path> &root,
                                             const std::filesystem::path &home);
    // The wording alone, for a path whose links were resolved where it was listed: `rootKeys`
    // are tried in order (the canonical form first), then `homeKey`; empty keys match nothing.
    static std::string worded(const std::string &resolved, const std::vector<std::string> &rootKeys,
                              const std::string &homeKey);
    // "“name” is a link to target. Edits are saved to target."
    static std::string help(std::string_view name, std::string_view target);
};

} // namespace corvane::core
