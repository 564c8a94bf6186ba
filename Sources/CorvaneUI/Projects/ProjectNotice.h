#pragma once

#include "model/SessionSummary.h"
#include "model/UserProject.h"
#include "model/UserProjectID.h"
#include "model/Uuid.h"

#include <optional>
#include <string>
#include <variant>

namespace corvane::ui {

// The short note a stored project change leaves in the sidebar, with where Show leads and what
// Undo brings back. Two notices are the same notice when their ids are.
struct ProjectNotice {
    // Show leads to a project's block, to a session in the list, or to the archived projects.
    struct ShowProject {
        UserProjectID project;
        bool operator==(const ShowProject &) const = default;
    };
    struct ShowSession {
        SessionSummary session;
        bool operator==(const ShowSession &) const = default;
    };
    struct ShowArchived {
        bool operator==(const ShowArchived &) const = default;
    };
    using Show = std::variant<ShowProject, ShowSession, ShowArchived>;

    // The project as stored before and after the change; none where it did not exist.
    struct Undo {
        UserProjectID id;
        std::optional<UserProjectSnapshot> before;
        std::optional<UserProjectSnapshot> after;
        std::string actionName;
        bool operator==(const Undo &) const = default;
    };

    Uuid id;
    std::string text;
    std::optional<Show> show;
    Undo undo;

    bool operator==(const ProjectNotice &other) const { return id == other.id; }
};

} // namespace corvane::ui
