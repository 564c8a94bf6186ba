#pragma once

#include "CorvaneUI/Browser/SessionRowIndex.h"
#include "CorvaneUI/Kit/ObservableObject.h"
#include "CorvaneUI/WindowModel/FacetParts.h"
#include "CorvaneUI/WindowModel/WindowRules.h"

#include "model/Date.h"
#include "model/Execution.h"
#include "model/SessionKey.h"
#include "model/SessionSummary.h"

#include <QCoro/QCoroTask>
#include <QPointer>

#include <functional>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace corvane::ui {

class TabOpening;
class WindowTabs;
class WindowSaving;

// Keeps the window's tabs and front session in step with the rows of the sidebar's query and
// with what the runner knows: refreshed summaries, newly pinned sessions, launches bound to the
// conversation their agent writes, and tabs whose lost process the runner holds again. Only the
// primary window changes which sessions are open; every window refreshes what it shows.
class WindowRows : public ObservableObject {
    Q_OBJECT
public:
    using KeySet = std::unordered_set<SessionKey>;

    // The shared open list the tabs are kept in; the runner's runs and shells the tabs follow,
    // the survey told of the tabs, the stopping that forgets ended runs and the views whose
    // themes a bound launch hands on (all absent without a runner); the computers the window
    // shows, whose pinned sessions get tabs (absent: no other computer's do); the store read off
    // the main thread, and the clock pins settle and shell tabs are dated by.
    struct Services {
        OpenSessions *openSessions = nullptr;
        const MachinesModel *machines = nullptr;
        const RunLookup *lookup = nullptr;
        RunViews *views = nullptr;
        SessionShells *shells = nullptr;
        RunSurvey *survey = nullptr;
        RunStopping *stopping = nullptr;
        core::SessionStore *store = nullptr;
        Background *background = nullptr;
        const WallClock *clock = nullptr;
    };

    // The tabs, the opening that prunes a tab nothing keeps any more, and the saving.
    struct Facets {
        WindowTabs &tabs;
        TabOpening &opening;
        WindowSaving &saving;
    };

    using PendingPins = std::unordered_map<SessionKey, PendingPin>;

    WindowRows(Services services, const WindowID &window, Facets facets);

    // Pin changes not yet seen in the index, written when the user pins or unpins; every row
    // the window takes in shows them until the index catches up.
    const PendingPins &pendingPins() const { return pendingPins_; }
    void setPendingPin(const SessionKey &key, PendingPin pin) { pendingPins_[key] = pin; }
    // A summary with the pin the user asked for, while the index has not caught up.
    SessionSummary overlayPendingPin(const SessionSummary &summary);

    // The keys of the last delivery of rows that listed other sessions than the one before;
    // absent until the first.
    const std::shared_ptr<const SessionRowIndex> &rowKeysSeen() const {
        return track(rowKeysSeen_, &WindowRows::rowKeysSeenChanged);
    }
    // Launch tabs whose binding to a conversation is under way.
    const KeySet &binding() const { return binding_; }

    // `index`: where each of `rows` stands, as the store's observation made it; rows without
    // one (or with one made for other rows) are indexed here.
    void reconcile(const std::vector<SessionSummary> &rows,
                   std::shared_ptr<const SessionRowIndex> index = nullptr);
    void settleLostMarks();
    void bindLaunchedTabs();
    void hostedSurveyed();
    void releaseEndedSessions();
    // Lets the runner forget a session's ended run once no tab and no window stands for it.
    void releaseIfEnded(const SessionKey &key);
    // Puts an updated summary into the tab list and the front.
    void refresh(const SessionSummary &summary);
    // The thread following, made after the rows (the primary window's work on each delivery):
    // moving tabs to their thread's current row, then folding duplicate tabs when the rows
    // listed other keys. Unset hooks do nothing.
    std::function<void(const std::vector<SessionSummary> &rows)> followThreads;
    std::function<void()> foldThreads;
    // Lists the sessions running here as tabs (another facet's work; unset does nothing).
    std::function<void()> listRunningSessionsHook;
    // The tabs of another window that shows the key, if any: a replaced tab another window shows
    // in front is replaced there too. Unset: no other window.
    std::function<WindowTabs *(const SessionKey &key)> tabsShowing;
    void listRunningSessions() {
        if (listRunningSessionsHook)
            listRunningSessionsHook();
    }

    // Gives a tab to every session that has shells beside it and no tab yet: shells adopted
    // before their session was listed, under an earlier segment's key, or for a conversation
    // the index has not written yet.
    QCoro::Task<> listShellTabs();
    // The tab for shells whose session neither the window nor the store knows.
    static SessionSummary shellTab(const SessionKey &key, const Execution &first, Date now);

    // Reads again from the store the summaries of those keys the window shows (its front or an
    // open tab) and puts them in, so a change just written shows at once; the sidebar's rows
    // follow with the list's next query. A failed read is thrown to the caller.
    QCoro::Task<> refreshShown(std::vector<SessionKey> keys);
    // Whether the window shows the session: as its front or as an open tab.
    bool isShown(const SessionKey &key) const;

    // Replaces the first open tab of the keys by the summary, keeping its place.
    void replaceTab(const std::vector<SessionKey> &keys, const SessionSummary &summary);

Q_SIGNALS:
    void rowKeysSeenChanged();

private:
    static QCoro::Task<> bind(QPointer<WindowRows> self, SessionKey launch,
                              std::vector<SessionKey> threads);
    // The store's summary of the key; none when it has none or the read fails.
    static QCoro::Task<std::optional<SessionSummary>>
    storedSession(core::SessionStore *store, Background *background, SessionKey key);
    void handOnTheme(const SessionKey &launch, const SessionKey &conversation);
    // Whether a row's computer is one the window shows (this computer always is).
    bool showsComputerOf(const SessionSummary &row) const;
    static QCoro::Task<> forget(QPointer<WindowRows> self, SessionKey key);
    static QCoro::Task<> listShellTabsOf(QPointer<WindowRows> self);
    static QCoro::Task<> refreshShownOf(QPointer<WindowRows> self, std::vector<SessionKey> keys);
    void listShellTabsLater();
    bool followKeys(std::shared_ptr<const SessionRowIndex> index);

    Services services_;
    const WindowID &window_;
    Facets facets_;
    PendingPins pendingPins_;
    std::shared_ptr<const SessionRowIndex> rowKeysSeen_;
    KeySet binding_;
};

} // namespace corvane::ui
