#pragma once

#include "CorvaneUI/Kit/ObservableObject.h"
#include "CorvaneUI/WindowModel/FacetParts.h"

#include "CorvaneUI/Kit/WindowID.h"
#include <QCoro/QCoroTask>

#include "model/ReportedActivity.h"
#include "model/SessionKey.h"
#include "model/SessionSummary.h"
#include "model/TerminalTheme.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <unordered_set>
#include <vector>

namespace corvane::ui {

class ThemeModel;

// The window's front session, its tabs in order of use, and what is selected in the list and
// the tab strip.
class WindowTabs : public ObservableObject {
    Q_OBJECT
public:
    // The services the tabs reach: the store records opens off the main thread at the clock's
    // time; the open list and the runner's parts (the runs, their views and reports, the shells
    // that keep a tab, the sessions running elsewhere and resuming) are absent in reduced
    // set-ups.
    struct Services {
        core::SessionStore *store = nullptr;
        Background *background = nullptr;
        const WallClock *clock = nullptr;
        OpenSessions *openSessions = nullptr;
        const RunLookup *lookup = nullptr;
        const RunViews *views = nullptr;
        const RunReports *reports = nullptr;
        const SessionShells *shells = nullptr;
        const ElsewhereSessions *elsewhere = nullptr;
        const RunResuming *resuming = nullptr;
    };

    using KeySet = std::unordered_set<SessionKey>;

    WindowTabs(Services services, const WindowID &window, SessionBrowserModel &browser);

    // What the window does when a tab closes: its state is saved. The window sets it before
    // anything opens a tab; unset, it does nothing.
    std::function<void()> saveState;

    // How the front was last assigned, for the facets that follow it. A session opened or
    // revealed is previewed, noted by the runner's survey and saved with the window, even when
    // it was in front already; a restored front is previewed; after a hand-over the preview and
    // the list selection follow the new front and the window saves. Any other assignment (a
    // newer summary, a rename, a move) changes only the front.
    enum class FrontCause { set, opened, restored, givenUp };

    const std::optional<SessionSummary> &openSession() const {
        return track(openSession_, &WindowTabs::openSessionChanged);
    }
    // Announces every assignment through openSessionChanged, equal or not: the followers of the
    // front run each time.
    void setOpenSession(std::optional<SessionSummary> session, FrontCause cause = FrontCause::set);
    // The front before the latest assignment, and why that assignment was made.
    const std::optional<SessionSummary> &previousOpenSession() const {
        return previousOpenSession_;
    }
    FrontCause frontCause() const { return frontCause_; }

    // The window's sessions, most recently used first, each once.
    const std::vector<SessionKey> &useOrder() const {
        return track(useOrder_, &WindowTabs::useOrderChanged);
    }
    void setUseOrder(std::vector<SessionKey> order);
    // Puts the key first.
    void noteUse(const SessionKey &key);
    // Takes the key out of the use order.
    void forgetUse(const SessionKey &key);
    // Appends the keys not yet in the use order, in the given order.
    void extendUseOrder(const std::vector<SessionKey> &keys);

    const KeySet &listSelection() const {
        return track(listSelection_, &WindowTabs::listSelectionChanged);
    }
    void setListSelection(KeySet keys);
    const KeySet &tabSelection() const {
        return track(tabSelection_, &WindowTabs::tabSelectionChanged);
    }
    void setTabSelection(KeySet keys);
    const std::optional<SessionKey> &tabSelectionAnchor() const { return tabSelectionAnchor_; }
    void setTabSelectionAnchor(std::optional<SessionKey> key) {
        tabSelectionAnchor_ = std::move(key);
    }

    const std::optional<SessionKey> &terminalToFocus() const {
        return track(terminalToFocus_, &WindowTabs::terminalToFocusChanged);
    }
    void setTerminalToFocus(std::optional<SessionKey> key);
    const std::optional<SessionKey> &revealTarget() const {
        return track(revealTarget_, &WindowTabs::revealTargetChanged);
    }
    void setRevealTarget(std::optional<SessionKey> key);
    // Another window the root view is to bring forward.
    const std::optional<WindowID> &windowToRaise() const {
        return track(windowToRaise_, &WindowTabs::windowToRaiseChanged);
    }
    void setWindowToRaise(std::optional<WindowID> window);
    const std::optional<SessionKey> &handingOver() const { return handingOver_; }
    void setHandingOver(std::optional<SessionKey> key) { handingOver_ = std::move(key); }

