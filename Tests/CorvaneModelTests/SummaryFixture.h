/*
 * Gathers the constructor arguments of a SessionSummary as named fields with defaults, so a test
 * states only what matters to it and make() passes on the rest.
 */
#pragma once

#include "model/SessionSummary.h"

#include <string>

namespace corvane::testing {

// The fields of a session row with plain defaults; tests change what they look at and build.
struct SummaryFields {
    // Must be a text that SessionKey::fromRawValue can read, since make() dereferences the result.
    // The provider below is set separately and does not follow the prefix.
    std::string key = "claude:abc";
    ProviderID provider = ProviderID::claudeCode;
    std::string displayName = "Fix the build";
    SessionSummary::DisplayNameSource displayNameSource =
        SessionSummary::DisplayNameSource::providerTitle;
    std::optional<ProjectRef> project;
    std::optional<std::filesystem::path> workingDirectory;
    std::optional<std::filesystem::path> projectDirectory;
    std::optional<std::string> gitBranch;
    std::optional<std::string> firstQuery = "fix the build";
    std::optional<std::string> lastQuery;
    std::optional<Date> createdAt;
    // A fixed time and not the current one, so rows built at different moments compare equal.
    Date lastActivityAt = date::fromSecondsSince1970(1'700'000'000);
    std::optional<Date> lastOpenedAt;
    SessionOrigin origin = SessionOrigin::interactive;
    SessionAvailability availability = SessionAvailability::ok;
    bool isPinned = false;
    bool isArchived = false;
    std::vector<std::string> tags;
    std::optional<std::string> conversationID;
    int segmentCount = 1;
    std::vector<std::string> earlierTitles;
    std::vector<UserProjectID> userProjects;

    // Leaves the fields unchanged, so it can be called repeatedly between edits. The arguments go
    // by position, and neighbours of one type, such as isPinned and isArchived, would swap without
    // a compile error.
    SessionSummary make() const {
        return SessionSummary(*SessionKey::fromRawValue(key), provider, displayName,
                              displayNameSource, project, workingDirectory, projectDirectory,
                              gitBranch, firstQuery, lastQuery, createdAt, lastActivityAt,
                              lastOpenedAt, origin, availability, isPinned, isArchived, tags,
                              conversationID, segmentCount, earlierTitles, userProjects);
    }
};

} // namespace corvane::testing
