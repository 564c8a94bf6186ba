#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <stdexcept>
#include <string>

// Field readers for the agent's small JSON files (its profile and its live-session register),
// read whole with nlohmann. A missing key and JSON null read as absent; a value of another type
// throws WrongShape, which the caller turns into dropping the part that holds it.
namespace corvane::providers::claudeobject {

using Object = nlohmann::json;

struct WrongShape : std::runtime_error {
    WrongShape() : std::runtime_error("wrong shape") {}
};

inline const Object *present(const Object &object, const char *key) {
    auto found = object.find(key);
    if (found == object.end() || found->is_null())
        return nullptr;
    return &*found;
}

inline std::optional<std::string> text(const Object &object, const char *key) {
    const Object *value = present(object, key);
    if (!value)
        return std::nullopt;
    if (!value->is_string())
        throw WrongShape();
    return value->get<std::string>();
}

inline std::optional<double> number(const Object &object, const char *key) {
    const Object *value = present(object, key);
    if (!value)
        return std::nullopt;
    if (!value->is_number())
        throw WrongShape();
    return value->get<double>();
}

} // namespace corvane::providers::claudeobject
