/*
 * Hashes conversation turns and queued prompts, with hashTurn() shared by the single turn and the
 * list, and decides whether a queued prompt is still waiting.
 */
#include "model/ConversationTurn.h"

#include "model/DateHashing.h"
#include "model/Hashing.h"

namespace corvane {

namespace {

void hashTurn(std::size_t &seed, const ConversationTurn &turn) {
    hashCombine(seed, turn.offsetFromEnd);
    hashCombine(seed, turn.role);
    hashCombine(seed, turn.text);
    hashDate(seed, turn.timestamp);
    hashCombine(seed, turn.segment);
}

} // namespace

const ConversationTurns &ConversationTurns::none() {
    // Created on the first call and shared by later ones; the language makes this initialisation
    // happen once even with several threads.
    static const ConversationTurns empty{{}, true};
    return empty;
}

bool QueuedPrompt::isWaiting(Date now) const {
    if (!queuedAt)
        return true;
    // In seconds, with the limit itself already too late: 14399.5 still waits, 14400 does not. A
    // future queue time gives a negative number, which is below the limit.
    double elapsed = std::chrono::duration<double>(now - *queuedAt).count();
    return elapsed < abandonedAfter;
}

} // namespace corvane

std::size_t std::hash<corvane::ConversationTurn>::operator()(
    const corvane::ConversationTurn &turn) const noexcept {
    std::size_t seed = 0;
    corvane::hashTurn(seed, turn);
    return seed;
}

std::size_t std::hash<corvane::ConversationTurns>::operator()(
    const corvane::ConversationTurns &turns) const noexcept {
    std::size_t seed = 0;
    corvane::hashCombine(seed, turns.turns.size());
    for (const auto &turn : turns.turns)
        corvane::hashTurn(seed, turn);
    corvane::hashCombine(seed, turns.isComplete ? 1 : 0);
    return seed;
}

std::size_t
std::hash<corvane::QueuedPrompt>::operator()(const corvane::QueuedPrompt &prompt) const noexcept {
    std::size_t seed = 0;
    corvane::hashCombine(seed, prompt.position);
    corvane::hashCombine(seed, prompt.text);
    corvane::hashDate(seed, prompt.queuedAt);
    return seed;
}
