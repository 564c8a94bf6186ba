#pragma once

#include "CorvaneUI/Machines/MachineBadge.h"
#include "CorvaneUI/NewSession/NewSessionPlace.h"
#include "CorvaneUI/WindowModel/FacetParts.h"

#include "model/MachineID.h"
#include "model/ProjectKey.h"
#include "model/ProjectRef.h"
#include "model/UserProject.h"
#include "model/UserProjectID.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace corvane::ui {

class WindowTabs;
class WindowFlags;
class SessionStarting;
class WindowMachines;

// Every way of opening the New Session sheet: each decides where the session is to start and
// whether the sheet belongs to a user project, then raises the sheet through the window's
// four New Session fields (kept on WindowFlags). It also serves the sheet: the folder lists of
// a computer, why a folder's computer cannot take a session now, and a project's last folder.
// One per window, made and owned by its window model.
class NewSessionEntry : public QObject {
    Q_OBJECT
public:
    // The computers a place may be on, the user's projects, and the store a project's last
    // folder and a computer's missing folders are read from and written to, off the main thread.
    struct Services {
        MachinesModel *machines = nullptr;
        UserProjects *userProjects = nullptr;
        core::SessionStore *store = nullptr;
        Background *background = nullptr;
    };

    // The tabs and selection a place is proposed from, the flags that raise the sheet, the
    // starting facet whose sheet flag is kept in step with them, and the computers' badges.
    struct Facets {
        WindowTabs &tabs;
        WindowFlags &flags;
        SessionStarting &starting;
        WindowMachines &machines;
    };

    NewSessionEntry(Services services, Facets facets);

    // The place proposed when none is given: the one selected session's folder, else the open
    // session's; a computer the window no longer shows gives this computer with no folder.
    NewSessionPlace suggestedPlace() const;
    // On a folder of this computer, or on the suggested place without one.
    void show(std::optional<std::filesystem::path> folder = std::nullopt);
    // On a listed project folder.
    void show(const ProjectRef &folder);
    // For a user project, in the folder its sessions start in.
    void showInProject(const UserProject &project);
    // The menu's New Session command: with the quick switcher up, on what it shows.
    void showFromMenu();
    // The menu command's steps while the switcher is up, set by the switcher; unset, the
    // switcher only gives way to the sheet on the suggested place.
    std::function<void()> showFromSwitcher;

    // Remembers where a session of a project with several folders was started.
    void noteLastFolder(const ProjectKey &folder, const UserProjectID &project);
    // The folder lists the sheet offers on one computer; never fails.
    QCoro::Task<NewSessionProjectLists> projectLists(std::optional<MachineID> machine);

    // The badge that pictures a computer: none for this computer, a placeholder for one the
    // machines model does not know.
    std::optional<MachineBadge> machineBadge(const std::optional<MachineID> &machine) const;
    // This computer always; a remote one while the window's machines model shows it.
    bool shows(const std::optional<MachineID> &machine) const;

private:
    void open(NewSessionPlace place, std::optional<UserProjectID> project);
    static QCoro::Task<> rememberLastFolder(QPointer<NewSessionEntry> self, UserProjectID project,
                                            ProjectKey folder);

    Services services_;
    Facets facets_;
};

} // namespace corvane::ui
