/*
 * Builds SessionSummary and ProjectRef values for tests that care about a few of their fields. A
 * test starts a SummarySpec from a key's text, chains setters that each return the same object,
 * and passes it to summary(), which parses the key and fills the long constructor. The spec is not
 * changed there, so one spec can yield several summaries.
 */
#pragma once

#include "CommonTestValues.h"
#include "model/ProjectRef.h"
#include "model/SessionKey.h"
#include "model/SessionSummary.h"

#include <optional>
#include <string>
#include <vector>

namespace corvane::ui::testing {

// A summary with the few fields the browser's models look at; the rest stays plain. Set what a
// test needs with the chained setters.
struct SummarySpec {
    // Must be text that SessionKey::fromRawValue accepts, since key() dereferences the result
    // directly.
    std::string key;
    std::optional<ProjectRef> project;
    bool isPinned = false;
    bool isArchived = false;
    std::string displayName = "a session";
    // Not optional, unlike createdAt: a spec that sets neither has Date's zero value as its
    // activity time and no creation time.
    Date lastActivityAt{};
    std::optional<Date> createdAt;
    std::optional<std::string> firstQuery;
    std::optional<std::string> lastQuery;
    SessionOrigin origin = SessionOrigin::interactive;
    SessionAvailability availability = SessionAvailability::ok;
    std::optional<std::filesystem::path> workingDirectory;
    std::vector<std::string> earlierTitles;
    std::optional<std::string> gitBranch;
    std::vector<UserProjectID> userProjects;

    explicit SummarySpec(std::string key) : key(std::move(key)) {}
    // Passing nullopt takes the project away again, and with it the path that summary() derives
    // from it.
    SummarySpec &in(std::optional<ProjectRef> p) {
        project = std::move(p);
        return *this;
    }
    // The default argument lets a test write pinned(); pinned(false) undoes it.
    SummarySpec &pinned(bool v = true) {
        isPinned = v;
        return *this;
    }
    SummarySpec &archived(bool v = true) {
        isArchived = v;
        return *this;
    }
    SummarySpec &named(std::string v) {
        displayName = std::move(v);
        return *this;
    }
    SummarySpec &created(Date v) {
        createdAt = v;
        return *this;
    }
    SummarySpec &active(Date v) {
        lastActivityAt = v;
        return *this;
    }
    SummarySpec &first(std::string v) {
        firstQuery = std::move(v);
        return *this;
    }
    SummarySpec &last(std::string v) {
        lastQuery = std::move(v);
        return *this;
    }
    SummarySpec &from(SessionOrigin v) {
        origin = v;
        return *this;
    }
    SummarySpec &available(SessionAvailability v) {
        availability = v;
        return *this;
    }
    SummarySpec &workingIn(std::filesystem::path v) {
        workingDirectory = std::move(v);
        return *this;
    }
    // Replaces the whole list: two calls do not add up.
    SummarySpec &earlier(std::vector<std::string> v) {
        earlierTitles = std::move(v);
        return *this;
    }
    SummarySpec &branch(std::string v) {
        gitBranch = std::move(v);
        return *this;
    }
    SummarySpec &member(std::vector<UserProjectID> v) {
        userProjects = std::move(v);
        return *this;
    }
};

inline SessionSummary summary(const SummarySpec &spec) {
    const SessionKey k = key(spec.key);
    // The arguments are positional and some neighbours share a type, such as firstQuery and
    // lastQuery or isPinned and isArchived, so a swap would still compile. A key that yields no
    // provider is given claudeCode.
    return SessionSummary(
        k, k.provider().value_or(ProviderID::claudeCode), spec.displayName,
        SessionSummary::DisplayNameSource::inferred, spec.project, spec.workingDirectory,
        spec.project ? std::optional(spec.project->path) : std::nullopt, spec.gitBranch,
        spec.firstQuery, spec.lastQuery, spec.createdAt, spec.lastActivityAt, std::nullopt,
        spec.origin, spec.availability, spec.isPinned, spec.isArchived, {}, std::nullopt, 1,
        spec.earlierTitles, spec.userProjects);
}

inline ProjectRef folder(const std::string &path, bool repository = false) {
    ProjectRef ref;
    ref.path = path;
    // The folder becomes its own repository root; for a folder deeper in a repository the test has
    // to set the root itself.
    if (repository)
        ref.repositoryRoot = path;
    return ref;
}

} // namespace corvane::ui::testing
