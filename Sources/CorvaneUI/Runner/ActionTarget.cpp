/*
 * Captures which run a gesture saw, then judges it later by taking a second capture and comparing.
 */
#include "CorvaneUI/Runner/ActionTarget.h"

#include "CorvaneUI/Runner/RunLookup.h"

namespace corvane::ui {

ActionTarget ActionTarget::of(const SessionSummary &session, const RunLookup *lookup) {
    ActionTarget target{session, std::nullopt, std::nullopt, session.machine()};
    if (!lookup)
        return target;
    target.run = lookup->runningKey(session);
    // A key without an entry leaves the execution empty and keeps the session's own machine.
    if (const RunTable::Running *running = target.run ? lookup->entry(*target.run) : nullptr) {
        target.execution = running->id();
        if (const auto &machine = running->execution.host().machine())
            target.machine = machine;
    }
    return target;
}

bool ActionTarget::isCurrent(const RunLookup *lookup) const {
    const ActionTarget now = of(session, lookup);
    // Without a lookup the new capture has no run either, so the answer is true.
    if (!run || !lookup)
        return !now.run;
    const RunTable::Running *running = lookup->entry(*run);
    return running && running->id() == execution && (!now.run || *now.run == *run);
}

} // namespace corvane::ui
