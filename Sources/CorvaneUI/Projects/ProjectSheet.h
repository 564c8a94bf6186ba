#pragma once

#include "CorvaneUI/Projects/ProjectFolderCandidate.h"

#include "model/SessionKey.h"
#include "model/UserProjectID.h"

#include <string>
#include <variant>
#include <vector>

namespace corvane::ui {

// Which project sheet is up: a new project (possibly with chosen sessions and an offered
// name), a project made from a folder, a rename, or a folder joining a project.
struct ProjectSheet {
    struct New {
        std::vector<SessionKey> sessions;
        std::string name;
        bool operator==(const New &) const = default;
    };
    struct Make {
        ProjectFolderCandidate folder;
        bool operator==(const Make &) const = default;
    };
    struct Rename {
        UserProjectID project;
        bool operator==(const Rename &) const = default;
    };
    struct Include {
        ProjectFolderCandidate folder;
        UserProjectID into;
        bool operator==(const Include &) const = default;
    };
    using Case = std::variant<New, Make, Rename, Include>;

    Case which;

    // Tells one sheet from the next: "new", "make:<key>", "rename:<id>", "include:<id>:<key>".
    std::string id() const;

    bool operator==(const ProjectSheet &) const = default;
};

// The question asked before an archived project comes back while sessions were started in its
// folders meanwhile.
struct ProjectUnarchive {
    UserProjectID project;
    std::string name;
    int count = 0;

    bool operator==(const ProjectUnarchive &) const = default;
};

} // namespace corvane::ui
