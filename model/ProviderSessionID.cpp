/*
 * Stores the identifier in JSON as a bare string, not as an object.
 */
#include "model/ProviderSessionID.h"

#include "model/Json.h"

namespace corvane {

ProviderSessionID ProviderSessionID::fromJson(const Json &value) {
    return ProviderSessionID(json::string(value));
}

Json ProviderSessionID::toJson() const {
    return rawValue;
}

} // namespace corvane
