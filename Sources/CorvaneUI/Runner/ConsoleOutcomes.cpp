/*
 * Builds the ways a resume or a start can end, one factory for each. A factory begins with a
 * default outcome, sets `kind`, and moves its argument into the one field that goes with that
 * kind. The other fields stay at their defaults, so a reader must look at `kind` before it takes a
 * key, reason, prompt or error.
 */
#include "CorvaneUI/Runner/ConsoleOutcomes.h"

namespace corvane::ui {

ResumeOutcome ResumeOutcome::alreadyRunning(SessionKey key) {
    ResumeOutcome outcome;
    outcome.kind = Kind::alreadyRunning;
    outcome.key = std::move(key);
    return outcome;
}
ResumeOutcome ResumeOutcome::blocked(std::string reason) {
    ResumeOutcome outcome;
    outcome.kind = Kind::blocked;
    outcome.reason = std::move(reason);
    return outcome;
}
ResumeOutcome ResumeOutcome::runningElsewhere(core::ExternalSessionPrompt prompt) {
    ResumeOutcome outcome;
    outcome.kind = Kind::runningElsewhere;
    outcome.prompt = std::move(prompt);
    return outcome;
}
// The prompt goes into `unanswered`, not into the `prompt` field that `runningElsewhere` fills, as
// the two are of different types.
ResumeOutcome ResumeOutcome::machineDidNotAnswer(core::UnansweredMachinePrompt prompt) {
    ResumeOutcome outcome;
    outcome.kind = Kind::machineDidNotAnswer;
    outcome.unanswered = std::move(prompt);
    return outcome;
}
ResumeOutcome ResumeOutcome::launched(SessionKey key) {
    ResumeOutcome outcome;
    outcome.kind = Kind::launched;
    outcome.key = std::move(key);
    return outcome;
}
// Carries nothing but its kind: there is no key to hand out here.
ResumeOutcome ResumeOutcome::alreadyStarting() {
    ResumeOutcome outcome;
    outcome.kind = Kind::alreadyStarting;
    return outcome;
}
ResumeOutcome ResumeOutcome::failed(CorvaneError error) {
    ResumeOutcome outcome;
    outcome.kind = Kind::failed;
    outcome.error = std::move(error);
    return outcome;
}

StartOutcome StartOutcome::launched(SessionKey key) {
    StartOutcome outcome;
    outcome.kind = Kind::launched;
    outcome.key = std::move(key);
    return outcome;
}
StartOutcome StartOutcome::failed(CorvaneError error) {
    StartOutcome outcome;
    outcome.kind = Kind::failed;
    outcome.error = std::move(error);
    return outcome;
}

} // namespace corvane::ui
