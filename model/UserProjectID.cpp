/*
 * Stores the identity in JSON as its bare text, with no wrapping object.
 */
#include "model/UserProjectID.h"

#include "model/Json.h"

namespace corvane {

UserProjectID UserProjectID::fromJson(const Json &value) {
    return UserProjectID(json::string(value));
}

Json UserProjectID::toJson() const {
    return rawValue_;
}

} // namespace corvane
