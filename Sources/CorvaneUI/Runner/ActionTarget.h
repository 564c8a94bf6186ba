#pragma once

#include "model/ExecutionID.h"
#include "model/MachineID.h"
#include "model/SessionKey.h"
#include "model/SessionSummary.h"

#include <optional>

namespace corvane::ui {

class RunLookup;

// What a gesture acts on, filled in completely when the gesture is made: the session, the key
// its live run is filed under and that run's execution (none while nothing runs it here), and
// the computer it runs on (none for this one). An action that waits hands it down and, after
// each wait, asks whether it is still current, so that it never acts on what is in front then,
// nor on a run that came in the place of the one the gesture was made on.
struct ActionTarget {
    SessionSummary session;
    std::optional<SessionKey> run;
    std::optional<ExecutionID> execution;
    std::optional<MachineID> machine;

    // The session's target as the runs stand now; without a lookup it has no run.
    static ActionTarget of(const SessionSummary &session, const RunLookup *lookup);

    const SessionKey &key() const { return session.key(); }
    // The key its run is filed under, else the session's own.
    const SessionKey &runKey() const { return run ? *run : session.key(); }
    // Whether no other run took the place of the one the gesture saw: that run is still filed
    // under its key with the same execution (ended or not) and no other run of the session is
    // live; or, where none ran, none runs it now.
    bool isCurrent(const RunLookup *lookup) const;

    bool operator==(const ActionTarget &) const = default;
};

} // namespace corvane::ui
