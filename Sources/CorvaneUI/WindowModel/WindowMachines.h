#pragma once

#include "CorvaneUI/Machines/MachineBadge.h"
#include "CorvaneUI/WindowModel/FacetParts.h"

#include "CorvaneCore/Files/FolderPaths.h"

#include "model/MachineID.h"
#include "model/ProjectRef.h"
#include "model/SessionFilter.h"
#include "model/SessionSummary.h"
#include "model/Uuid.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace corvane::ui {

class WindowFlags;
class WindowQuestions;
class WindowTabs;

// The window's side of the remote computers: how sessions and folders are labelled with the
// computer they live on, paths shown with that computer's home as "~", locating a moved folder,
// and what the window does when a computer is removed. Reads the application's machines model
// (absent: every computer gets the placeholder badge and nothing is followed). Main thread only.
class WindowMachines : public QObject {
    Q_OBJECT
public:
    // The computers and their badges, the clipboard a folder's path is copied to, and the shared
    // open list a removed computer's sessions leave.
    struct Services {
        MachinesModel *machines = nullptr;
        std::function<void(const std::string &text)> copyText;
        OpenSessions *openSessions = nullptr;
    };

    // The facets the window's side of the computers reads and changes: the list whose filter may
    // name a computer, the probe for archived sessions, the tabs and the folder questions.
    struct Facets {
        SessionBrowserModel &browser;
        SessionBrowserModel &archivedProbe;
        WindowTabs &tabs;
        WindowQuestions &questions;
        WindowFlags &flags;
    };
    WindowMachines(Services services, const WindowID &window, Facets facets);
    ~WindowMachines() override;

    // Absent for this computer; the placeholder badge for one not in Settings.
    std::optional<MachineBadge> machineBadge(const std::optional<MachineID> &machine) const;
    std::optional<MachineBadge> machineBadge(const SessionSummary &session) const;
    std::optional<std::string> machineName(const std::optional<MachineID> &machine) const;

    // The tooltip of a listed session's row; on another computer it names the computer.
    std::string rowHelp(const SessionSummary &session) const;
    // The tooltip of a folder row: its path, after the computer's name for one elsewhere.
    std::string folderHelp(const ProjectRef &folder) const;
    // The folder's path with its computer's home folder shown as "~".
    std::string shownPath(const ProjectRef &folder) const;
    std::string shownPath(const core::FolderChoice &choice) const;

    // The computers the list filter offers, in their shown order.
    std::vector<MachineBadge> filterableMachines() const;
    // Whether the list header offers its archived-sessions toggle.
    bool showsArchivedToggle() const;

    // The resume bar's "Locate Folder…": the remote sheet for a session elsewhere, else the
    // local folder chooser (`chooseLocalFolder`; unset, nothing happens).
    void locateFolder(const SessionSummary &session);
    // The remote sheet's answer: the path is taken as given, without resolving it.
    void relocate(const SessionSummary &session, const std::string &remotePath);
    void copyFolderPath(const SessionSummary &session) const;

    // Registers this window's removal handler with the machines model, once.
    void followMachineRemovals();
    void stopFollowingMachineRemovals();
    bool followsMachineRemovals() const { return removals_.has_value(); }
    // A computer was removed: its sessions leave the front, the selection, the filter, and
    // (done by the primary window alone) the shared open list.
    void machineRemoved(const MachineID &machine);

    // The view's folder chooser for a session here, opened where the session was; answers
    // absent when the user cancels.
    std::function<QCoro::Task<std::optional<std::filesystem::path>>(const SessionSummary &session)>
        chooseLocalFolder;
    // The window's change of the list's filter, as the user's own: a removed computer leaves it.
    std::function<void(SessionFilter filter)> setFilter;

private:
    static QCoro::Task<> locateHere(QPointer<WindowMachines> self, SessionSummary session);
    std::string shownHere(const std::filesystem::path &path) const;

    Services services_;
    const WindowID &window_;
    Facets facets_;
    std::optional<Uuid> removals_;
};

} // namespace corvane::ui
