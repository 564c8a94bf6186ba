/*
 * Converts the theme setting to and from JSON and hashes it. The variant's alternative decides
 * which single case key is written, and reading turns that key back into the same alternative.
 */
#include "model/ThemeChoice.h"

#include "model/Hashing.h"
#include "model/Json.h"

namespace corvane {

ThemeChoice ThemeChoice::systemDefault() {
    return matchSystem(ThemeID::builtIn("corvane-dark"), ThemeID::builtIn("corvane-light"));
}

Json ThemeChoice::toJson() const {
    Json result = Json::object();
    if (const auto *match = std::get_if<MatchSystem>(&value_)) {
        Json payload = Json::object();
        payload["dark"] = match->dark.toJson();
        payload["light"] = match->light.toJson();
        result["matchSystem"] = std::move(payload);
    } else {
        Json payload = Json::object();
        payload["_0"] = std::get<Fixed>(value_).id.toJson();
        result["fixed"] = std::move(payload);
    }
    return result;
}

ThemeChoice ThemeChoice::fromJson(const Json &value) {
    json::requireObject(value);
    // The local named fixed hides the static function of that name, which is why the last return
    // has to write ThemeChoice::fixed.
    bool match = value.contains("matchSystem"), fixed = value.contains("fixed");
    // Equal flags mean that neither key or both keys are present, so one test rejects both cases.
    if (match == fixed) {
        throw DecodingError::typeMismatch("Invalid number of keys found, expected one.");
    }
    if (match) {
        const Json &payload = json::requireObject(value.at("matchSystem"));
        return matchSystem(ThemeID::fromJson(json::require(payload, "dark")),
                           ThemeID::fromJson(json::require(payload, "light")));
    }
    const Json &payload = json::requireObject(value.at("fixed"));
    return ThemeChoice::fixed(ThemeID::fromJson(json::require(payload, "_0")));
}

} // namespace corvane

std::size_t
std::hash<corvane::ThemeChoice>::operator()(const corvane::ThemeChoice &choice) const noexcept {
    using corvane::ThemeChoice;
    // The alternative's index goes in first, so the kind of choice counts as well as its ids. Dark
    // and light are then combined in that order.
    std::size_t seed = corvane::hashValues(choice.value().index());
    if (const auto *match = std::get_if<ThemeChoice::MatchSystem>(&choice.value())) {
        corvane::hashCombine(seed, match->dark);
        corvane::hashCombine(seed, match->light);
    } else {
        corvane::hashCombine(seed, std::get<ThemeChoice::Fixed>(choice.value()).id);
    }
    return seed;
}
