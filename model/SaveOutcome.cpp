/*
 * Converts save losses to and from JSON numbers and hashes what a save expects and answers. Each
 * outcome is hashed by its kind first, then by the one value that kind carries, if any.
 */
#include "model/SaveOutcome.h"

#include "model/FileValueHashing.h"
#include "model/Json.h"

#include <limits>

namespace corvane {

SaveLoss SaveLoss::fromJson(const Json &value) {
    std::uint64_t raw = json::uint64(value);
    // Rejects 256 and above instead of letting the cast below drop high bits. Bits without a named
    // member, such as 4, are kept.
    if (raw > std::numeric_limits<std::uint8_t>::max()) {
        throw DecodingError::corrupted("Number " + std::to_string(raw) + " does not fit in UInt8.");
    }
    return SaveLoss(static_cast<std::uint8_t>(raw));
}

Json SaveLoss::toJson() const {
    return rawValue_;
}

} // namespace corvane

using namespace corvane;

std::size_t
std::hash<SaveExpectation>::operator()(const SaveExpectation &expectation) const noexcept {
    std::size_t seed = 0;
    hashCombine(seed, 0); // the one case
    filevalues::combineOptionalBytes(seed, expectation.bytes());
    return seed;
}

std::size_t std::hash<SaveOutcome>::operator()(const SaveOutcome &outcome) const noexcept {
    std::size_t seed = 0;
    hashCombine(seed, static_cast<int>(outcome.kind()));
    // lost() and linkCount() hold a value only for their own kind, so each may be dereferenced
    // only in its case.
    switch (outcome.kind()) {
    case SaveOutcome::Kind::saved:
        hashCombine(seed, *outcome.lost());
        break;
    case SaveOutcome::Kind::changedOnDisk:
        filevalues::combineOptionalBytes(seed, outcome.current());
        break;
    case SaveOutcome::Kind::splitsHardLink:
        hashCombine(seed, *outcome.linkCount());
        break;
    case SaveOutcome::Kind::asksAboutACL:
    case SaveOutcome::Kind::unknown:
        break;
    }
    return seed;
}
