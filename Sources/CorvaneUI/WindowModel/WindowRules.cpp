/*
 * Works out small answers for the window from what it is handed: the projects active last, the
 * waiting session to open next, whether a session's folders are gone, and the wording of bulk
 * actions and failed folders. The functions keep nothing between calls. The folder check asks the
 * summary first and goes to the disk just for sessions the summary already reports as missing
 * theirs.
 */
#include "CorvaneUI/WindowModel/WindowRules.h"

#include "CorvaneUI/Files/Buffers/FileSystems.h"

#include "model/ProjectFileError.h"
#include "model/ProjectKey.h"

#include <algorithm>
#include <system_error>
#include <unordered_set>

namespace corvane::ui {

// A group's name wins over the count: "Docs" gives "Archive Docs", while three keys without a name
// give "Archive 3 Sessions".
std::string GroupArchive::actionName() const {
    const char *verb = archived ? "Archive" : "Unarchive";
    if (groupName)
        return std::string(verb) + " " + *groupName;
    return WindowRules::bulkTitle(verb, static_cast<int>(keys.size()));
}

namespace WindowRules {

std::vector<ProjectRef> recentProjects(const std::vector<SessionSummary> &sessions, int limit,
                                       const std::optional<MachineID> &machine) {
    std::vector<const SessionSummary *> newestFirst;
    newestFirst.reserve(sessions.size());
    for (const SessionSummary &session : sessions)
        newestFirst.push_back(&session);
    // Pointers are sorted so no summary is copied, and the stable sort keeps sessions of equal
    // activity in the order they came in.
    std::stable_sort(newestFirst.begin(), newestFirst.end(),
                     [](const SessionSummary *a, const SessionSummary *b) {
                         return a->lastActivityAt() > b->lastActivityAt();
                     });

    std::vector<ProjectRef> projects;
    std::unordered_set<ProjectKey> taken;
    for (const SessionSummary *session : newestFirst) {
        // Checked before adding, so a limit of zero or less yields no projects.
        if (static_cast<int>(projects.size()) >= limit)
            break;
        const std::optional<ProjectRef> &project = session->project();
        // An absent machine matches just the projects that have none, so this computer's folders
        // never mix with another's.
        if (!project || project->machine != machine || project->isMissing)
            continue;
        std::string path = project->machine ? ProjectKey::canonicalOnAnotherMachine(project->path)
                                            : ProjectKey::canonical(project->path);
        // The insert fails for a folder already taken; since the newest session comes first, its
        // reference is the one kept.
        if (taken.insert(ProjectKey::withCanonicalPath(project->machine, path)).second)
            projects.push_back(*project);
    }
    return projects;
}

// With positions 2, 5 and 9 of which 5 and 9 are blocked, 2 is left out: no `after` gives 5, after
// 5 gives 9, and after 9 wraps to 5. `after` need not be a candidate itself.
std::optional<int> nextWaiting(const std::vector<WaitingSession> &waiting,
                               std::optional<int> after) {
    bool anyBlocked = std::any_of(waiting.begin(), waiting.end(),
                                  [](const WaitingSession &entry) { return entry.isBlocked; });
    std::vector<int> candidates;
    for (const WaitingSession &entry : waiting)
        if (entry.isBlocked || !anyBlocked)
            candidates.push_back(entry.position);
    if (candidates.empty())
        return std::nullopt;
    std::sort(candidates.begin(), candidates.end());
    if (!after)
        return candidates.front();
    auto next = std::upper_bound(candidates.begin(), candidates.end(), *after);
    return next == candidates.end() ? candidates.front() : *next;
}

namespace {
bool isFolder(const std::optional<std::filesystem::path> &path) {
    if (!path)
        return false;
    // With an error code the check answers false for a path that can't be examined, instead of
    // throwing.
    std::error_code error;
    return std::filesystem::is_directory(*path, error);
}
} // namespace

bool mayHaveNowhereToResume(const SessionSummary &session) {
    return !session.machine() && session.availability() == SessionAvailability::folderMissing;
}

bool hasNowhereToResume(const SessionSummary &session) {
    if (!mayHaveNowhereToResume(session))
        return false;
    // One folder still on the disk, working or project, is enough to resume in.
    return !isFolder(session.workingDirectory()) && !isFolder(session.projectDirectory());
}

std::string whyNotMade(const std::filesystem::path &folder, const std::exception &error) {
    std::string reason;
    if (const auto *fileError = dynamic_cast<const ProjectFileError *>(&error)) {
        switch (fileError->kind()) {
        case ProjectFileError::Kind::protected_:
            reason = "it would be inside data Corvane never changes, an agent’s own";
            break;
        case ProjectFileError::Kind::exists:
            reason = "something is already there with that name";
            break;
        default:
            reason = underlyingText(error);
        }
    } else {
        reason = underlyingText(error);
    }
    std::filesystem::path trimmed = folder;
    // A path ending in a slash has no filename: "/work/new/" becomes "/work/new", so the sentence
    // names "new".
    if (!trimmed.has_filename() && trimmed.has_parent_path())
        trimmed = trimmed.parent_path();
    return "“" + trimmed.filename().string() + "” could not be made: " + reason + ".";
}

std::string bulkTitle(const std::string &verb, int count) {
    return verb + " " + std::to_string(count) + (count == 1 ? " Session" : " Sessions");
}

} // namespace WindowRules
} // namespace corvane::ui
