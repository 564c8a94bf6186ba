/*
 * Lets a window test name just the session fields it cares about and turn them into a full
 * SessionSummary. A test fills the aggregate and calls summary(), which builds the project
 * reference first and then hands everything to the constructor by position.
 */
#pragma once

#include "model/SessionSummary.h"

#include <filesystem>
#include <optional>
#include <string>

namespace corvane::ui::testing {

// The fields of a listed session that window tests vary; everything else is a plain default.
struct SessionRow {
    // Tests use designated initializers, which C++ accepts only in declaration order, so moving a
    // field here can stop them compiling.
    std::string key = "claude:a";
    std::optional<std::string> projectPath = "/work/app";
    std::optional<MachineID> projectMachine = std::nullopt;
    bool projectMissing = false;
    double lastActivity = 0; // seconds since 2001
    SessionAvailability availability = SessionAvailability::ok;
    std::optional<std::filesystem::path> workingDirectory = std::nullopt;
    std::optional<std::filesystem::path> projectDirectory = std::nullopt;
    bool isPinned = false;
    bool isArchived = false;
    std::string name = "A session";
    std::optional<std::string> conversation = std::nullopt;
    ProviderID provider = ProviderID::claudeCode;

    // The key is dereferenced unchecked, so it must be text that SessionKey::fromRawValue accepts.
    SessionSummary summary() const {
        std::optional<ProjectRef> project;
        // Without a path there is no project, and projectMissing and projectMachine are then
        // ignored.
        if (projectPath)
            project = ProjectRef{*projectPath, std::nullopt,   std::nullopt,
                                 std::nullopt, projectMissing, projectMachine};
        return SessionSummary(*SessionKey::fromRawValue(key), provider, name,
                              SessionSummary::DisplayNameSource::firstQuery, project,
                              workingDirectory, projectDirectory, std::nullopt, std::nullopt,
                              std::nullopt, std::nullopt,
                              date::fromSecondsSinceReferenceDate(lastActivity), std::nullopt,
                              SessionOrigin::interactive, availability, isPinned, isArchived, {},
                              conversation, 1, {}, {});
    }
};

} // namespace corvane::ui::testing
