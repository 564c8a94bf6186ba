#pragma once

#include "model/JsonFwd.h"

#include <cstdint>
#include <optional>

namespace corvane {

// How sure the system is of which session an execution runs. The built-in comparisons of the
// enumeration order it by raw value: unknown < provisional < likely < confirmed.
enum class IdentityConfidence : std::int32_t {
    unknown = 0,
    provisional = 1,
    likely = 2,
    confirmed = 3
};

namespace identityConfidence {

inline std::int32_t rawValue(IdentityConfidence confidence) {
    return static_cast<std::int32_t>(confidence);
}

// The case for 0 to 3; absent for any other integer.
std::optional<IdentityConfidence> fromRawValue(std::int64_t value);

// The raw value as a JSON integer; any integer but 0 to 3 fails as corrupted data.
Json toJson(IdentityConfidence confidence);
IdentityConfidence fromJson(const Json &value);

} // namespace identityConfidence

} // namespace corvane
