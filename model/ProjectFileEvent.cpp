/*
 * Compares file watch events, matching paths and reasons by Unicode canonical equivalence rather
 * than byte by byte, and hashes them over the same fields. A field added to an equality may stay
 * out of the hash, but one added to the hash alone would let equal events hash differently.
 */
#include "model/ProjectFileEvent.h"

#include "model/FileValueHashing.h"

namespace corvane {

bool ProjectFileChange::operator==(const ProjectFileChange &other) const {
    return unicode::canonicallyEqual(path, other.path) && observedAt == other.observedAt &&
           flags == other.flags;
}

bool ProjectFileEvent::StartFailed::operator==(const StartFailed &other) const {
    return unicode::canonicallyEqual(reason, other.reason);
}

} // namespace corvane

using namespace corvane;

std::size_t
std::hash<ProjectFileChange>::operator()(const ProjectFileChange &change) const noexcept {
    std::size_t seed = 0;
    filevalues::combineText(seed, change.path);
    hashCombine(seed, change.observedAt.time_since_epoch().count());
    hashCombine(seed, change.flags);
    return seed;
}

std::size_t std::hash<ProjectFileEvent>::operator()(const ProjectFileEvent &event) const noexcept {
    std::size_t seed = 0;
    // The index of the alternative goes in first, so an empty batch and a failed start are mixed
    // from different beginnings.
    hashCombine(seed, event.value.index());
    if (const auto *batch = std::get_if<ProjectFileEvent::Changes>(&event.value)) {
        hashCombine(seed, batch->changes.size());
        for (const auto &change : batch->changes)
            hashCombine(seed, change);
    } else {
        filevalues::combineText(seed, std::get<ProjectFileEvent::StartFailed>(event.value).reason);
    }
    return seed;
}
