/*
 * Decides drops from tree nodes and path texts alone, without reading the disk. Drags within the
 * tree go through dropFolder, which finds its target with folder; drags from elsewhere go through
 * outsideDrop. A null pointer or an empty optional refuses the drop.
 */
#include "CorvaneUI/Files/Tree/FileDropRule.h"

#include "CorvaneCore/Files/FilePathText.h"

#include <algorithm>

namespace corvane::ui {

using core::FilePathText;

FileNode *FileDropRule::folder(FileNode *proposed, const FileTreeModel::Node &root) {
    if (!root)
        return nullptr;
    if (!proposed)
        return root.get();
    if (proposed->isDirectory())
        return proposed;
    const auto parent = proposed->parent.lock();
    return parent ? parent.get() : root.get();
}

FileNode *FileDropRule::dropFolder(FileNode *proposed, const FileTreeModel::Node &root,
                                   const std::vector<FileNode *> &dragged) {
    if (!root || dragged.empty())
        return nullptr;
    FileNode *target = folder(proposed, root);
    // A dragged node without a living parent counts as lying in the root, the same fallback folder
    // uses. One row from another folder is enough to let a mixed drag go on.
    const bool allThere = std::all_of(dragged.begin(), dragged.end(), [&](FileNode *node) {
        const auto parent = node->parent.lock();
        return (parent ? parent.get() : root.get()) == target;
    });
    if (allThere)
        return nullptr;
    // The target itself and every folder above it: none of them may be dragged.
    for (FileNode *step = target; step; step = step->parent.lock().get())
        if (std::find(dragged.begin(), dragged.end(), step) != dragged.end())
            return nullptr;
    return target;
}

std::optional<FileDropRule::OutsideDrop>
FileDropRule::outsideDrop(const std::vector<std::filesystem::path> &files,
                          const std::vector<std::pair<MachineID, std::string>> &machineRows,
                          Allowed allowed, const FileLocation &target, bool fromAnotherVolume) {
    const std::string folder = FilePathText::trimmed(target.path);
    // Rows of another window's tree win over files. They can only be moved, and one row of another
    // machine refuses the whole drop.
    if (!machineRows.empty()) {
        if (!target.machine || !allowed.move)
            return std::nullopt;
        std::vector<FileLocation> locations;
        bool anyElsewhere = false;
        for (const auto &[machine, path] : machineRows) {
            if (machine != *target.machine)
                return std::nullopt;
            const std::string trimmed = FilePathText::trimmed(path);
            // Rows already in the folder still go into the result as long as at least one comes
            // from elsewhere.
            anyElsewhere = anyElsewhere || FilePathText::parent(trimmed) != folder;
            locations.push_back(FileLocation{machine, trimmed});
        }
        if (!anyElsewhere)
            return std::nullopt;
        return OutsideDrop{{}, false, std::move(locations)};
    }
    if (files.empty())
        return std::nullopt;
    // Files of this computer are never moved to another one.
    if (target.machine)
        return allowed.copy || allowed.move ? std::optional(OutsideDrop{files, true, {}})
                                            : std::nullopt;
    // Across volumes a copy is preferred even when a move is allowed; a drag that allows only a
    // move goes on to the move below.
    if (fromAnotherVolume && allowed.copy)
        return OutsideDrop{files, true, {}};
    if (!allowed.move)
        return allowed.copy ? std::optional(OutsideDrop{files, true, {}}) : std::nullopt;
    // Only a move is refused for files already in the folder, so a copy into their own folder is
    // accepted.
    const bool anyElsewhere = std::any_of(files.begin(), files.end(), [&](const auto &file) {
        return FilePathText::parent(FilePathText::trimmed(file.string())) != folder;
    });
    if (!anyElsewhere)
        return std::nullopt;
    return OutsideDrop{files, false, {}};
}

} // namespace corvane::ui
