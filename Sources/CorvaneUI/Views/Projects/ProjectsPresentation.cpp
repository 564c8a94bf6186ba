/*
 * Words and small display rules for the project section, kept as functions of their arguments with
 * no widgets or stored state. The views pass in projects, sections and counts and show what comes
 * back.
 */
#include "CorvaneUI/Views/Projects/ProjectsPresentation.h"

#include "CorvaneUI/Presentation/LocaleFormat.h"
#include "CorvaneUI/WindowModel/ProjectOperations.h"

#include <vector>

namespace corvane::ui::ProjectsPresentation {

std::string foldValue(bool expanded) {
    return expanded ? "Expanded" : "Collapsed";
}

std::string headerHelp(bool expanded) {
    return expanded ? "Hide your projects" : "Show your projects";
}

std::string rowHelp(const UserProject &project) {
    // No folder rules means no automatic joining, and it also keeps an empty list away from the
    // joined sentence below.
    if (project.folders.empty())
        return project.name + ". Sessions are added by hand.";
    std::vector<std::string> labels;
    for (const ProjectFolderRule &rule : project.folders)
        labels.push_back(ProjectOperations::folderName(rule.folder) +
                         (rule.commonGitDirectory ? " and its worktrees" : ""));
    return project.name + ". Sessions started in " + LocaleFormat::joinedList(labels) + " join it.";
}

std::string rowAccessibleName(const UserProject &project) {
    return project.name + ", project" + (project.isArchived() ? ", archived" : "");
}

double rowOpacity(const UserProject &project) {
    return project.isArchived() ? 0.6 : 1.0;
}

EmptyRow emptyRow(const ProjectSection &section, bool hasRunner) {
    // Tested first: a section with hidden sessions is not empty, so it must not say "No sessions
    // yet." or offer a new one.
    if (section.hidesSome)
        return {"No visible sessions.", false};
    return {"No sessions yet.", hasRunner && !section.project.isArchived()};
}

std::optional<std::string> sessionFolder(const ProjectSection &section,
                                         const SessionSummary &session) {
    if (!section.spansFolders)
        return std::nullopt;
    // In a section that spans folders each row gets a label, so a session with no known folder
    // says so.
    return ProjectOperations::knownFolderName(session).value_or("No folder");
}

std::string favoritesTitle(std::int64_t count) {
    return count == 1 ? "Your favorite project is now a project"
                      : "Your favorite projects are now projects";
}

std::string deletionTitle(const std::optional<UserProject> &project) {
    if (!project)
        return "Delete this project?";
    return "Delete \u201c" + project->name + "\u201d?";
}

std::string unarchiveTitle(int count, const std::string &name) {
    // One session drops the number: 1 gives "Add the session started while…", 3 gives "Add the 3
    // sessions started while…". Zero would read "0 sessions".
    const std::string sessions = count == 1 ? "session" : std::to_string(count) + " sessions";
    return "Add the " + sessions + " started while \u201c" + name + "\u201d was archived?";
}

} // namespace corvane::ui::ProjectsPresentation
