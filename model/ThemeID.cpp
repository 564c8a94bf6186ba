#include "model/ThemeID.h"

#include "model/Uuid.h"

namespace corvane {

ThemeID ThemeID::builtIn(std::string_view name) {
    return ThemeID(std::string(builtInPrefix) + std::string(name));
}

ThemeID ThemeID::custom() {
    return ThemeID(std::string(customPrefix) + Uuid::random().uppercaseText());
}

} // namespace corvane
