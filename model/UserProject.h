#pragma once

#include "model/Date.h"
#include "model/JsonFwd.h"
#include "model/ProjectKey.h"
#include "model/SessionKey.h"
#include "model/ThemeID.h"
#include "model/UserProjectID.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane {

// A folder that a user project takes sessions in from: the folder itself and everything below
// it, and optionally every other work tree of the folder's repository.
struct ProjectFolderRule {
    ProjectKey folder;
    // Present when the rule also covers the repository's other work trees.
    std::optional<std::string> commonGitDirectory;
    // Sessions whose conversation began at or after this moment are taken in.
    Date includedAt;

    // The Unix epoch: a rule made with it takes in the folder's earlier sessions as well.
    static const Date includesExisting;

    bool includesWorktrees() const { return commonGitDirectory.has_value(); }

    // Same machine, and the folder is the rule's folder, lies below it, or (for a rule that
    // covers work trees) belongs to the same repository. Paths are expected canonical already.
    bool matches(const ProjectKey &folder,
                 const std::optional<std::string> &commonGitDirectory) const;

    // Whether `path` is `folderPath` or lies below it.
    static bool contains(std::string_view folderPath, std::string_view path);

    bool operator==(const ProjectFolderRule &other) const;

    Json toJson() const;
    static ProjectFolderRule fromJson(const Json &value);
};

inline const Date ProjectFolderRule::includesExisting{};

// A named group of sessions that the user made.
class UserProject {
public:
    std::string name;
    Date createdAt;
    std::optional<Date> archivedAt;
    // Whether the project's block in the session list folds sessions not used lately.
    bool foldsOlderSessions = true;
    std::vector<ProjectFolderRule> folders;
    // Where a session of this project was last started, offered first next time.
    std::optional<ProjectKey> lastFolder;

    UserProject(UserProjectID id, std::string name, Date createdAt, std::optional<Date> archivedAt,
                bool foldsOlderSessions, std::vector<ProjectFolderRule> folders,
                std::optional<ProjectKey> lastFolder);

    // The identity is fixed when the project is made.
    const UserProjectID &id() const { return id_; }
    bool isArchived() const { return archivedAt.has_value(); }

    // The name without white space and line breaks at either end; nothing when that leaves
    // nothing.
    static std::optional<std::string> normalizedName(std::string_view name);
    // Names that differ only by surrounding white space or letter case count as the same.
    static bool sameName(std::string_view a, std::string_view b);

    // An archived project covers no folder; otherwise any of its rules may cover it.
    bool matches(const ProjectKey &folder,
                 const std::optional<std::string> &commonGitDirectory) const;

    bool operator==(const UserProject &other) const;

    Json toJson() const;
    static UserProject fromJson(const Json &value);

private:
    UserProjectID id_;
};

// One session's place in a user project: in it, or kept out of it so that no rule brings it in.
struct UserProjectMember {
    SessionKey session;
    bool isMember = true;
    Date since;
    // The earliest moment of the rules that brought the session in; absent when set by hand.
    std::optional<Date> ruleIncludedAt;

    bool isByHand() const { return !ruleIncludedAt.has_value(); }

    bool operator==(const UserProjectMember &) const = default;

    Json toJson() const;
    static UserProjectMember fromJson(const Json &value);
};

// A project as it was, with its theme and every membership row, for undoing a change to it.
struct UserProjectSnapshot {
    UserProject project;
    std::optional<ThemeID> theme;
    std::vector<UserProjectMember> members;

    bool operator==(const UserProjectSnapshot &) const = default;
};

} // namespace corvane

template <> struct std::hash<corvane::ProjectFolderRule> {
    std::size_t operator()(const corvane::ProjectFolderRule &rule) const noexcept;
};

template <> struct std::hash<corvane::UserProject> {
    std::size_t operator()(const corvane::UserProject &project) const noexcept;
};

template <> struct std::hash<corvane::UserProjectMember> {
    std::size_t operator()(const corvane::UserProjectMember &member) const noexcept;
};

template <> struct std::hash<corvane::UserProjectSnapshot> {
    std::size_t operator()(const corvane::UserProjectSnapshot &snapshot) const noexcept;
};
