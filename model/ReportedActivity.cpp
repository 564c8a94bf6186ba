/*
 * Words the reasons for attention, chooses between two reports of one session, and hashes the
 * activity types. The hash of a report is built from those of its state and its reason, so the
 * three must stay in step with equality.
 */
#include "model/ReportedActivity.h"

#include "model/Hashing.h"

namespace corvane {

std::string_view AttentionReason::summary() const {
    switch (kind_) {
    case Kind::permissionRequested:
        return "Needs permission";
    case Kind::waitingForInput:
        return "Needs an answer";
    case Kind::exitedUnexpectedly:
        break;
    }
    return "Exited unexpectedly";
}

// Ties go to the first argument, so order matters: with no attention on either side, b is chosen
// only when it runs and a does not.
ReportedActivity ReportedActivity::louder(const ReportedActivity &a, const ReportedActivity &b) {
    if (a.attention)
        return a;
    if (b.attention)
        return b;
    if (b.state.kind() == SessionState::Kind::running &&
        a.state.kind() != SessionState::Kind::running) {
        return b;
    }
    return a;
}

} // namespace corvane

std::size_t
std::hash<corvane::SessionState>::operator()(const corvane::SessionState &state) const noexcept {
    std::size_t seed = 0;
    corvane::hashCombine(seed, static_cast<int>(state.kind()));
    // Other kinds carry no status, so skipping it loses nothing.
    if (state.kind() == corvane::SessionState::Kind::exited) {
        corvane::hashCombine(seed, state.exitStatus());
    }
    return seed;
}

std::size_t std::hash<corvane::AttentionReason>::operator()(
    const corvane::AttentionReason &reason) const noexcept {
    std::size_t seed = 0;
    corvane::hashCombine(seed, static_cast<int>(reason.kind()));
    if (reason.exitStatus())
        corvane::hashCombine(seed, *reason.exitStatus());
    return seed;
}

std::size_t std::hash<corvane::ReportedActivity>::operator()(
    const corvane::ReportedActivity &activity) const noexcept {
    return corvane::hashValues(activity.state, activity.attention);
}
