#pragma once

#include "CorvaneUI/Kit/ObservableObject.h"
#include "CorvaneUI/WindowModel/FacetParts.h"

#include "CorvaneUI/Kit/MainTask.h"
#include "model/FormatNotice.h"
#include "model/MachineID.h"
#include "model/ProjectKey.h"
#include "model/ProjectRef.h"
#include "model/SessionFilter.h"
#include "model/SessionSummary.h"
#include "model/UserProjectID.h"

#include <QCoro/QCoroTask>
#include <QPointer>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <unordered_set>
#include <vector>

namespace corvane::ui {

class WindowRows;
class WindowSaving;
class WindowTabs;

// The window's small state that views bind to and the few answers they ask for: the sessions
// selected in the list in drawing order, the fold of the session list, the welcome sheet, the
// New Session sheet's starting fields, the list filter, folders for new sessions, and the
// format notices.
class WindowFlags : public ObservableObject {
    Q_OBJECT
public:
    // The store read off the main thread, the shared open list and the installations whose
    // format watch gives the notices (absent without a runner).
    struct Services {
        core::SessionStore *store = nullptr;
        Background *background = nullptr;
        OpenSessions *openSessions = nullptr;
        const AgentInstallations *installations = nullptr;
    };

    // The person's fold choice for the session list, and whether sessions were open then.
    struct SessionListFold {
        bool isExpanded = false;
        bool withSessionsOpen = false;
        bool operator==(const SessionListFold &) const = default;
    };
    // How long the undo bar after archiving a group stays.
    static constexpr Duration undoBarDuration = std::chrono::seconds(10);
    // How many of the window's tabs carry a number.
    static constexpr int numberedTabs = 9;

    // The tabs and rows the flags act on.
    struct Facets {
        WindowTabs &tabs;
        WindowRows &rows;
        WindowSaving &saving;
    };

    WindowFlags(Services services, Facets facets);

    // --- Selection and folds ---

    // The selected sessions: those the list draws in its order, then the others the window
    // knows, by ascending key.
    std::vector<SessionSummary> selectedSessions() const;
    // Only the selected sessions the list draws, in its order: what a row's menu acts on, so a
    // selected row the list stopped showing (archived, filtered out) is not counted.
    std::vector<SessionSummary> drawnSelection() const;
    // The sessions of the list's groups in drawing order (kept by the list tiers).
    std::function<std::vector<SessionSummary>()> drawnSessions;

    const std::optional<SessionListFold> &sessionListFold() const {
        return track(sessionListFold_, &WindowFlags::sessionListFoldChanged);
    }
    // Always tells observers.
    void setSessionListExpanded(bool expanded);
    // The stored choice while the open list is as empty (or not) as when it was made; else
    // expanded exactly when nothing is open and the window has restored.
    bool isSessionListExpanded() const;

    const std::unordered_set<UserProjectID> &openProjectEarlier() const {
        return track(openProjectEarlier_, &WindowFlags::openProjectEarlierChanged);
    }
    void setOpenProjectEarlier(std::unordered_set<UserProjectID> projects);

    // --- The New Session sheet's starting fields ---

    bool newSessionVisible() const {
        return track(newSessionVisible_, &WindowFlags::newSessionVisibleChanged);
    }
    void setNewSessionVisible(bool visible);
    const std::optional<std::filesystem::path> &newSessionDirectory() const {
        return track(newSessionDirectory_, &WindowFlags::newSessionDirectoryChanged);
    }
    void setNewSessionDirectory(std::optional<std::filesystem::path> folder);
    const std::optional<MachineID> &newSessionMachine() const {
        return track(newSessionMachine_, &WindowFlags::newSessionMachineChanged);
    }
    void setNewSessionMachine(std::optional<MachineID> machine);
    const std::optional<UserProjectID> &newSessionProject() const {
        return track(newSessionProject_, &WindowFlags::newSessionProjectChanged);
    }
    void setNewSessionProject(std::optional<UserProjectID> project);

    // --- Folders and the filter ---

    // Stores a session's new folder (or clears it) and refreshes the session from the store.
    void relocate(const SessionSummary &session, std::optional<std::filesystem::path> folder);
    // The folder proposed for a new project or session: the one selected row's, else the
    // front session's; none on a remote computer or when the project folder is missing.
    std::optional<std::filesystem::path> suggestedProjectDirectory() const;
    // A computer's most recent project folders (none: this computer); empty when the store
    // cannot answer.
    QCoro::Task<std::vector<ProjectRef>> recentProjects(int limit,
                                                        std::optional<MachineID> machine);
    static SessionFilter recentProjectsFilter(const std::optional<MachineID> &machine);

    // --- Format notices ---

    // The runner's format notices; none without a runner or a format watch.
    std::vector<FormatNotice> formatNotices() const;
    // Dismisses the notice for good, in every window and after a relaunch; nothing without a
    // runner or a format watch.
    void dismiss(const FormatNotice &notice);

Q_SIGNALS:
    void sessionListFoldChanged();
    void openProjectEarlierChanged();
    void newSessionVisibleChanged();
    void newSessionDirectoryChanged();
    void newSessionMachineChanged();
    void newSessionProjectChanged();

private:
    static QCoro::Task<> relocateIn(QPointer<WindowFlags> self, SessionKey key,
                                    std::optional<std::filesystem::path> folder);

    Services services_;
    Facets facets_;
    std::optional<SessionListFold> sessionListFold_;
    std::unordered_set<UserProjectID> openProjectEarlier_;
    bool newSessionVisible_ = false;
    std::optional<std::filesystem::path> newSessionDirectory_;
    std::optional<MachineID> newSessionMachine_;
    std::optional<UserProjectID> newSessionProject_;
};

} // namespace corvane::ui
