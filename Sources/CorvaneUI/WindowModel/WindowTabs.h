#pragma once

#include "CorvaneUI/Kit/ObservableObject.h"
#include "CorvaneUI/WindowModel/FacetParts.h"

#include "CorvaneUI/Kit/WindowID.h"

#include "model/SessionKey.h"
#include "model/SessionSummary.h"

#include <functional>
#include <optional>
#include <unordered_set>
#include <vector>

namespace corvane::ui {

// The window's front session, its tabs in order of use, and what is selected in the list and
// the tab strip, each announced by its signal; and the relations of its front and tabs with the
// other windows' through the shared open list. What opens, reveals or prunes a session is
// `TabOpening`; what a run of a session tells is the runner's lookup.
class WindowTabs : public ObservableObject {
    Q_OBJECT
public:
    // The services the tabs read: the open list every window shares, and the runner's lookup
    // that tells which run a listed session has; both absent in reduced set-ups.
    struct Services {
        OpenSessions *openSessions = nullptr;
        const RunLookup *lookup = nullptr;
    };

    using KeySet = std::unordered_set<SessionKey>;

    WindowTabs(Services services, const WindowID &window, SessionBrowserModel &browser);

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
    // front run each time. A session comes to the front through `TabOpening`, the front follows
    // its row through `refreshFront` and is given up through `relinquish`; nothing else assigns.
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
    // The front being given up, while `relinquish` hands it over: its run is not let go then.
    const std::optional<SessionKey> &handingOver() const { return handingOver_; }

    // Relations with the other windows, through the shared open list.
    bool holds(const SessionKey &key) const;
    bool isHeldElsewhere(const SessionKey &key) const;
    void windowRaised(const WindowID &window);
    std::optional<SessionSummary> mostRecentlyUsed(const KeySet &avoiding) const;
    // The open-list entry that stands for a listed session.
    std::optional<SessionSummary> listedEntry(const SessionSummary &session) const;

    // Gives up the front when it is the key (closed, put away, moved away or shown by another
    // window now, its computer removed): the most recently used tab not avoided takes its place,
    // announced with `FrontCause::givenUp`. The one way the front is given up.
    void relinquish(SessionKey key, const KeySet &avoiding);
    // The front's row changed: a newer summary of it (renamed, pinned, its conversation learned)
    // or its tab filed under a new key. When the front is `was` it takes the row without being
    // opened again (`FrontCause::set`: only the front changes); an equal row assigns nothing.
    void refreshFront(SessionKey was, SessionSummary row);

    // Whether the quick switcher shows.
    void hideSwitcher();
    const bool &switcherVisible() const {
        return track(switcherVisible_, &WindowTabs::switcherVisibleChanged);
    }
    void setSwitcherVisible(bool visible);
    // Called whenever the switcher is hidden, so that its search stops.
    std::function<void()> onSwitcherStopped;
    void clearTabSelection();

    // The window's best summary for a key: the front, then the tabs, then the list rows.
    std::optional<SessionSummary> session(const SessionKey &key) const;

    // The terminal that asked for the keyboard took it.
    void terminalTookFocus(const SessionKey &key);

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
