/*
 * Builds window identities, writes them to JSON and reads them back, and hashes them. The UUID and
 * the optional key text together make the identity, so equality, the JSON form and the hash each
 * cover both.
 */
#include "CorvaneUI/Kit/WindowID.h"
#include "model/Json.h"

#include <functional>

namespace corvane::ui {

namespace {
constexpr Uuid::Storage primaryBytes{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
} // namespace

WindowID WindowID::primary() {
    return WindowID{Uuid(primaryBytes), std::nullopt};
}

WindowID WindowID::openingFor(const SessionKey &key) {
    return WindowID{Uuid::random(), key.rawValue()};
}

std::optional<SessionKey> WindowID::openingKey() const {
    if (!opening)
        return std::nullopt;
    return SessionKey::fromRawValue(*opening);
}

Json WindowID::toJson() const {
    Json object = Json::object();
    object["id"] = id.uppercaseText();
    json::putOptional(object, "opening", opening);
    return object;
}

WindowID WindowID::fromJson(const Json &value) {
    const Json &object = json::requireObject(value);
    // The UUID drawn here survives only when "id" is absent; a text that is present but does not
    // parse throws instead of falling back to it.
    WindowID window{Uuid::random(), std::nullopt};
    if (auto text = json::optionalString(object, "id")) {
        auto parsed = Uuid::parse(*text);
        if (!parsed)
            throw DecodingError::corrupted("The window identity is not a UUID.");
        window.id = *parsed;
    }
    window.opening = json::optionalString(object, "opening");
    return window;
}

} // namespace corvane::ui

std::size_t
std::hash<corvane::ui::WindowID>::operator()(const corvane::ui::WindowID &window) const noexcept {
    std::size_t seed = std::hash<corvane::Uuid>{}(window.id);
    auto mix = [&seed](std::size_t value) {
        seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
    };
    // Mixing 0 or 1 first lets an absent key and a present but empty one feed the hash
    // differently, as operator== tells them apart.
    if (!window.opening) {
        mix(0);
    } else {
        mix(1);
        mix(std::hash<std::string>{}(*window.opening));
    }
    return seed;
}
