/*
 * Compares and hashes conversation threads by canonical Unicode text, so two spellings of one id
 * on the same machine count as one thread.
 */
#include "model/ActivityThread.h"

#include "model/Hashing.h"
#include "model/Unicode.h"

namespace corvane {

bool ActivityThread::Conversation::operator==(const Conversation &other) const {
    return machine == other.machine && unicode::canonicallyEqual(id, other.id);
}

} // namespace corvane

std::size_t std::hash<corvane::ActivityThread>::operator()(
    const corvane::ActivityThread &thread) const noexcept {
    using namespace corvane;
    std::size_t seed = thread.value.index();
    if (const auto *conversation = std::get_if<ActivityThread::Conversation>(&thread.value)) {
        hashCombine(seed, conversation->machine);
        // Must stay the canonical hash: equal threads need equal hashes, and operator== ignores
        // the spelling.
        hashCombine(seed, unicode::canonicalHash(conversation->id));
    } else {
        hashCombine(seed, std::get<ActivityThread::Session>(thread.value).key);
    }
    return seed;
}
