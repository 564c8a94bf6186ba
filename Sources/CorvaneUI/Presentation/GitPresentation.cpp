/*
 * Puts git model values into English, reading nothing but the arguments and keeping no state. The
 * long form, detail, is assembled from changes and upstream, so a wording altered in either shows
 * up there too. line and transcriptLine build the short form, one from a live status and the other
 * from a recorded session, and share the separator and the worktree suffix. label words the
 * observations that carry no live state.
 */
#include "CorvaneUI/Presentation/GitPresentation.h"

#include <array>
#include <utility>

namespace corvane::ui::GitPresentation {

namespace {

// A string_view can't be joined to a std::string with +, so the functions below copy it into a
// string first.
constexpr std::string_view separator = " \u00b7 ";

// A path ending in a slash has an empty filename: "/srv/api/" is cut to "/srv/api" first and gives
// "api". The root has no relative part, so it is left alone and gives an empty name.
std::string lastComponent(const std::filesystem::path &path) {
    std::filesystem::path trimmed = path;
    if (trimmed.has_relative_path() && !trimmed.has_filename())
        trimmed = trimmed.parent_path();
    return trimmed.filename().string();
}

std::string countPhrase(const GitChangeCounts &counts) {
    const std::array<std::pair<std::int64_t, const char *>, 4> parts{{
        {counts.staged, "staged"},
        {counts.unstaged, "not staged"},
        {counts.untracked, "untracked"},
        {counts.conflicted, "conflicted"},
    }};
    std::string phrase;
    for (const auto &[count, word] : parts) {
        // Zero counts are left out: 2 staged, 0 not staged and 1 untracked read "2 staged, 1
        // untracked".
        if (count <= 0)
            continue;
        if (!phrase.empty())
            phrase += ", ";
        phrase += std::to_string(count) + " " + word;
    }
    if (phrase.empty())
        phrase = "Uncommitted changes";
    // Incomplete counts are a lower bound and must not read as totals.
    if (counts.isComplete)
        return phrase;
    return "At least " + phrase + " \u2014 git listed more than Corvane reads";
}

std::string headText(const GitHead &head) {
    if (head.kind() == GitHead::Kind::detached)
        return "detached at " + head.payload();
    return head.payload();
}

} // namespace

std::string changes(const ChangeState &state) {
    switch (state.kind()) {
    case ChangeState::Kind::clean:
        return "No uncommitted changes";
    case ChangeState::Kind::checking:
        return "Checking for changes\u2026";
    case ChangeState::Kind::dirty:
        // A dirty state must carry its counts, and notChecked its reason: both are dereferenced
        // untested.
        return countPhrase(*state.counts());
    case ChangeState::Kind::notChecked:
        switch (state.reason()->kind()) {
        case GitNotCheckedReason::Kind::tooSlow:
            return "Changes not checked: git status is too slow here, so it runs when you come "
                   "back to this window.";
        case GitNotCheckedReason::Kind::timedOut:
            return "Changes not checked: git status took too long and was stopped.";
        case GitNotCheckedReason::Kind::failed:
            return "Changes not checked: " + state.reason()->failure().value_or("");
        }
    }
    // Neither switch has a default, so a compiler can warn of a kind left out; such a kind would
    // end here as empty text.
    return {};
}

std::string upstream(const GitUpstream &upstream) {
    // Both numbers are needed for a comparison; with either one unknown only the name is given.
    if (!upstream.ahead || !upstream.behind)
        return "Tracking " + upstream.name;
    const std::int64_t ahead = *upstream.ahead;
    const std::int64_t behind = *upstream.behind;
    if (ahead == 0 && behind == 0)
        return "Up to date with " + upstream.name;
    if (ahead != 0 && behind != 0)
        return std::to_string(ahead) + " ahead of and " + std::to_string(behind) + " behind " +
               upstream.name;
    if (behind != 0)
        return std::to_string(behind) + " behind " + upstream.name;
    // The equal, two-sided and behind-only cases have returned by now: 2 ahead and 0 behind give
    // "2 ahead of origin/main".
    return std::to_string(ahead) + " ahead of " + upstream.name;
}

std::string line(const GitStatus &status, bool showsChanges) {
    std::string text = status.repositoryName + std::string(separator) + headText(status.head);
    if (showsChanges && status.changes.isDirty())
        text += "*";
    if (status.isLinkedWorktree())
        text += std::string(separator) + "worktree";
    return text;
}

std::optional<std::string> transcriptLine(const SessionSummary &session) {
    const auto &branch = session.gitBranch();
    if (!branch || branch->empty())
        return std::nullopt;
    std::optional<std::string> name;
    // The working directory is consulted only when there is no project. A project without a
    // repository name is called after its root folder, or after its own path when it has no root.
    if (const auto &project = session.project()) {
        name = project->repositoryName();
        if (!name)
            name = lastComponent(project->repositoryRoot.value_or(project->path));
    } else if (const auto &folder = session.workingDirectory()) {
        name = lastComponent(*folder);
    }
    std::string text = name ? *name + std::string(separator) + *branch : *branch;
    if (session.project() && session.project()->isLinkedWorktree())
        text += std::string(separator) + "worktree";
    return text;
}

std::string detail(const GitStatus &status) {
    std::string text;
    switch (status.head.kind()) {
    case GitHead::Kind::branch:
        text = "On branch " + status.head.payload();
        break;
    case GitHead::Kind::unborn:
        text = "On branch " + status.head.payload() + ", with no commits yet";
        break;
    case GitHead::Kind::detached:
        text = "HEAD detached at " + status.head.payload();
        break;
    }
    text += "\n" + changes(status.changes);
    if (status.upstream)
        text += "\n" + upstream(*status.upstream);
    if (status.isLinkedWorktree())
        text += "\nA linked worktree of " + status.repositoryName;
    if (!status.watchesWorkingTree)
        text += "\nChanges to this folder are checked when you come back to this window.";
    return text;
}

std::optional<Label> label(const GitObservation &observation, bool folderIsMissing) {
    switch (observation.kind()) {
    case GitObservation::Kind::refused:
        return Label{"Git refused this repository", observation.message()};
    case GitObservation::Kind::unavailable:
        return Label{"Git unavailable", observation.message()};
    case GitObservation::Kind::repository:
        return std::nullopt;
    case GitObservation::Kind::notARepository:
        // Only this kind looks at folderIsMissing; a refusal, an unavailable git or a git not
        // found is shown for a missing folder as well.
        if (folderIsMissing)
            return std::nullopt;
        return Label{"No Git repository", std::nullopt};
    case GitObservation::Kind::gitNotFound:
        // No installer stub stands in for git on Linux: only the PATH is searched.
        return Label{"Git not found", "No git was found on your login shell's PATH."};
    }
    return std::nullopt;
}

} // namespace corvane::ui::GitPresentation
