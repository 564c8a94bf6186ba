#pragma once

#include "CorvaneUI/Kit/ObservableObject.h"
#include "CorvaneUI/WindowModel/FacetParts.h"

#include "model/MachineID.h"
#include "model/ProjectRef.h"
#include "model/ProviderInstance.h"
#include "model/SessionKey.h"
#include "model/SessionSummary.h"
#include "model/UserProjectID.h"

#include <QCoro/QCoroTask>
#include <QPointer>

#include <filesystem>
#include <optional>
#include <vector>

namespace corvane::ui {

class TabOpening;
class WindowRows;

// Starting a brand-new agent session from the window: the runner launches it, the window shows
// it at once under a provisional name, its project memberships are written, and the stored row
// replaces the provisional one when the store has it.
class SessionStarting : public ObservableObject {
    Q_OBJECT
public:
    // The runner's launching that starts a session (absent without a runner), the clock its
    // provisional row and memberships are dated by, and the store its memberships are written to,
    // off the main thread.
    struct Services {
        RunLaunching *launching = nullptr;
        const WallClock *clock = nullptr;
        core::SessionStore *store = nullptr;
        Background *background = nullptr;
    };

    // The tab a start opens, the listed folders it looks in, and the rows it refreshes.
    struct Facets {
        TabOpening &opening;
        SessionBrowserModel &browser;
        WindowRows &rows;
    };

    SessionStarting(Services services, Facets facets);

    // Whether the new-session sheet is shown.
    bool newSessionVisible() const {
        return track(newSessionVisible_, &SessionStarting::newSessionVisibleChanged);
    }
    void setNewSessionVisible(bool visible);

    // Returns at once; the launch and what follows run on a task of their own that the window
    // never cancels. Without a runner nothing happens and the sheet stays open.
    void startSession(std::filesystem::path folder, ProviderInstance instance,
                      std::vector<UserProjectID> projects, std::vector<UserProjectID> keptOut);

    // The project of the first group in the window's list that stands for the folder on that
    // computer (none: this computer).
    std::optional<ProjectRef> knownProject(const std::filesystem::path &folder,
                                           const std::optional<MachineID> &machine) const;
    // The same lookup over given groups.
    static std::optional<ProjectRef> knownProject(const std::vector<ProjectGroup> &groups,
                                                  const std::filesystem::path &folder,
                                                  const std::optional<MachineID> &machine);

    // "New Claude Code session" for a key that names the agent's conversation, "Codex · starting"
    // for a launch not yet bound to one.
    static std::string provisionalName(const SessionKey &key, ProviderID provider);
    // The row shown until the index has the session.
    static SessionSummary provisionalSummary(const SessionKey &key,
                                             const std::filesystem::path &folder,
                                             ProviderID provider, Date at,
                                             std::optional<ProjectRef> project);

Q_SIGNALS:
    void newSessionVisibleChanged();

private:
    static QCoro::Task<> start(QPointer<SessionStarting> self, std::filesystem::path folder,
                               ProviderInstance instance, std::vector<UserProjectID> projects,
                               std::vector<UserProjectID> keptOut);

    Services services_;
    Facets facets_;
    bool newSessionVisible_ = false;
};

} // namespace corvane::ui
