#pragma once

#include "CorvaneUI/Kit/ObservableObject.h"
#include "CorvaneUI/WindowModel/FacetParts.h"

#include "CorvaneCore/Files/FolderPaths.h"

#include <QCoro/QCoroTask>
#include <QPointer>

#include <filesystem>
#include <memory>

namespace corvane::core {
class SubfolderReading;
} // namespace corvane::core

namespace corvane::ui {

class FileServices;
class NewSessionEntry;
class SessionSwitcherModel;
class TabOpening;
class WindowArtifacts;
class WindowTabs;

// The window's quick switcher: the model it keeps for the window's life, showing it, acting on
// its selection and on a chosen folder. Hiding goes through the tabs' `hideSwitcher`, which
// stops the model.
class WindowSwitcher : public ObservableObject {
    Q_OBJECT
public:
    // What the switcher's model searches with (the store, off the main thread, debounced by
    // the sleeper, and the window's reader of typed folders, starting at home); the computers
    // a folder is on, and the file services that make a typed folder.
    struct Services {
        core::SessionStore *store = nullptr;
        Background *background = nullptr;
        Sleeper *sleeper = nullptr;
        std::shared_ptr<core::SubfolderReading> folders;
        std::filesystem::path home;
        MachinesModel *machines = nullptr;
        FileServices *fileServices = nullptr;
    };

    WindowSwitcher(Services services, WindowTabs &tabs, TabOpening &opening,
                   WindowArtifacts &artifacts, NewSessionEntry &newSession);
    ~WindowSwitcher() override;

    SessionSwitcherModel &switcher() { return *switcher_; }
    const SessionSwitcherModel &switcher() const { return *switcher_; }

    // Counts the showings, so that the panel's field takes the keyboard again each time.
    const int &focusSwitcherToken() const {
        return track(focusSwitcherToken_, &WindowSwitcher::focusSwitcherTokenChanged);
    }

    // Opens the switcher with an empty query, or pulls the keyboard back into it.
    void showSwitcher();
    // Acts on the selected row: a folder, a page or a session, with the plain (true) or the
    // alternate action. A typed path still resolving is waited for first.
    void openSwitcherSelection(bool resuming);
    // A folder with sessions scopes the switcher to it; one without opens a new session there;
    // one to make is made and a new session opened in it, only when asked (`making`).
    void chooseFolder(const core::FolderChoice &choice, bool making);
    // The menu's New Session while the switcher is up (the New Session entry's
    // `showFromSwitcher`): a typed path still resolving is waited for; a selected folder without
    // sessions, or one to make, is chosen with making allowed; otherwise the switcher closes and
    // the sheet opens on the folder in view, or on the suggested place when there is none.
    void newSessionFromMenu();

Q_SIGNALS:
    void focusSwitcherTokenChanged();

private:
    static QCoro::Task<> openWhenSettled(QPointer<WindowSwitcher> self, bool resuming);
    static QCoro::Task<> newSessionWhenSettled(QPointer<WindowSwitcher> self);
    static QCoro::Task<> startInNewFolder(QPointer<WindowSwitcher> self,
                                          std::filesystem::path folder);

    Services services_;
    WindowTabs &tabs_;
    TabOpening &opening_;
    WindowArtifacts &artifacts_;
    NewSessionEntry &newSession_;
    std::unique_ptr<SessionSwitcherModel> switcher_;
    int focusSwitcherToken_ = 0;
};

} // namespace corvane::ui
