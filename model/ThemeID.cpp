/*
 * Builds theme ids by putting a prefix before a name or UUID, and carries them through JSON as a
 * bare string without testing the prefix.
 */
#include "model/ThemeID.h"

#include "model/Json.h"

#include "model/Uuid.h"

namespace corvane {

ThemeID ThemeID::builtIn(std::string_view name) {
    return ThemeID(std::string(builtInPrefix) + std::string(name));
}

ThemeID ThemeID::custom() {
    return ThemeID(std::string(customPrefix) + Uuid::random().uppercaseText());
}

ThemeID ThemeID::fromJson(const Json &value) {
    return ThemeID(json::string(value));
}

Json ThemeID::toJson() const {
    return rawValue_;
}

} // namespace corvane
