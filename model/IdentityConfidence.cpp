/*
 * Carries a confidence to and from its JSON integer; decoding passes through the same range check
 * as fromRawValue, so no integer outside the enumeration becomes a case.
 */
#include "model/IdentityConfidence.h"
#include "model/Json.h"

#include <string>

namespace corvane::identityConfidence {

std::optional<IdentityConfidence> fromRawValue(std::int64_t value) {
    // Checked at 64 bits, before the cast narrows: 4294967297 is refused here instead of turning
    // into 1.
    if (value < 0 || value > 3)
        return std::nullopt;
    return static_cast<IdentityConfidence>(value);
}

Json toJson(IdentityConfidence confidence) {
    return rawValue(confidence);
}

IdentityConfidence fromJson(const Json &value) {
    std::int64_t raw = json::int64(value);
    if (auto confidence = fromRawValue(raw))
        return *confidence;
    throw DecodingError::corrupted("Cannot initialize IdentityConfidence from invalid Int value " +
                                   std::to_string(raw));
}

} // namespace corvane::identityConfidence
