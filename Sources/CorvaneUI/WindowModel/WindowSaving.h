#pragma once

#include "CorvaneUI/Kit/MainTask.h"
#include "CorvaneUI/Kit/ObservableObject.h"
#include "CorvaneUI/WindowModel/FacetParts.h"
#include "CorvaneUI/WindowModel/WindowState.h"

#include "model/SessionSummary.h"

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace corvane::ui {

class WindowLayout;
class WindowTabs;

// Saving the window's state after a short quiet period, writing what is pending when the
// window stops, removing the state of a window closed for good, and the restore of the saved
// state when the window starts. Nothing is saved before the restore has ended.
class WindowSaving : public ObservableObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds quietPeriod{400};

    // The store the state is kept in, read and written off the main thread, the sleeper that
    // times the quiet period, the open list and runs a saved state records, and the stopping
    // whose quitting keeps no run for the next start.
    struct Services {
        core::SessionStore *store = nullptr;
        Background *background = nullptr;
        Sleeper *sleeper = nullptr;
        OpenSessions *openSessions = nullptr;
        const RunLookup *lookup = nullptr;
        const RunStopping *stopping = nullptr;
    };

    // What the saved state is made from and given back to: the tabs and the layout.
    struct Facets {
        WindowTabs &tabs;
        WindowLayout &layout;
    };

    WindowSaving(Services services, const WindowID &window, Facets facets);

    const std::optional<WindowState> &pendingState() const {
        return track(pendingState_, &WindowSaving::pendingStateChanged);
    }
    bool hasRestored() const { return track(hasRestored_, &WindowSaving::hasRestoredChanged); }
    bool isRestoring() const { return track(isRestoring_, &WindowSaving::isRestoringChanged); }
    bool saveHeldOff() const { return track(saveHeldOff_, &WindowSaving::saveHeldOffChanged); }

    // The store key of this window's state.
    std::string stateKey() const;

    // Asks for a save: captures the state now and writes it after the quiet period, unless a
    // newer request comes first. Before the restore has ended the request is only remembered.
    void saveWindowState();
    // Saves after a front opened, revealed or given up (a follower of the tabs' front).
    void followFront();
    // The window's state now.
    WindowState currentWindowState() const;
    // Writes the pending state at once, if there is one; never captures a new state.
    void flushWindowState();
    // Removes this window's saved state.
    void discardWindowState();
    // Whether a window that stops now is gone for good (its saved state then goes too).
    bool closingForGood() const;
    // Writes the state at once when the window has restored; for the quit.
    QCoro::Task<> saveForQuit();

    // Reads the window's saved state and brings the window back; once per model.
    QCoro::Task<> restore();

    // Reads and decodes the state under the key: absent when none is stored or it does not
    // decode; a store error is thrown.
    QCoro::Task<std::optional<WindowState>> savedState(std::string key);
    // Encodes and stores the state; a failure is logged, never thrown.
    static QCoro::Task<> write(WindowState state, std::string key, core::SessionStore *store,
                               Background *background);

    // The saved entry of an open session whose process may outlive the application.
    std::optional<WindowState::Unended> unendedEntry(const SessionSummary &session) const;
    // Whether a tab is a view onto a tmux that is not the application's, waiting for its
    // machine included (told by the foreign views' owner).
    bool isForeignView(const SessionKey &key) const;
    std::function<bool(const SessionKey &)> isAwaitingMachine;

    // Facets whose state is saved with the window add their fields to every capture.
    void addContributor(std::function<void(WindowState &)> contribute);

    // The restore's steps that belong to other facets. `restoreTabs` rebuilds the primary
    // window's tabs and front session from the state; `restoreFront` brings a saved front
    // session back; `openCollapsing` opens a window's own session with the sidebar collapsed;
    // `applyElsewhere` hands the saved filter, files and text size to their owners.
    std::function<QCoro::Task<>(WindowState state)> restoreTabs;
    std::function<QCoro::Task<>(std::optional<std::string> openSession)> restoreFront;
    std::function<void(SessionKey key)> openCollapsing;
    std::function<void(const WindowState &state)> applyElsewhere;
    // Whether the application is terminating, which decides what a closing window keeps; false
    // while the window is in no registry.
    std::function<bool()> applicationTerminating;

Q_SIGNALS:
    void pendingStateChanged();
    void hasRestoredChanged();
    void isRestoringChanged();
    void saveHeldOffChanged();

private:
    QCoro::Task<> writeAfterQuiet(WindowState state, std::string key, Token token);
    void confirmSavedState();
    QCoro::Task<> confirmSavedStateReadable(Token token);
    QCoro::Task<> restoreOwnWindow(std::optional<WindowState> state);
    // The window's saved state (adopting a taken place's), or nothing after a store error.
    QCoro::Task<std::optional<std::optional<WindowState>>> readForRestore();
    QCoro::Task<> applyRestored(std::optional<WindowState> state);
    QCoro::Task<std::optional<WindowState>> adoptTakenPlace(std::optional<WindowState> own,
                                                            WindowID taken);
    void endRestore();
    void captureTabs(WindowState &state) const;
    bool savingAllowed() const;

    Services services_;
    const WindowID &window_;
    Facets facets_;
    std::optional<WindowState> pendingState_;
    TaskSlot stateSaver_{this};
    TaskSlot readCheck_{this};
    bool hasRestored_ = false;
    bool isRestoring_ = false;
    bool saveHeldOff_ = false;
    // Whether this window's saved row has been read without a store error. Until it has, a
    // save would replace a row that may still be intact with a state built without it.
    bool savedRowRead_ = false;
    std::vector<std::function<void(WindowState &)>> contributors_;
};

} // namespace corvane::ui
