/*
 * Builds SessionSummary values for tests from a plain struct whose defaults describe an ordinary
 * session, so a test sets only the fields it cares about. listed turns such a description into a
 * summary, and keysOf reduces summaries to their raw keys, in order, for comparison.
 */
#pragma once

#include "model/SessionSummary.h"

#include <optional>
#include <string>
#include <vector>

namespace corvane::ui::sidebarFixtures {

// A listed session with what the sidebar's rows and menus look at.
struct Listed {
    // Given without a machine; listed appends "@" and the machine's raw value when one is set.
    std::string key = "claude:one";
    std::string title = "Fix the login form";
    bool pinned = false;
    bool archived = false;
    bool hasFolder = true;
    ProviderID provider = ProviderID::claudeCode;
    std::optional<std::string> machine{};
    SessionAvailability availability = SessionAvailability::ok;
    std::vector<std::string> userProjects{};
    std::optional<std::string> branch{};
};

inline SessionSummary listed(const Listed &row) {
    std::optional<MachineID> machine;
    if (row.machine)
        machine = MachineID::fromIdentity(*row.machine);
    // One path serves as project, working directory and project directory; with hasFolder false
    // all three are left empty.
    const std::filesystem::path folder = "/work/app";
    std::optional<ProjectRef> project;
    if (row.hasFolder)
        project = ProjectRef{folder, folder, std::nullopt, std::nullopt, false, machine};
    std::string key = row.key;
    if (machine)
        key += "@" + machine->rawValue();
    std::vector<UserProjectID> projects;
    for (const std::string &id : row.userProjects)
        projects.emplace_back(id);
    // The parsed key is dereferenced at once, so Listed::key must be one that SessionKey accepts.
    return SessionSummary(*SessionKey::fromRawValue(key), row.provider, row.title,
                          SessionSummary::DisplayNameSource::firstQuery, project,
                          row.hasFolder ? std::optional(folder) : std::nullopt,
                          row.hasFolder ? std::optional(folder) : std::nullopt, row.branch,
                          std::nullopt, std::nullopt, std::nullopt, Date{}, std::nullopt,
                          SessionOrigin::interactive, row.availability, row.pinned, row.archived,
                          {}, std::nullopt, 1, {}, projects);
}

inline std::vector<std::string> keysOf(const std::vector<SessionSummary> &sessions) {
    std::vector<std::string> keys;
    for (const SessionSummary &session : sessions)
        keys.push_back(session.key().rawValue());
    return keys;
}

} // namespace corvane::ui::sidebarFixtures