    // Relations with the other windows, through the shared open list.
    bool holds(const SessionKey &key) const;
    bool isHeldElsewhere(const SessionKey &key) const;
    // When another window shows the key: asks to raise it, gives it the keyboard, answers true.
    bool claimedElsewhere(const SessionKey &key);
    void takeKeyboard(const SessionKey &key);
    void windowRaised(const WindowID &window);
    std::optional<SessionSummary> mostRecentlyUsed(const KeySet &avoiding) const;
    // The open-list entry that stands for a listed session.
    std::optional<SessionSummary> listedEntry(const SessionSummary &session) const;

    // --- Opening and giving up sessions ---

    // The one door every way of opening a session ends in: claims elsewhere, other segments of
    // the conversation, the use order, the keyboard, and (when recording) the store's open
    // record.
    void open(const SessionSummary &session, bool recordingOpen);
    // Gives up the front when it is the key (moved away, closed, its computer removed).
    void relinquish(const SessionKey &key, const KeySet &avoiding);
    // Drops a session that may no longer stay in the tab list.
    void pruneIfClosed(const SessionKey &key);
    // The quick switcher's choice of a session.
    void choose(const SessionSummary &session, bool resuming);
    void hideSwitcher();
    const bool &switcherVisible() const {
        return track(switcherVisible_, &WindowTabs::switcherVisibleChanged);
    }
    void setSwitcherVisible(bool visible);
    // Called whenever the switcher is hidden, so that its search stops.
    std::function<void()> onSwitcherStopped;
    void clearTabSelection();

    // --- Lookups for rows and tabs ---

    // The window's best summary for a key: the front, then the tabs, then the list rows.
    std::optional<SessionSummary> session(const SessionKey &key) const;
    std::optional<SessionKey> runningKey(const SessionSummary &session) const;
    TerminalTheme theme(const SessionSummary &session) const;
    ThemeModel *themes() const;
    std::optional<ReportedActivity> activity(const SessionSummary &session) const;
    bool isRunning(const SessionSummary &session) const;
    bool isRunningElsewhere(const SessionSummary &session) const;
    bool isRunningStateUnknown(const SessionSummary &session) const;
    bool hasUnreadTurn(const SessionSummary &session) const;
    bool isShownElsewhere(const SessionSummary &session) const;

    // --- The sidebar's selection ---

    void selectionChanged();
    // The Return key in the list; whether it acted.
    bool enterSelection();
    void revealByClick(const SessionSummary &session);
    void openAndResume(const SessionSummary &session);
    // Shows a session in the workspace without giving it a terminal.
    void reveal(const SessionSummary &session);
    void terminalTookFocus(const SessionKey &key);

    // What other facets do for these operations: resuming a session, and noting an open made
    // from the switcher (for the Earlier folds). Unset hooks do nothing.
    std::function<void(const SessionSummary &, std::optional<std::filesystem::path> folder)> resume;
    std::function<void(const SessionSummary &)> noteSwitcherOpen;
    // The tabs of another window that shows the key, if any: a tab another window shows gets the
    // keyboard there. Unset: no other window.
    std::function<WindowTabs *(const SessionKey &key)> tabsShowing;

    // Brings the saved front session back when the window has none yet, then selects the
    // front in the list.
    QCoro::Task<> restoreFront(std::optional<std::string> saved, std::vector<SessionSummary> tabs);

private:
    // Resumes a session whose folder the index saw missing once a look off the main thread
    // found one of its folders still there; else reveals it.
    static QCoro::Task<> resumeIfAFolderIsLeft(QPointer<WindowTabs> self, SessionSummary session);

public:
Q_SIGNALS:
    void openSessionChanged();
    void useOrderChanged();
    void listSelectionChanged();
    void tabSelectionChanged();
    void terminalToFocusChanged();
    void revealTargetChanged();
    void windowToRaiseChanged();
    void switcherVisibleChanged();

private:
    Services services_;
    const WindowID &window_;
    SessionBrowserModel &browser_;
    std::optional<SessionSummary> openSession_;
    std::optional<SessionSummary> previousOpenSession_;
    FrontCause frontCause_ = FrontCause::set;
    std::vector<SessionKey> useOrder_;
    KeySet listSelection_;
    KeySet tabSelection_;
    std::optional<SessionKey> tabSelectionAnchor_;
    std::optional<SessionKey> terminalToFocus_;
    std::optional<SessionKey> revealTarget_;
    std::optional<WindowID> windowToRaise_;
    std::optional<SessionKey> handingOver_;
    bool switcherVisible_ = false;
};

} // namespace corvane::ui
