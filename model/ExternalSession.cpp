/*
 * Grades a session by its reported status and the age of its last update, and picks the one match
 * that stands for a whole survey. quietFor gives the age to urgency, and principal uses urgency to
 * choose between matches of the same kind. The caller passes the current time, so one pick
 * measures its candidates against the same moment.
 */
#include "model/ExternalSession.h"

#include "model/Hashing.h"
#include "model/Unicode.h"

namespace corvane {

// In seconds with fraction; negative when the update time lies after now.
std::optional<double> ExternalSession::quietFor(Date now) const {
    if (!session.updatedAt)
        return std::nullopt;
    return std::chrono::duration<double>(now - *session.updatedAt).count();
}

ExternalSession::Urgency ExternalSession::urgency(Date now) const {
    if (!session.status)
        return Urgency::unknown;
    switch (*session.status) {
    case LiveSessionRecord::Status::busy:
    case LiveSessionRecord::Status::shell:
        // Age plays no part here: only an idle status goes on to the test of quiet time below.
        return Urgency::active;
    case LiveSessionRecord::Status::waiting:
        return Urgency::waiting;
    case LiveSessionRecord::Status::idle:
        break;
    }
    // An entry that never said when it was updated gives no sign of life.
    std::optional<double> quiet = quietFor(now);
    // Reaching the limit exactly already counts as dormant. quietFor returns seconds, so the count
    // of dormantAfter must be in seconds too.
    if (!quiet || *quiet >= static_cast<double>(dormantAfter.count()))
        return Urgency::dormant;
    return Urgency::idle;
}

// A sameConversation match beats one of another kind whatever their urgency: an active match of
// another kind in first place gives way to a dormant sameConversation one after it, and never wins
// the place back.
std::optional<ExternalSession> ExternalSessionSurvey::principal(Date now) const {
    if (matches.empty())
        return std::nullopt;
    const ExternalSession *choice = &matches.front();
    for (auto candidate = matches.begin() + 1; candidate != matches.end(); ++candidate) {
        if (candidate->match != choice->match) {
            if (candidate->match == ExternalSession::Match::sameConversation)
                choice = &*candidate;
        } else if (candidate->urgency(now) > choice->urgency(now)) {
            // The comparison is strict, so of equally urgent matches the earliest stays. It
            // follows the order of the Urgency enumerators; reordering them changes the pick.
            choice = &*candidate;
        }
    }
    return *choice;
}

bool ExternalSessionSurvey::operator==(const ExternalSessionSurvey &other) const {
    // With presence equal on both sides, the last comparison can dereference both texts.
    if (machineDidNotAnswer.has_value() != other.machineDidNotAnswer.has_value())
        return false;
    return matches == other.matches && coverage == other.coverage && takenAt == other.takenAt &&
           (!machineDidNotAnswer ||
            unicode::canonicallyEqual(*machineDidNotAnswer, *other.machineDidNotAnswer));
}

} // namespace corvane

std::size_t std::hash<corvane::ExternalSession>::operator()(
    const corvane::ExternalSession &session) const noexcept {
    return corvane::hashValues(session.instance, static_cast<int>(session.match), session.session,
                               static_cast<int>(session.holder));
}

std::size_t std::hash<corvane::ExternalSessionSurvey>::operator()(
    const corvane::ExternalSessionSurvey &survey) const noexcept {
    using namespace corvane;
    std::size_t seed = 0;
    hashCombine(seed, survey.matches.size());
    for (const auto &match : survey.matches)
        hashCombine(seed, match);
    hashCombine(seed, survey.coverage);
    hashCombine(seed, survey.takenAt.time_since_epoch().count());
    hashCombine(seed, survey.machineDidNotAnswer.has_value() ? 1 : 0);
    if (survey.machineDidNotAnswer) {
        // Goes with canonicallyEqual in equality: texts that differ only in Unicode normalization
        // must hash alike.
        hashCombine(seed, unicode::canonicalHash(*survey.machineDidNotAnswer));
    }
    return seed;
}
