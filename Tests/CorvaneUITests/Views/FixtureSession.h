/*
 * Builds one fixed SessionSummary for view tests, where only the name and the pinned and archived
 * flags vary.
 */
#pragma once

#include "model/SessionSummary.h"

#include <string>

namespace corvane::ui::fixtures {

// A Claude Code session in /work/app, for views that need one in front.
inline SessionSummary session(const std::string &name = "Fix the login form", bool isPinned = false,
                              bool isArchived = false) {
    const std::filesystem::path folder = "/work/app";
    ProjectRef project{folder, folder, folder / ".git", std::nullopt, false, std::nullopt};
    // The key is the same on each call, so sessions from here cannot be told apart by it.
    // fromRawValue must accept the text, as its result is dereferenced directly.
    return SessionSummary(*SessionKey::fromRawValue("claude:abc"), ProviderID::claudeCode, name,
                          SessionSummary::DisplayNameSource::firstQuery, project, folder, folder,
                          std::string("main"), std::nullopt, std::nullopt, std::nullopt, Date{},
                          std::nullopt, SessionOrigin::interactive, SessionAvailability::ok,
                          isPinned, isArchived, {}, std::nullopt, 1, {}, {});
}

} // namespace corvane::ui::fixtures
