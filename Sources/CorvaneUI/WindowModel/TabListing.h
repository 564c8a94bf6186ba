#pragma once

#include "model/SessionSummary.h"

namespace corvane::ui {

class OpenSessions;
class RunLookup;
class SessionShells;

// Whether a session may stay in the window's tab list. They read only the shared open list and
// the runner's lookup and shells (absent in reduced set-ups, which have no runner), so that every
// facet asks them without asking another facet.
namespace TabListing {

// Whether a tab still waits for its server: marked, and no run held for it. A held run ends the
// waiting for every reader before the mark itself goes.
bool isAwaitingServer(const OpenSessions *open, const RunLookup *lookup,
                      const SessionSummary &session);

// Whether a session may stay in the tab list: pinned, waiting for its server or marked lost,
// with shells, or held by the runner. Without a runner every session may.
bool isListable(const OpenSessions *open, const RunLookup *lookup, const SessionShells *shells,
                const SessionSummary &session);

} // namespace TabListing

} // namespace corvane::ui
