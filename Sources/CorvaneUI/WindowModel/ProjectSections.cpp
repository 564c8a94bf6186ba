/*
 * Builds the sidebar's project sections from the loaded projects and the member list. A row must
 * pass the machine test to count as a member at all, and then the list filter to be shown, so a
 * section knows when it holds back some of its members. A built section can then be split into
 * current and earlier sessions. Expansion is kept here as a set of project ids, while the Earlier
 * folds are read from the window flags and written back as a whole set.
 */
#include "CorvaneUI/WindowModel/ProjectSections.h"

#include "CorvaneUI/Browser/SessionBrowserModel.h"
#include "CorvaneUI/Browser/UserProjects.h"
#include "CorvaneUI/Machines/MachinesModel.h"
#include "CorvaneUI/WindowModel/ListTiers.h"
#include "CorvaneUI/WindowModel/WindowFlags.h"

#include "model/ProjectKey.h"

#include <algorithm>

namespace corvane::ui {

ProjectSections::ProjectSections(Services services, Facets facets)
    : services_(services), facets_(facets) {}

void ProjectSections::setProjectsExpanded(bool expanded) {
    assign(isProjectsExpanded_, expanded, &ProjectSections::isProjectsExpandedChanged);
}

void ProjectSections::setArchivedProjectsOpen(bool open) {
    assign(isArchivedProjectsOpen_, open, &ProjectSections::isArchivedProjectsOpenChanged);
}

void ProjectSections::setExpanded(const UserProjectID &project, bool expanded) {
    // Returning when the set already agrees keeps expandedProjectsChanged from being raised for a
    // call that changes nothing.
    if (expandedProjects_.contains(project) == expanded)
        return;
    mutate(
        expandedProjects_,
        [&](std::unordered_set<UserProjectID> &set) {
            if (expanded)
                set.insert(project);
            else
                set.erase(project);
        },
        &ProjectSections::expandedProjectsChanged);
}

bool ProjectSections::showsProjects() const {
    const UserProjects *projects = services_.userProjects;
    return projects && !projects->all().empty();
}

std::vector<ProjectSection> ProjectSections::projectSections() const {
    std::vector<ProjectSection> sections;
    if (const UserProjects *projects = services_.userProjects)
        for (const UserProject &project : projects->active())
            sections.push_back(section(project));
    return sections;
}

std::vector<ProjectSection> ProjectSections::archivedProjectSections() const {
    std::vector<ProjectSection> sections;
    if (const UserProjects *projects = services_.userProjects)
        for (const UserProject &project : projects->archived())
            sections.push_back(section(project));
    return sections;
}

bool ProjectSections::machineShown(const SessionSummary &session) const {
    const std::optional<MachineID> machine = session.machine();
    // A session without a machine is shown even when there is no machines model; one that names a
    // machine is hidden without a model, since nothing can vouch for it.
    if (!machine)
        return true;
    const MachinesModel *machines = services_.machines;
    return machines && machines->shows(machine);
}

bool ProjectSections::passesListFilter(const SessionSummary &session) const {
    const SessionFilter &filter = facets_.browser.filter();
    if (session.isArchived() && !filter.showArchived)
        return false;
    if (filter.machine && session.machine() != filter.machine->machine())
        return false;
    return true;
}

std::string ProjectSections::folderText(const SessionSummary &session) {
    // The path is put in canonical form so that two spellings of one folder compare equal. The
    // start folder is used only when the session has no project reference, and sessions with
    // neither share the empty text, so they count as being in one folder.
    if (const std::optional<ProjectRef> &ref = session.project())
        return ProjectKey(ref->machine, ProjectKey::canonicalFor(ref->machine, ref->path))
            .rawValue();
    if (std::optional<ProjectKey> start = session.startFolder())
        return start->rawValue();
    return {};
}

ProjectSection ProjectSections::section(const UserProject &project) const {
    std::size_t members = 0;
    std::vector<SessionSummary> shown;
    for (const SessionSummary &row : facets_.projectMembers.rows()) {
        const std::vector<UserProjectID> &in = row.userProjects();
        if (std::find(in.begin(), in.end(), project.id()) == in.end() || !machineShown(row))
            continue;
        // Counted before the list filter and after the machine test. With five members on shown
        // machines, two of them archived and showArchived off, members is 5 and shown holds 3, so
        // hidesSome is true; members on hidden machines never set it.
        ++members;
        if (passesListFilter(row))
            shown.push_back(row);
    }
    bool spansFolders = false;
    // The guard is needed because begin() + 1 is not valid on an empty vector. Comparing each row
    // with the first is enough: if none differs from it, all are equal.
    if (!shown.empty()) {
        const std::string first = folderText(shown.front());
        spansFolders = std::any_of(shown.begin() + 1, shown.end(),
                                   [&](const SessionSummary &s) { return folderText(s) != first; });
    }
    // Taken before shown is moved into the result, as its size can't be relied on afterwards.
    const bool hidesSome = shown.size() < members;
    return ProjectSection{project, std::move(shown), hidesSome, spansFolders};
}

ProjectSessionSplit ProjectSections::sessions(const ProjectSection &section) const {
    if (!section.project.foldsOlderSessions)
        return {section.sessions, {}};
    // Each session goes to one of the two lists by its tier, and both keep the order of the
    // section.
    ProjectSessionSplit split;
    for (const SessionSummary &session : section.sessions)
        (facets_.tiers.tier(session) == ListTier::current ? split.current : split.earlier)
            .push_back(session);
    // With four sessions that are all earlier, the four come back as the current list, so a
    // project never shows just a closed fold.
    if (split.current.empty() || split.earlier.empty())
        return {section.sessions, {}};
    return split;
}

bool ProjectSections::isExpanded(const UserProjectID &project) const {
    return expandedProjects().contains(project);
}

void ProjectSections::toggleExpansion(const UserProjectID &project) {
    setExpanded(project, !isExpanded(project));
}

bool ProjectSections::isEarlierOpen(const UserProjectID &project) const {
    return facets_.flags.openProjectEarlier().contains(project);
}

void ProjectSections::setEarlierOpen(bool open, const UserProjectID &project) {
    // Works on a copy and hands the whole set back, which leaves the folds of other projects as
    // they were.
    std::unordered_set<UserProjectID> projects = facets_.flags.openProjectEarlier();
    if (open)
        projects.insert(project);
    else
        projects.erase(project);
    facets_.flags.setOpenProjectEarlier(std::move(projects));
}

void ProjectSections::setEveryProjectEarlierOpen(bool open) {
    // The set is built from nothing and replaces the old one, so closing empties it and opening
    // also drops folds of archived projects. Projects that don't fold or don't split have an empty
    // earlier list and stay out.
    std::unordered_set<UserProjectID> projects;
    if (open)
        for (const ProjectSection &section : projectSections())
            if (!sessions(section).earlier.empty())
                projects.insert(section.project.id());
    facets_.flags.setOpenProjectEarlier(std::move(projects));
}

std::vector<std::string> ProjectSections::projectNames(const SessionSummary &session) const {
    std::vector<std::string> names;
    const UserProjects *projects = services_.userProjects;
    if (!projects)
        return names;
    // An id that no longer resolves to a loaded project is skipped, as is an archived project.
    for (const UserProjectID &id : session.userProjects())
        if (std::optional<UserProject> project = projects->project(id);
            project && !project->isArchived())
            names.push_back(project->name);
    return names;
}

} // namespace corvane::ui
