#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace corvane::core {

// The subfolders (and the names of everything else) of one folder, as folder completion reads
// them.
struct FolderEntries {
    struct Folder {
        Folder(std::string name, std::optional<std::string> target);

        std::string name;
        // Only for a link: the real path of the folder it leads to.
        std::optional<std::string> target;
        // The name folded for search.
        std::string folded;

        bool isLink() const { return target.has_value(); }
        bool operator==(const Folder &other) const {
            return name == other.name && target == other.target;
        }
    };

    FolderEntries(std::vector<Folder> folders, std::vector<std::string> others,
                  std::string realPath);

    // In listing order.
    std::vector<Folder> folders;
    // Names of files and of links that lead nowhere or to no folder.
    std::vector<std::string> others;
    // The path that was really listed, links resolved.
    std::string realPath;
    std::set<std::string> foldedOthers;

    bool operator==(const FolderEntries &other) const {
        return folders == other.folders && others == other.others && realPath == other.realPath;
    }
};

// Reads the subfolders of folders while the user types; never hangs on a slow volume.
class SubfolderReading {
public:
    virtual ~SubfolderReading() = default;

    // Absent when the folder can't be read (in time).
    virtual std::optional<FolderEntries> entries(const std::filesystem::path &folder) = 0;
    // How long one completion may go on issuing reads.
    virtual std::chrono::nanoseconds keystrokeBudget() const {
        return std::chrono::milliseconds(1500);
    }
};

} // namespace corvane::core
