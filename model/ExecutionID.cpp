/*
 * Writes an execution's identity to JSON and reads it back, refusing text that is not a UUID.
 */
#include "model/ExecutionID.h"
#include "model/Json.h"

namespace corvane {

Json ExecutionID::toJson() const {
    return Json{{"rawValue", rawValue.uppercaseText()}};
}

ExecutionID ExecutionID::fromJson(const Json &value) {
    std::string text = json::requireString(value, "rawValue");
    auto uuid = Uuid::parse(text);
    // Throwing keeps a bad record from passing as a fresh random identity.
    if (!uuid) {
        throw DecodingError::corrupted("Attempted to decode UUID from invalid UUID string.");
    }
    return ExecutionID(*uuid);
}

} // namespace corvane
