#pragma once

#include "CorvaneUI/Kit/ObservableObject.h"
#include "CorvaneUI/Settings/WelcomePresentation.h"
#include "CorvaneUI/Settings/WelcomeRows.h"
#include "CorvaneUI/WindowModel/FacetParts.h"

#include "model/ProjectKey.h"
#include "model/SessionSummary.h"

#include <QCoro/QCoroTask>
#include <QPointer>

#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace corvane::ui {

class EarlierFolds;
class IndexStatus;
class WelcomeState;

// The welcome a new installation shows in place of the workspace, with the newest folders of
// the list opened beside it, until the first session is opened.
class WelcomePane : public ObservableObject {
    Q_OBJECT
public:
    enum class Pane { waiting, welcome, none };

    // Whether the installation is new, the store asked off the main thread whether a session
    // was ever opened, the runner's runs, resuming, hosting and agents (absent without a
    // runner), and whether the index has settled.
    struct Services {
        WelcomeState *welcome = nullptr;
        core::SessionStore *store = nullptr;
        Background *background = nullptr;
        const RunLookup *lookup = nullptr;
        const RunResuming *resuming = nullptr;
        const ElsewhereSessions *elsewhere = nullptr;
        const RunHosting *hosting = nullptr;
        const AgentInstallations *installations = nullptr;
        IndexStatus *indexStatus = nullptr;
    };

    // The sidebar's list and its folds.
    struct Facets {
        SessionBrowserModel &browser;
        EarlierFolds &folds;
    };

    WelcomePane(Services services, Facets facets);

    // Decides once, for every window, whether this installation is new.
    QCoro::Task<> decideWelcome();
    Pane welcomePane() const;
    // The list's rows on this computer, in list order, and what the welcome reads of them;
    // made again only when the list changed.
    std::shared_ptr<const WelcomeRows> welcomeRows() const;
    bool showsWelcomeListNote() const;
    bool welcomeSessionsOutliveTheApp() const;
    // The most recently active row that can be picked up again.
    std::optional<SessionSummary> welcomeContinueTarget() const;
    // What the welcome view shows; every agent on this computer is in its map.
    WelcomePresentation welcomePresentation() const;

    const std::set<ProjectKey> &welcomeOpenedGroups() const {
        return track(welcomeOpenedGroups_, &WelcomePane::welcomeOpenedGroupsChanged);
    }
    void openNewestFoldersForWelcome();
    // At most three folders on this computer and, past the first, eight sessions in all.
    static std::set<ProjectKey> newestFolders(const std::vector<ProjectGroup> &groups);

    bool welcomeSheetVisible() const {
        return track(welcomeSheetVisible_, &WelcomePane::welcomeSheetVisibleChanged);
    }
    void showWelcome();
    void setWelcomeSheetVisible(bool visible);

Q_SIGNALS:
    void welcomeOpenedGroupsChanged();
    void welcomeSheetVisibleChanged();

private:
    Services services_;
    Facets facets_;
    std::set<ProjectKey> welcomeOpenedGroups_;
    bool welcomeSheetVisible_ = false;
    // What welcomeRows() made last, for the list it was made of.
    mutable std::shared_ptr<const WelcomeRows> madeRows_;
};

} // namespace corvane::ui
