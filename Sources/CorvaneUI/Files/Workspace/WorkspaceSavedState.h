#pragma once

#include "CorvaneUI/Files/Workspace/WorkspacePlacement.h"

#include "model/JsonFwd.h"
#include "model/MachineID.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace corvane::ui {

// A root folder on another computer, as the saved workspace state keeps it.
struct WorkspaceRemoteRootState {
    MachineID machine;
    // Without trailing "/".
    std::string root;
    std::optional<std::vector<std::string>> openTabs{};
    std::optional<std::vector<std::string>> previewTabs{};
    std::optional<std::vector<std::string>> expandedFolders{};
    std::optional<std::string> openFile{};

    bool operator==(const WorkspaceRemoteRootState &) const = default;
    Json toJson() const;
    // "machine" and "root" are required; a bad computer identity is corrupted data.
    static WorkspaceRemoteRootState fromJson(const Json &value);
};

// What a window's file workspace keeps across launches, under the key "files" of the window
// state. Every field is optional: an absent one was not saved and is never written as null.
// Roots on this computer are keyed by their path text. Every path is stored through
// StoredPathText, so that one that is not UTF-8 is kept too.
struct WorkspaceSavedState {
    using Texts = std::vector<std::string>;

    std::optional<bool> panelVisible;
    std::optional<double> panelWidth;
    std::optional<WorkspacePlacement> placement;
    std::optional<double> editorFraction;
    // The front file of each root's tab group.
    std::optional<std::map<std::string, std::string>> openFiles;
    std::optional<std::map<std::string, Texts>> openTabs;
    std::optional<std::map<std::string, Texts>> expandedFolders;
    std::optional<std::map<std::string, Texts>> previewTabs;
    std::optional<std::vector<WorkspaceRemoteRootState>> remoteRoots;

    bool operator==(const WorkspaceSavedState &) const = default;
    Json toJson() const;
    // Unknown keys are ignored; a known key of the wrong type, a placement other than "below"
    // or "beside", or a remote root that does not decode throws DecodingError.
    static WorkspaceSavedState fromJson(const Json &value);
};

} // namespace corvane::ui
