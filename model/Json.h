#pragma once

#include "model/JsonFwd.h"

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace corvane {

namespace json {

// Parses JSON text; malformed text throws DecodingError (dataCorrupted).
Json parse(std::string_view text);

// Throws typeMismatch unless the value is an object.
const Json &requireObject(const Json &value);

// A required key: missing throws keyNotFound, null throws valueNotFound.
const Json &require(const Json &object, std::string_view key);

// An optional key: missing or null reads as absent.
const Json *optional(const Json &object, std::string_view key);

std::string string(const Json &value);
bool boolean(const Json &value);
std::int64_t int64(const Json &value);
std::int32_t int32(const Json &value);
std::uint64_t uint64(const Json &value);
double number(const Json &value);

// The double as a whole number of that type, or absent when it has a fraction, is out of range
// or is not a number.
std::optional<std::int64_t> wholeInt64(double number);
std::optional<std::uint64_t> wholeUInt64(double number);

std::string requireString(const Json &object, std::string_view key);
std::optional<std::string> optionalString(const Json &object, std::string_view key);

// Writes the key only when the value is present.
template <typename T>
void putOptional(Json &object, std::string_view key, const std::optional<T> &value) {
    if (value) {
        object[std::string(key)] = *value;
    }
}

// Compact text, keys in insertion order, as the stores and wire formats keep it. A text that is
// not valid UTF-8 throws EncodingError; it is never altered.
std::string dump(const Json &value);

} // namespace json
} // namespace corvane
