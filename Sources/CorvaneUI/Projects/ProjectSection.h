#pragma once

#include "model/SessionSummary.h"
#include "model/UserProject.h"

#include <vector>

namespace corvane::ui {

// One user project as the sidebar shows it: the sessions the window shows of it, whether the
// list's filter hides some of its sessions, and whether those shown come from several folders.
struct ProjectSection {
    UserProject project;
    std::vector<SessionSummary> sessions;
    bool hidesSome = false;
    bool spansFolders = false;

    bool operator==(const ProjectSection &) const = default;
};

// A project's sessions split by its Earlier fold.
struct ProjectSessionSplit {
    std::vector<SessionSummary> current;
    std::vector<SessionSummary> earlier;
    bool operator==(const ProjectSessionSplit &) const = default;
};

// How a set of chosen sessions belongs to one project.
enum class MembershipMark { all, some, none };

} // namespace corvane::ui
