#pragma once

#include "model/MachineID.h"
#include "model/ProjectKey.h"
#include "model/ProjectRef.h"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <unordered_set>
#include <vector>

namespace corvane::ui {

// Where a new session is to start: a computer (none: this computer) and a folder (none: the
// sheet leaves the folder empty).
struct NewSessionPlace {
    std::optional<MachineID> machine;
    std::optional<std::filesystem::path> directory;

    bool operator==(const NewSessionPlace &) const = default;
};

// The folder lists the New Session sheet offers on one computer.
struct NewSessionProjectLists {
    // The computer's most recent project folders, newest first, at most 8.
    std::vector<ProjectRef> recents;
    // Folders there that the index marks as missing; always empty for this computer.
    std::unordered_set<ProjectKey> missing;

    bool operator==(const NewSessionProjectLists &) const = default;
};

} // namespace corvane::ui
