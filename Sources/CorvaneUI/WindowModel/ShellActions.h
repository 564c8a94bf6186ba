#pragma once

#include "CorvaneUI/Kit/MainTask.h"
#include "CorvaneUI/Kit/ObservableObject.h"
#include "CorvaneUI/Kit/Park.h"
#include "CorvaneUI/WindowModel/FacetParts.h"

#include "model/ExecutionID.h"
#include "model/SessionKey.h"
#include "model/SessionSummary.h"
#include "model/Uuid.h"

#include <QCoro/QCoroTask>
#include <QPointer>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace corvane::ui {

class SessionShells;
class TabOpening;
class WindowLayout;
class WindowTabs;

// The question asked before closing shells in which a program still runs.
struct ShellClosing {
    // One shell, or every shell of a session and then the session's tab.
    using Scope = std::variant<ExecutionID, SessionSummary>;

    Uuid id = Uuid::random();
    Scope scope;
    // As the shell store reported them; never empty in a question.
    std::vector<std::string> programs;

    // "“vim” is running", "“make”, “top” and “vim” are running", "Something is running".
    static std::string running(const std::vector<std::string> &programs);
    std::string running() const { return running(programs); }
    bool operator==(const ShellClosing &) const = default;
};

// The login shells beside the window's sessions: where a new one starts, opening, showing,
// hiding and focusing them, and closing them, asking first when a program runs in one.
class ShellActions : public ObservableObject {
    Q_OBJECT
public:
    // The application's shells and the runs whose folders a new one may start in, the computers
    // they run on, where this computer's folders are looked at, and the sleeper that limits the
    // wait for their end.
    struct Services {
        SessionShells *shells = nullptr;
        const RunLookup *lookup = nullptr;
        MachinesModel *machines = nullptr;
        Background *background = nullptr;
        Sleeper *sleeper = nullptr;
    };

    ShellActions(Services services, WindowTabs &tabs, TabOpening &opening, WindowLayout &layout);

    // The application's shells; none in reduced set-ups.
    SessionShells *shells() const;
    // The key the session's shells are filed under: its tab's key in the open list, else its own.
    SessionKey ownerKey(const SessionSummary &session) const;
    std::optional<SessionKey> frontShellOwner() const;
    bool showsShells() const;
    bool holdsShells(const SessionSummary &session) const;
    // The folder a new shell starts in: on another computer the first known folder as it is,
    // here the first one that is a folder on disk.
    std::optional<std::filesystem::path> shellFolder(const SessionSummary &session) const;
    // The folders a new shell may start in, in the order they are tried.
    std::vector<std::filesystem::path> shellCandidates(const SessionSummary &session) const;
    // The first of them that is a folder on this computer's disk; blocks on the disk.
    static std::optional<std::filesystem::path>
    firstFolder(const std::vector<std::filesystem::path> &candidates);
    bool canOpenShell(const SessionSummary &session) const;
    bool canOpenShell() const;
    bool canToggleShells() const;

    void toggleShells();
    // Beside the given session (opened first when it is not in front), else the front one.
    void newShell(std::optional<SessionSummary> beside);
    void hideShells();

    // The shell whose view is to take the keyboard; the pane reports when it did.
    const std::optional<ExecutionID> &shellToFocus() const {
        return track(shellToFocus_, &ShellActions::shellToFocusChanged);
    }
    void focusShell(const ExecutionID &id);
    void focusFrontShell(const SessionKey &owner);
    void selectShell(const ExecutionID &id);
    void shellTookFocus(const ExecutionID &id);
    // Told by the workspace view: whether a shell view of the owner holds the keyboard.
    std::function<bool(const SessionKey &owner)> shellHasKeyboard;
    // Told by the workspace view: give the keyboard to the front session's terminal.
    std::function<void()> focusTerminal;
    // Closes a session's tab once its shells are gone; set by the window to its tab closing.
    std::function<void(const SessionSummary &session)> closeTab;
    // Gives a session a tab, first in the window's use order, for a shell to stand beside; set
    // by the window to its closing facet, which keeps the tabs.
    std::function<void(const SessionSummary &session)> listForShell;

    void toggleShellPlacement();
    void setShellFraction(double fraction);

    // Closing.
    const std::optional<ShellClosing> &closingShells() const {
        return track(closingShells_, &ShellActions::closingShellsChanged);
    }
    void closeShell(const ExecutionID &id);
    void closeWithShells(const SessionSummary &session);
    // Ends the shells without asking, then closes the tab when none is left.
    QCoro::Task<> closeWithShellsNow(SessionSummary session);
    // Ends every shell of the owner, after a launch under way (for up to 10 s), waiting for the
    // hang-ups (up to 7 s more); true when none is left.
    QCoro::Task<bool> endShells(SessionKey owner);
    void confirmClosingShells();
    // The question went away unanswered (Cancel, Escape): nothing closes.
    void cancelClosingShells() { setClosingShells(std::nullopt); }
    std::vector<std::string> busyShellPrograms(const SessionSummary &session) const;
    QCoro::Task<std::vector<std::string>> busyShellProgramsAsking(SessionSummary session);
    // Whether a live shell of the owner is held on a computer that is not connected.
    bool hasShellsOutOfReach(const SessionKey &owner) const;
    // Whether one of the owner's shells runs on another computer, which only asking tells about.
    bool hasRemoteShells(const SessionKey &owner) const;

Q_SIGNALS:
    void shellToFocusChanged();
    void closingShellsChanged();
    // Nothing can be done now; the view sounds the system's bell.
    void beeped();

private:
    bool isOutOfReach(const ExecutionID &id) const;
    void setClosingShells(std::optional<ShellClosing> question);
    // Looks for the shell's folder off the main thread, then starts the shell there.
    static QCoro::Task<> openInFolder(QPointer<ShellActions> self, SessionSummary target,
                                      std::vector<std::filesystem::path> candidates);
    // Starts the shell beside `target` in `folder`; without one, says why not.
    void startShell(const SessionSummary &target,
                    const std::optional<std::filesystem::path> &folder);
    static QCoro::Task<> focusNewShell(QPointer<ShellActions> self,
                                       QCoro::Task<std::optional<ExecutionID>> launch);
    // Waits until `settled` answers true, asked each time the shells or their launches change, or
    // for at most `limit`.
    QCoro::Task<> awaitShells(std::function<bool()> settled, Duration limit);
    static QCoro::Task<> wakeAfter(Sleeper &sleeper, Duration limit, Token token, Park woken);
    static QCoro::Task<> closeOne(QPointer<ShellActions> self, ExecutionID id, bool asking);
    static QCoro::Task<> closeSession(QPointer<ShellActions> self, SessionSummary session,
                                      bool asking);

    Services services_;
    WindowTabs &tabs_;
    TabOpening &opening_;
    WindowLayout &layout_;
    std::optional<ExecutionID> shellToFocus_;
    std::optional<ShellClosing> closingShells_;
};

} // namespace corvane::ui
