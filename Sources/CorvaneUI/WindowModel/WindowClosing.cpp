#include "CorvaneUI/WindowModel/WindowClosing.h"
#include "CorvaneUI/WindowModel/ShellActions.h"

#include "CorvaneUI/Browser/OpenSessions.h"
#include "CorvaneUI/Runner/SessionRunner.h"
#include "CorvaneUI/WindowModel/AppModel.h"
#include "CorvaneUI/WindowModel/WindowForeignViews.h"
#include "CorvaneUI/WindowModel/WindowPeers.h"
#include "CorvaneUI/WindowModel/WindowPreview.h"
#include "CorvaneUI/WindowModel/WindowTabs.h"

#include <algorithm>

namespace corvane::ui {

WindowClosing::WindowClosing(AppModel &app) : app_(app) {}

bool WindowClosing::mustStayOpen(const SessionSummary &entry) const {
    if (OpenSessions::isPinned(entry) || app_.shellActions().holdsShells(entry))
        return true;
    if (const SessionRunner *runner = app_.context().runner; runner && runner->runningKey(entry))
        return true;
    return app_.foreignViews().isAwaitingServer(entry);
}

void WindowClosing::close(const SessionSummary &session) {
    OpenSessions *open = app_.context().openSessions;
    WindowTabs &tabs = app_.tabs();
    const SessionKey key = session.key();
    std::optional<SessionSummary> entry;
    if (open) {
        const std::vector<SessionSummary> &sessions = open->sessions();
        auto found = std::find_if(sessions.begin(), sessions.end(),
                                  [&key](const SessionSummary &s) { return s.key() == key; });
        if (found != sessions.end())
            entry = *found;
    }
    if (!entry && !tabs.holds(key))
        return;
    std::optional<SessionKey> held;
    if (const SessionRunner *runner = app_.context().runner)
        held = runner->heldKey(session);
    const SessionKey released = held.value_or(key);

    if (entry && mustStayOpen(*entry)) {
        if (putAway)
            putAway(key, released);
        return;
    }
    // Who shows it is asked before the drop, which may forget that too.
    const bool heldElsewhere = tabs.isHeldElsewhere(key);
    AppModel *holder = nullptr;
    if (heldElsewhere)
        if (WindowPeers *peers = app_.windows())
            holder = peers->modelShowing(key);
    if (drop)
        drop(key, released);
    if (holder)
        holder->tabs().relinquish(key, {});
    if (tabs.holds(key)) {
        tabs.setOpenSession(tabs.mostRecentlyUsed({key}));
        app_.preview().showPreviewForOpenSession();
    }
    app_.saveWindowState();
}

void WindowClosing::closeOpenSession() {
    if (const auto &front = app_.tabs().openSession()) {
        SessionSummary session = *front;
        close(session);
    }
}

void WindowClosing::listForShell(const SessionSummary &session) {
    OpenSessions *open = app_.context().openSessions;
    if (!open || open->contains(session.key()))
        return;
    open->add(session);
    app_.tabs().noteUse(session.key());
    app_.saveWindowState();
}

} // namespace corvane::ui
