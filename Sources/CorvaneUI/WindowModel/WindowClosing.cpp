/*
 * Closes a session's tab by one of two routes. close looks the session up in the shared list and
 * asks mustStayOpen, then either calls putAway and stops, or calls drop, gives the tab up and
 * saves the window. listForShell goes the other way and adds a missing session to that list.
 */
#include "CorvaneUI/WindowModel/WindowClosing.h"
#include "CorvaneUI/WindowModel/ShellActions.h"

#include "CorvaneUI/Browser/OpenSessions.h"
#include "CorvaneUI/Runner/RunLookup.h"
#include "CorvaneUI/WindowModel/WindowForeignViews.h"
#include "CorvaneUI/WindowModel/WindowSaving.h"
#include "CorvaneUI/WindowModel/WindowTabs.h"

#include <algorithm>

namespace corvane::ui {

WindowClosing::WindowClosing(Services services, Facets facets)
    : services_(services), facets_(facets) {}

bool WindowClosing::mustStayOpen(const SessionSummary &entry) const {
    if (OpenSessions::isPinned(entry) || facets_.shellActions.holdsShells(entry))
        return true;
    if (const RunLookup *lookup = services_.lookup; lookup && lookup->runningKey(entry))
        return true;
    return facets_.foreignViews.isAwaitingServer(entry);
}

void WindowClosing::close(const SessionSummary &session) {
    OpenSessions *open = services_.openSessions;
    WindowTabs &tabs = facets_.tabs;
    const SessionKey key = session.key();
    // Holds a copy, because drop may change the list the entry sits in.
    std::optional<SessionSummary> entry;
    if (open) {
        const std::vector<SessionSummary> &sessions = open->sessions();
        auto found = std::find_if(sessions.begin(), sessions.end(),
                                  [&key](const SessionSummary &s) { return s.key() == key; });
        if (found != sessions.end())
            entry = *found;
    }
    // A session neither listed nor held by these tabs has nothing to close.
    if (!entry && !tabs.holds(key))
        return;
    std::optional<SessionKey> held;
    if (const RunLookup *lookup = services_.lookup)
        held = lookup->heldKey(session);
    // A run may hold the session under another key: for key A held as B, B is released; with no
    // held key, A itself is.
    const SessionKey released = held.value_or(key);

    // The test applies to listed sessions; one held by the tabs alone goes straight to the drop.
    if (entry && mustStayOpen(*entry)) {
        if (putAway)
            putAway(key, released);
        return;
    }
    // Who shows it is asked before the drop, which may forget that too.
    const bool heldElsewhere = tabs.isHeldElsewhere(key);
    WindowTabs *holder = heldElsewhere && tabsShowing ? tabsShowing(key) : nullptr;
    if (drop)
        drop(key, released);
    if (holder)
        holder->relinquish(key, {});
    tabs.relinquish(key, {key});
    facets_.saving.saveWindowState();
}

void WindowClosing::closeOpenSession() {
    if (const auto &front = facets_.tabs.openSession()) {
        // A copy, since close changes the tabs the front is read from.
        SessionSummary session = *front;
        close(session);
    }
}

void WindowClosing::listForShell(const SessionSummary &session) {
    OpenSessions *open = services_.openSessions;
    if (!open || open->contains(session.key()))
        return;
    open->add(session);
    facets_.tabs.noteUse(session.key());
    facets_.saving.saveWindowState();
}

} // namespace corvane::ui
