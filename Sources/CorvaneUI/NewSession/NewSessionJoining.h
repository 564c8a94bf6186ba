#pragma once

#include "model/MachineID.h"
#include "model/ProjectKey.h"
#include "model/ProjectRef.h"
#include "model/UserProject.h"
#include "model/UserProjectID.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace corvane::ui {

class UserProjects;

// Which user projects a new session joins, where a project's sessions start, and which git
// repository a local folder belongs to (named by its common git directory, the key by which
// folder rules also take in a repository's other worktrees).
class NewSessionJoining {
public:
    // One project a new session would join.
    struct Choice {
        UserProject project;
        // False when the project is offered only because the sheet was opened from it.
        bool byRule = false;
        bool operator==(const Choice &) const = default;
    };

    explicit NewSessionJoining(const UserProjects &projects) : projects_(projects) {}

    // The folder a session started "in the project" begins in: the remembered last folder when
    // it is still offered, else the first offered rule's folder; none when no rule is offered.
    static std::optional<ProjectKey>
    startFolder(const UserProject &project,
                const std::function<bool(const std::optional<MachineID> &)> &shows);

    // The opened-from project first (when it is still active), then every active project whose
    // rules take the folder in; no project twice.
    std::vector<Choice> choices(const std::optional<UserProjectID> &fromProject,
                                const std::optional<ProjectKey> &folder,
                                const std::optional<std::string> &commonGitDirectory) const;

    // The known reference's common git directory, else the disk's answer for a local folder;
    // remote folders are never read here.
    static std::optional<std::string> commonGitDirectory(
        const ProjectKey &folder, const std::optional<ProjectRef> &known,
        const std::function<std::optional<std::string>(const std::filesystem::path &)> &read);

    // Walks up from the folder to the first ".git" and names the repository's common git
    // directory; none for a folder in no repository or a ".git" that cannot be understood.
    // Reads the file system synchronously.
    static std::optional<std::string> readCommonGitDirectory(const std::filesystem::path &folder);

private:
    const UserProjects &projects_;
};

} // namespace corvane::ui
