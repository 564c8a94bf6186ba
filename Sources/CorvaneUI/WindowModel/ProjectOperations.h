#pragma once

#include "CorvaneUI/Kit/MainTask.h"
#include "CorvaneUI/Kit/ObservableObject.h"
#include "CorvaneUI/Projects/ProjectFolderCandidate.h"
#include "CorvaneUI/Projects/ProjectSection.h"
#include "CorvaneUI/Projects/ProjectSheet.h"
#include "CorvaneUI/WindowModel/FacetParts.h"

#include "model/ProjectKey.h"
#include "model/SessionKey.h"
#include "model/SessionSummary.h"
#include "model/UserProject.h"
#include "model/UserProjectID.h"

#include <QCoro/QCoroTask>
#include <QPointer>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace corvane::ui {

class WindowTabs;
class WindowFlags;
class ProjectSections;
class ProjectChanges;
class NewSessionEntry;
class UndoManager;

// What the user does to user projects from a window: make, rename, add and remove folders,
// put sessions in and take them out, fold older sessions, archive, unarchive and delete, each
// checked against the projects as loaded and handed to the change pipeline; and the sheet,
// deletion and unarchive questions that lead to them.
class ProjectOperations : public ObservableObject {
    Q_OBJECT
public:
    // The folder panel the window shows: its button and its message.
    struct FolderPanel {
        std::string prompt;
        std::string message;
        bool operator==(const FolderPanel &) const = default;
    };

    // The projects as loaded, the store read off the main thread, the clock a new folder rule
    // starts at, the views whose themes name the colours kept (none
    // without a runner), and the shared open list.
    struct Services {
        UserProjects *userProjects = nullptr;
        core::SessionStore *store = nullptr;
        Background *background = nullptr;
        const WallClock *clock = nullptr;
        const RunViews *views = nullptr;
        OpenSessions *openSessions = nullptr;
    };

    struct Facets {
        WindowTabs &tabs;
        SessionBrowserModel &browser;
        SessionBrowserModel &projectMembers;
        WindowFlags &flags;
        ProjectSections &projects;
        ProjectChanges &projectChanges;
        NewSessionEntry &newSession;
    };

    ProjectOperations(Services services, Facets facets);

    // --- The questions the window's dialogs present ---

    const std::optional<ProjectSheet> &projectSheet() const {
        return track(projectSheet_, &ProjectOperations::projectSheetChanged);
    }
    void setProjectSheet(std::optional<ProjectSheet> sheet);
    const std::optional<UserProject> &projectDeletion() const {
        return track(projectDeletion_, &ProjectOperations::projectDeletionChanged);
    }
    void setProjectDeletion(std::optional<UserProject> project);
    const std::optional<ProjectUnarchive> &projectUnarchive() const {
        return track(projectUnarchive_, &ProjectOperations::projectUnarchiveChanged);
    }
    void setProjectUnarchive(std::optional<ProjectUnarchive> question);

    // --- Operations ---

    void createProject(const std::string &name, std::optional<ProjectFolderCandidate> folder,
                       bool includeExisting, std::vector<SessionKey> sessions, UndoManager *undo);
    void renameProject(const UserProjectID &id, const std::string &name, UndoManager *undo);
    void includeFolder(const ProjectFolderCandidate &folder, const UserProjectID &id,
                       bool includeExisting, UndoManager *undo);
    void removeFolder(const ProjectKey &folder, const UserProjectID &id, UndoManager *undo);
    void setMembership(bool isMember, const std::vector<SessionSummary> &sessions,
                       const UserProjectID &id, UndoManager *undo);
    void toggleMembership(const std::vector<SessionSummary> &sessions, const UserProjectID &id,
                          UndoManager *undo);
    static MembershipMark membership(const std::vector<SessionSummary> &sessions,
                                     const UserProjectID &id);
    void setFoldsOlderSessions(bool folds, const UserProjectID &id);
    void archiveProject(const UserProjectID &id, UndoManager *undo);
    // Unarchives at once, or first asks when sessions were started in its folders meanwhile.
    void requestUnarchive(const UserProjectID &id, UndoManager *undo);
    void unarchiveProject(const UserProjectID &id, bool addingMeanwhile, UndoManager *undo);
    void deleteProject(const UserProjectID &id, UndoManager *undo);

    static std::string madeMessage(const std::string &name,
                                   const std::optional<std::string> &folder, int brought,
                                   int sessions);
    // The last component of the folder's path, or the whole path when that is empty.
    static std::string folderName(const ProjectKey &folder);
    // "1 session", "3 sessions".
    static std::string sessionCount(int count);

    // --- Sheet openers and what they need ---

    void showNewProject(const std::vector<SessionSummary> &sessions);
    void showMakeProject(const ProjectGroup &group);
    void showRename(const UserProject &project);
    void showAddFolder(const ProjectGroup &group, const UserProject &project);
    // Shows the folder panel; a chosen folder opens the sheet that adds it to the project.
    void chooseFolder(const UserProject &project);
    // What the folder panel does once a folder is chosen.
    void folderChosen(const UserProject &project, const std::filesystem::path &folder);
    static FolderPanel folderPanel(const UserProject &project);
    // The view's folder panel: answers the chosen folder, or nothing when cancelled.
    std::function<QCoro::Task<std::optional<std::filesystem::path>>(FolderPanel)> pickFolder;

    // Sessions already started in the folder, besides those the project records by hand;
    // 0 when the store cannot tell.
    QCoro::Task<int> existingSessionCount(ProjectFolderCandidate folder,
                                          std::optional<UserProjectID> besides);
    static std::string offeredProjectName(const std::vector<SessionSummary> &sessions);
    static std::optional<std::string> knownFolderName(const SessionSummary &session);
    // The sessions a dropped session tab stands for: the selection it belongs to, else itself.
    std::vector<SessionSummary> sessionsForDrop(const SessionKey &key) const;

    // Opens the New Session sheet with the project preset.
    void showNewSession(const UserProject &project);

Q_SIGNALS:
    void projectSheetChanged();
    void projectDeletionChanged();
    void projectUnarchiveChanged();

private:
    std::optional<UserProject> loaded(const UserProjectID &id) const;
    // " · Keeps A's colours" when the project has a theme and a session keeps another's.
    std::string coloursClause(const std::vector<SessionSummary> &changed,
                              const UserProjectID &id) const;
    static QCoro::Task<> askUnarchive(QPointer<ProjectOperations> self, UserProject project,
                                      QPointer<UndoManager> undo);
    static QCoro::Task<> pickAndInclude(QPointer<ProjectOperations> self, UserProject project);

    Services services_;
    Facets facets_;
    std::optional<ProjectSheet> projectSheet_;
    std::optional<UserProject> projectDeletion_;
    std::optional<ProjectUnarchive> projectUnarchive_;
};

} // namespace corvane::ui
