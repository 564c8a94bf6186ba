#pragma once

#include "CorvaneUI/Kit/ObservableObject.h"

#include "model/ExecutionID.h"
#include "model/SessionKey.h"
#include "model/SessionSummary.h"

#include <functional>
#include <optional>

namespace corvane::ui {

class OpenSessions;
class RunLookup;
class ShellActions;
class WindowForeignViews;
class WindowSaving;
class WindowTabs;

// Closing a session's tab from a window: a session that still runs, is pinned, has shells
// beside it or waits for its computer is put away (it stays open for the application, this
// window stops showing it); any other is dropped from the shared open list. Also the tab a
// shell needs beside its session.
class WindowClosing : public ObservableObject {
    Q_OBJECT
public:
    // The shared open list and the runs; absent in reduced set-ups.
    struct Services {
        OpenSessions *openSessions = nullptr;
        const RunLookup *lookup = nullptr;
    };

    // The tabs a close changes, and what keeps a tab open: its shells, a computer it waits for.
    struct Facets {
        WindowTabs &tabs;
        ShellActions &shellActions;
        WindowForeignViews &foreignViews;
        WindowSaving &saving;
    };

    WindowClosing(Services services, Facets facets);

    // Asks nothing and shows nothing: the questions come before it.
    void close(const SessionSummary &session);
    // The front session, when there is one.
    void closeOpenSession();
    // Makes sure a session has a tab so that a shell can stand beside it.
    void listForShell(const SessionSummary &session);
    // Whether the session must stay open for the application when a window closes it.
    bool mustStayOpen(const SessionSummary &entry) const;

    // The two ways a tab goes, kept by the tab actions: `putAway(key, released)` takes the tab
    // out of this window only; `drop(key, released)` takes it out of the shared open list and
    // this window's use order. Both let the runner forget the released key's ended run.
    std::function<void(const SessionKey &key, const SessionKey &released)> putAway;
    std::function<void(const SessionKey &key, const SessionKey &released)> drop;
    // The tabs of another window that shows the key, if any: a tab another window holds is
    // handed back to it. Unset: no other window.
    std::function<WindowTabs *(const SessionKey &key)> tabsShowing;

private:
    Services services_;
    Facets facets_;
};

} // namespace corvane::ui
