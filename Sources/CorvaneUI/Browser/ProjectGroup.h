#pragma once

#include "model/ProjectKey.h"
#include "model/ProjectRef.h"
#include "model/SessionSummary.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::ui {

// One project folder of the session list with the sessions listed under it. A linked worktree
// stands right under its main folder's group when that folder is listed too; sessions without
// a project share one group, "No folder", after every other top-level group.
struct ProjectGroup {
    ProjectKey id;
    // As the first of the group's sessions names it; none for the no-project group.
    std::optional<ProjectRef> project;
    // In the order of the list that was grouped; never empty in a result of group().
    std::vector<SessionSummary> sessions;
    // For a worktree shown under its main folder: the main folder's group.
    std::optional<ProjectKey> worktreeOf;

    ProjectGroup(ProjectKey id, std::optional<ProjectRef> project,
                 std::vector<SessionSummary> sessions, std::optional<ProjectKey> worktreeOf);

    std::string displayName() const;
    bool isLinkedWorktree() const { return worktreeOf.has_value(); }

    // "corvane:no-project": it cannot be a folder's key, which begins with "/" or a computer.
    static const ProjectKey &noProjectID();

    // The list's groups in display order: newest creation first, then by name as a file
    // browser orders names, each main folder followed by its worktrees.
    static std::vector<ProjectGroup> group(const std::vector<SessionSummary> &sessions);

    // A group identity as a saved window state keeps it: the no-project text, a file URL, or a
    // key text. None for a text that is none of these.
    static std::optional<ProjectKey> savedID(std::string_view text);

    bool operator==(const ProjectGroup &) const = default;
};

} // namespace corvane::ui
