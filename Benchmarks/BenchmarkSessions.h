/*
 * Derives each made-up summary from its index alone, so the same count gives the same list on each
 * run and no disk or git is touched.
 */
#pragma once

#include "model/MachineID.h"
#include "model/SessionSummary.h"

#include <algorithm>
#include <string>
#include <vector>

namespace corvane::benchmarks {

// A large index: `count` sessions over count / 50 folders, a tenth of them linked worktrees of
// the folder before, a few on a remote computer and some without a folder, in the store's
// order (newest activity first).
inline std::vector<SessionSummary> sessions(std::size_t count) {
    const MachineID remote = MachineID::fromRawValue("0123456789ab").value();
    // At least one folder, since the index is taken modulo this number: 49 sessions would give 0
    // without the floor.
    const std::size_t folders = std::max<std::size_t>(count / 50, 1);
    std::vector<SessionSummary> list;
    list.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t f = i % folders;
        std::optional<ProjectRef> project;
        // Index 0 is among those without a folder, so even a list of one session has this case;
        // the paths passed below are then empty too.
        if (i % 97 != 0) {
            ProjectRef ref;
            ref.path = "/home/user/code/project-" + std::to_string(f);
            ref.repositoryRoot = ref.path;
            // Folder 9 becomes a worktree of project-8, with its git directory in
            // project-8/.git/worktrees/w9. The first such folder needs a count of 500.
            if (f % 10 == 9) {
                const std::string main = "/home/user/code/project-" + std::to_string(f - 1);
                ref.gitDirectory = main + "/.git/worktrees/w" + std::to_string(f);
                ref.commonGitDirectory = main + "/.git";
            }
            // Multiples of 25 end in 0 or 5, so neither a worktree (ending in 9) nor its main
            // folder (ending in 8) is remote.
            if (f % 25 == 0)
                ref.machine = remote;
            project = ref;
        }
        // Each session is a minute older than the one before, which gives the newest-first order
        // without sorting.
        const Date activity = Date(std::chrono::seconds(2'000'000'000 - 60 * i));
        const auto key = *SessionKey::fromRawValue("claude:session-" + std::to_string(i));
        list.emplace_back(key, ProviderID::claudeCode, "Session number " + std::to_string(i),
                          SessionSummary::DisplayNameSource::inferred, project,
                          project ? std::optional(project->path) : std::nullopt,
                          project ? std::optional(project->path) : std::nullopt, "main",
                          "make the list faster", "and measure it", activity, activity,
                          std::nullopt, SessionOrigin::interactive, SessionAvailability::ok,
                          i % 200 == 0, false, std::vector<std::string>{}, std::nullopt, 1,
                          std::vector<std::string>{}, std::vector<UserProjectID>{});
    }
    return list;
}

} // namespace corvane::benchmarks
