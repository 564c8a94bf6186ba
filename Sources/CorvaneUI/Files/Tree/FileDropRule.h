#pragma once

#include "CorvaneUI/Files/Tree/FileTreeModel.h"

#include "model/FileLocation.h"
#include "model/MachineID.h"

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace corvane::ui {

// What a drop onto the file tree does, decided without a display: which folder takes it, and
// whether files from elsewhere are copied or moved. The file work itself is the workspace's.
struct FileDropRule {
    // What a drop from outside the tree does.
    struct OutsideDrop {
        // Files of this computer, copied or moved into the folder.
        std::vector<std::filesystem::path> files;
        bool copying = false;
        // Files of the folder's own computer from another window's tree, moved there.
        std::vector<FileLocation> machineFiles;
        bool operator==(const OutsideDrop &) const = default;
    };

    // The operations a drag allows, after the keys held: Ctrl leaves only copy, Shift only
    // move.
    struct Allowed {
        bool copy = false;
        bool move = false;
    };

    // The folder a drop onto a row lands in: a folder itself, a file's folder, the root for
    // empty space (none). None without a tree.
    static FileNode *folder(FileNode *proposed, const FileTreeModel::Node &root);
    // The folder rows of this tree may move into; none where nothing would move (every row is
    // in it already) or a folder would go into itself or one of its own subfolders.
    static FileNode *dropFolder(FileNode *proposed, const FileTreeModel::Node &root,
                                const std::vector<FileNode *> &dragged);
    // A drop from elsewhere: files of this computer, or (machine, path) rows of another
    // window's tree. None when it is refused.
    static std::optional<OutsideDrop>
    outsideDrop(const std::vector<std::filesystem::path> &files,
                const std::vector<std::pair<MachineID, std::string>> &machineRows, Allowed allowed,
                const FileLocation &target, bool fromAnotherVolume);
};

} // namespace corvane::ui
