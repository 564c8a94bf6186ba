#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::core {

// One entry of a folder on this computer.
struct FileEntry {
    // As the folder read gave it; a link is not resolved.
    std::filesystem::path url;
    std::string name;
    // A folder, or a link whose target is a folder.
    bool isDirectory = false;
    bool isSymbolicLink = false;
    // A dot-name: this computer has no other hidden mark.
    bool isHidden = false;

    // Its identity: where it is.
    const std::filesystem::path &id() const { return url; }
    bool operator==(const FileEntry &) const = default;
};

// The rules by which folders of this computer are listed: what is never shown, what is hidden,
// which names are other programs' and our own transient temporaries, and the display order.
struct ProjectDirectory {
    ProjectDirectory() = delete;

    // Folders first, then names as file browsers order them (letter case ignored, digit runs
    // by value). Throws SystemError when the folder itself can't be read.
    static std::vector<FileEntry> entries(const std::filesystem::path &folder, bool showingHidden);
    // ".git" and ".DS_Store".
    static bool isAlwaysHidden(std::string_view name);
    // Our own staging files and the temporaries of other tools' atomic writes.
    static bool isTransient(std::string_view name);
    // The order folder listings show names in; negative, zero or positive.
    static int compareNames(std::string_view a, std::string_view b);
};

} // namespace corvane::core
