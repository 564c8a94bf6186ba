#pragma once

#include "CorvaneUI/WindowModel/FacetParts.h"

#include <QObject>
#include <QPointer>

#include "model/MachineID.h"
#include "model/SessionKey.h"
#include "model/SessionSummary.h"

#include <QCoro/QCoroTask>

#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace corvane::ui {

class TabOpening;
class WindowRows;
class WindowSaving;
class WindowTabs;

// Tabs that view a session running in the person's own tmux (here or on a remote computer):
// the application cannot adopt them at its next start, so the window remembers them and asks
// the runner to reopen them, a remote one once its computer answers.
class WindowForeignViews : public QObject {
    Q_OBJECT
public:
    using KeySet = std::unordered_set<SessionKey>;

    struct Facets {
        WindowTabs &tabs;
        TabOpening &opening;
        WindowRows &rows;
        WindowSaving &saving;
    };

    // The runner's resuming that reopens the views, its runs, and its hosting survey that says
    // which computers answered (all absent without a runner); the shared open list that holds
    // their tabs, and the store a moved view's session is looked up in, off the main thread.
    struct Services {
        RunResuming *resuming = nullptr;
        const RunLookup *lookup = nullptr;
        const RunHosting *hosting = nullptr;
        OpenSessions *openSessions = nullptr;
        core::SessionStore *store = nullptr;
        Background *background = nullptr;
    };

    WindowForeignViews(Services services, Facets facets);

    // Saved remote views that wait for their computer, or whose reopening is under way.
    const KeySet &awaitingMachine() const { return awaitingMachine_; }
    const KeySet &reopening() const { return reopening_; }

    // At restore, with the saved list of keys.
    void reattach(const std::vector<std::string> &saved);
    // Reopens the views that waited for a computer that answered; answers every key waiting
    // for it, those already under way included.
    KeySet reopenOn(const MachineID &machine);
    // The open list gave a session a new key.
    void moved(const SessionKey &from, const SessionKey &to);

    // At restore, with the tabs the rebuild kept for a tmux server not read yet, as things stand
    // now: the rebuild's look-ups took time, in which a server may have answered. Marks those
    // whose server still has not (this computer's survey came back incomplete, or their computer
    // is missing from either survey set) and lets the window drop each of the others that is no
    // longer listable. Nothing without a runner.
    void awaitServers(const std::vector<SessionSummary> &sessions);
    // A computer answered the runner's hosting survey: its waiting views reopen, the marks of
    // its tabs go once its hosted sessions were listed completely (taking away the tabs of
    // sessions no longer listable), and the shells beside the tabs are gathered again.
    void machineAnswered(const MachineID &machine);
    // Whether a tab still waits for its server: marked, and no run held for it. A held run ends
    // the waiting for every reader before the mark itself goes.
    bool isAwaitingServer(const SessionSummary &session) const;

private:
    bool hasRunner() const;
    // Whether the tmux server the session is held in has yet to answer the runner's survey.
    bool isUnanswered(const SessionSummary &session) const;
    static QCoro::Task<> reattachLocal(QPointer<WindowForeignViews> self,
                                       std::vector<std::string> entries);
    static QCoro::Task<> reopenEach(QPointer<WindowForeignViews> self,
                                    std::vector<SessionKey> keys);
    void finish(const SessionKey &began);

    Services services_;
    Facets facets_;
    KeySet awaitingMachine_;
    KeySet reopening_;
    // A view under reopening whose key changed: the key it began under -> the key it has now.
    std::unordered_map<SessionKey, SessionKey> moves_;
};

} // namespace corvane::ui
