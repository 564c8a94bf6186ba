#pragma once

#include "CorvaneUI/Kit/ObservableObject.h"
#include "CorvaneUI/Projects/ProjectSection.h"
#include "CorvaneUI/WindowModel/FacetParts.h"

#include "model/SessionSummary.h"
#include "model/UserProject.h"
#include "model/UserProjectID.h"

#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

namespace corvane::ui {

class ListTiers;
class WindowFlags;

// The user projects at the top of the window's sidebar, one section per project, made anew at
// every read from the loaded projects, the window's member list and the main list's filter;
// and the window's own fold state of those sections, which ends with the window. The Earlier
// folds of projects are kept by the window flags (`openProjectEarlier`).
class ProjectSections : public ObservableObject {
    Q_OBJECT
public:
    // The user's projects, and the computers whose sections show; either may be absent.
    struct Services {
        MachinesModel *machines = nullptr;
        UserProjects *userProjects = nullptr;
    };

    // The lists the sections are made from, and the flags that keep their Earlier folds.
    struct Facets {
        SessionBrowserModel &browser;
        SessionBrowserModel &projectMembers;
        ListTiers &tiers;
        WindowFlags &flags;
    };

    ProjectSections(Services services, Facets facets);

    bool isProjectsExpanded() const {
        return track(isProjectsExpanded_, &ProjectSections::isProjectsExpandedChanged);
    }
    void setProjectsExpanded(bool expanded);
    bool isArchivedProjectsOpen() const {
        return track(isArchivedProjectsOpen_, &ProjectSections::isArchivedProjectsOpenChanged);
    }
    void setArchivedProjectsOpen(bool open);
    const std::unordered_set<UserProjectID> &expandedProjects() const {
        return track(expandedProjects_, &ProjectSections::expandedProjectsChanged);
    }
    void setExpanded(const UserProjectID &project, bool expanded);

    // Whether any project is loaded, archived ones included.
    bool showsProjects() const;
    std::vector<ProjectSection> projectSections() const;
    std::vector<ProjectSection> archivedProjectSections() const;
    ProjectSection section(const UserProject &project) const;
    // A folding project splits only when it has something current and something earlier.
    ProjectSessionSplit sessions(const ProjectSection &section) const;

    bool isExpanded(const UserProjectID &project) const;
    void toggleExpansion(const UserProjectID &project);
    bool isEarlierOpen(const UserProjectID &project) const;
    void setEarlierOpen(bool open, const UserProjectID &project);
    // Opening opens exactly the folds of unarchived projects that have something earlier.
    void setEveryProjectEarlierOpen(bool open);

    // The names of the unarchived projects the session belongs to, in the order it joined them.
    std::vector<std::string> projectNames(const SessionSummary &session) const;

    // The folder a shown session counts under when telling whether a section spans folders.
    static std::string folderText(const SessionSummary &session);

Q_SIGNALS:
    void isProjectsExpandedChanged();
    void isArchivedProjectsOpenChanged();
    void expandedProjectsChanged();

private:
    bool machineShown(const SessionSummary &session) const;
    bool passesListFilter(const SessionSummary &session) const;

    Services services_;
    Facets facets_;
    bool isProjectsExpanded_ = true;
    bool isArchivedProjectsOpen_ = false;
    std::unordered_set<UserProjectID> expandedProjects_;
};

} // namespace corvane::ui
