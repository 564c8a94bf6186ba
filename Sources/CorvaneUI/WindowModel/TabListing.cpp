/*
 * Decides whether a tab still waits for its server and whether it may stay listed, the second
 * answer building on the first.
 */
#include "CorvaneUI/WindowModel/TabListing.h"

#include "CorvaneUI/Browser/OpenSessions.h"
#include "CorvaneUI/Runner/RunLookup.h"
#include "CorvaneUI/Terminal/SessionShells.h"

namespace corvane::ui::TabListing {

bool isAwaitingServer(const OpenSessions *open, const RunLookup *lookup,
                      const SessionSummary &session) {
    if (!open || !open->isAwaitingServer(session.key()))
        return false;
    // Without a lookup no held run can be known, so the mark alone decides.
    return !lookup || !lookup->heldKey(session);
}

bool isListable(const OpenSessions *open, const RunLookup *lookup, const SessionShells *shells,
                const SessionSummary &session) {
    if (!lookup || !shells)
        return true;
    if (OpenSessions::isPinned(session))
        return true;
    if (isAwaitingServer(open, lookup, session) || (open && open->lostMark(session.key())))
        return true;
    // Shells still starting count too, so the tab stays before the first one is up.
    if (shells->hasShells(session.key()) || shells->starting().contains(session.key()))
        return true;
    return lookup->heldKey(session).has_value();
}

} // namespace corvane::ui::TabListing
