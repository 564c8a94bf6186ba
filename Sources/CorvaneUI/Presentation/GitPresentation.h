#pragma once

#include "model/GitStatus.h"
#include "model/SessionSummary.h"

#include <optional>
#include <string>

namespace corvane::ui::GitPresentation {

// The one place where a folder's git state is put into words.

// The uncommitted changes: counts, clean, checking, or why they were not checked.
std::string changes(const ChangeState &state);
// Where the branch stands against its upstream.
std::string upstream(const GitUpstream &upstream);
// "repository · branch", "*" for uncommitted changes when asked, " · worktree" for a worktree.
std::string line(const GitStatus &status, bool showsChanges);
// The same from what the session's transcript recorded, for a folder whose git is not read
// live; none when no branch was recorded.
std::optional<std::string> transcriptLine(const SessionSummary &session);
// The head, the changes, the upstream and the worktree, one per line.
std::string detail(const GitStatus &status);

struct Label {
    std::string text;
    std::optional<std::string> detail;
    bool operator==(const Label &) const = default;
};
// What a folder without live repository state shows; none for a repository, and none for a
// missing folder that is not a repository.
std::optional<Label> label(const GitObservation &observation, bool folderIsMissing);

} // namespace corvane::ui::GitPresentation
