#pragma once

#include "model/Date.h"
#include "model/FileChange.h"

#include <cstddef>
#include <functional>
#include <string>
#include <variant>
#include <vector>

namespace corvane {

// One observed change under a watched folder. Like FileChange, but with the path as text so
// that changes on machines fit it too.
struct ProjectFileChange {
    std::string path;
    Date observedAt;
    FileChangeFlags flags;

    bool operator==(const ProjectFileChange &other) const;
};

// One delivery of a project file watch: changes observed together, or the news that the watch
// could not start.
struct ProjectFileEvent {
    struct Changes {
        std::vector<ProjectFileChange> changes;
        bool operator==(const Changes &) const = default;
    };
    struct StartFailed {
        std::string reason;
        bool operator==(const StartFailed &other) const;
    };

    std::variant<Changes, StartFailed> value;

    static ProjectFileEvent changes(std::vector<ProjectFileChange> changes) {
        return {Changes{std::move(changes)}};
    }
    static ProjectFileEvent startFailed(std::string reason) {
        return {StartFailed{std::move(reason)}};
    }

    bool operator==(const ProjectFileEvent &) const = default;
};

} // namespace corvane

template <> struct std::hash<corvane::ProjectFileChange> {
    std::size_t operator()(const corvane::ProjectFileChange &change) const noexcept;
};
template <> struct std::hash<corvane::ProjectFileEvent> {
    std::size_t operator()(const corvane::ProjectFileEvent &event) const noexcept;
};
