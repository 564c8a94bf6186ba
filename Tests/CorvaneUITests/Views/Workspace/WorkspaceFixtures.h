/*
 * Builds a session summary from the few values a view test cares about and fills every other field
 * with a fixed one, so that two sessions differ only where their arguments do.
 */
#pragma once

#include "model/SessionSummary.h"

#include <string>

namespace corvane::ui::fixtures {

// A session with its own key and name, in /work/<folder> when a folder is given.
inline SessionSummary keyed(const std::string &key, const std::string &name,
                            const std::string &folder = "app", bool isPinned = false,
                            bool isArchived = false, bool folderMissing = false) {
    std::optional<ProjectRef> project;
    std::filesystem::path path = "/work";
    // An empty folder leaves the session without a project and its path at /work; "app" gives
    // /work/app.
    if (!folder.empty()) {
        path /= folder;
        project = ProjectRef{path, path, path / ".git", std::nullopt, folderMissing, std::nullopt};
    }
    // The key must parse, as the result is dereferenced unchecked. A key without a provider counts
    // as Claude Code.
    const auto parsed = *SessionKey::fromRawValue(key);
    return SessionSummary(parsed, parsed.provider().value_or(ProviderID::claudeCode), name,
                          SessionSummary::DisplayNameSource::firstQuery, project, path, path,
                          std::string("main"), std::nullopt, std::nullopt, std::nullopt, Date{},
                          std::nullopt, SessionOrigin::interactive, SessionAvailability::ok,
                          isPinned, isArchived, {}, std::nullopt, 1, {}, {});
}

} // namespace corvane::ui::fixtures
