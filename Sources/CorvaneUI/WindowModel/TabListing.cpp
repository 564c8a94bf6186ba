#include "CorvaneUI/WindowModel/TabListing.h"

#include "CorvaneUI/Browser/OpenSessions.h"
#include "CorvaneUI/Runner/RunLookup.h"
#include "CorvaneUI/Runner/SessionRunner.h"
#include "CorvaneUI/Terminal/SessionShells.h"

namespace corvane::ui::TabListing {

bool isAwaitingServer(const OpenSessions *open, const SessionRunner *runner,
                      const SessionSummary &session) {
    if (!open || !open->isAwaitingServer(session.key()))
        return false;
    return !runner || !runner->lookup().heldKey(session);
}

bool isListable(const OpenSessions *open, const SessionRunner *runner,
                const SessionSummary &session) {
    if (!runner)
        return true;
    if (OpenSessions::isPinned(session))
        return true;
    if (isAwaitingServer(open, runner, session) || (open && open->lostMark(session.key())))
        return true;
    SessionShells &shells = runner->shells();
    if (shells.hasShells(session.key()) || shells.starting().contains(session.key()))
        return true;
    return runner->lookup().heldKey(session).has_value();
}

} // namespace corvane::ui::TabListing
