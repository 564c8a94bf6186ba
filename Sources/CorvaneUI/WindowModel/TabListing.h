#pragma once

#include "model/SessionSummary.h"

namespace corvane::ui {

class OpenSessions;
class RunLookup;
class SessionRunner;
class SessionShells;

// Whether a session may stay in the window's tab list. They read only the shared open list, the
// runs and the shells (each absent in reduced set-ups), so that every facet asks them without
// asking another facet.
namespace TabListing {

// Whether a tab still waits for its server: marked, and no run held for it. A held run ends the
// waiting for every reader before the mark itself goes.
bool isAwaitingServer(const OpenSessions *open, const RunLookup *lookup,
                      const SessionSummary &session);

// Whether a session may stay in the tab list: pinned, waiting for its server or marked lost,
// with shells, or held by a run. Without the runs and shells every session may.
bool isListable(const OpenSessions *open, const RunLookup *lookup, const SessionShells *shells,
                const SessionSummary &session);

// The same over the runner's runs and shells, for the callers that still hold the runner.
bool isAwaitingServer(const OpenSessions *open, const SessionRunner *runner,
                      const SessionSummary &session);
bool isListable(const OpenSessions *open, const SessionRunner *runner,
                const SessionSummary &session);

} // namespace TabListing

} // namespace corvane::ui
