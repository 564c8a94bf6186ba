#pragma once

#include "model/Json.h"

#include <simdjson.h>

#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Field readers for the agent's JSON-lines records, over simdjson's on-demand values. Every
// field is optional and JSON null reads as absent. A strict reader throws DecodingError when
// the value has another JSON type, failing the record; a lenient one gives absent instead.
namespace corvane::providers::claudejson {

using Value = simdjson::ondemand::value;

inline bool isNull(Value &value) {
    return value.type() == simdjson::ondemand::json_type::null;
}

inline std::optional<std::string> text(Value &value, bool strict) {
    auto type = simdjson::ondemand::json_type(value.type());
    if (type == simdjson::ondemand::json_type::string)
        return std::string(std::string_view(value.get_string()));
    if (type == simdjson::ondemand::json_type::null || !strict)
        return std::nullopt;
    throw DecodingError::typeMismatch("Expected a text.");
}

// JSON true and false only: numbers and texts are not flags.
inline std::optional<bool> flag(Value &value, bool strict) {
    auto type = simdjson::ondemand::json_type(value.type());
    if (type == simdjson::ondemand::json_type::boolean)
        return bool(value.get_bool());
    if (type == simdjson::ondemand::json_type::null || !strict)
        return std::nullopt;
    throw DecodingError::typeMismatch("Expected a flag.");
}

// Any JSON number, as a double.
inline std::optional<double> number(Value &value, bool strict) {
    auto type = simdjson::ondemand::json_type(value.type());
    if (type == simdjson::ondemand::json_type::number)
        return double(value.get_double());
    if (type == simdjson::ondemand::json_type::null || !strict)
        return std::nullopt;
    throw DecodingError::typeMismatch("Expected a number.");
}

// A JSON number with an integral value that fits a signed 64-bit integer; 5.0 counts as 5.
inline std::optional<std::int64_t> integer(Value &value, bool strict) {
    auto type = simdjson::ondemand::json_type(value.type());
    if (type == simdjson::ondemand::json_type::null)
        return std::nullopt;
    if (type == simdjson::ondemand::json_type::number) {
        switch (simdjson::ondemand::number_type(value.get_number_type())) {
        case simdjson::ondemand::number_type::signed_integer:
            return std::int64_t(value.get_int64());
        case simdjson::ondemand::number_type::floating_point_number: {
            double number = value.get_double();
            if (number >= -9223372036854775808.0 && number < 9223372036854775808.0 &&
                std::trunc(number) == number)
                return static_cast<std::int64_t>(number);
            break;
        }
        default:
            break;
        }
    }
    if (!strict)
        return std::nullopt;
    throw DecodingError::typeMismatch("Expected an integer.");
}

// The value as an object, or a DecodingError.
inline simdjson::ondemand::object object(Value &value) {
    if (simdjson::ondemand::json_type(value.type()) != simdjson::ondemand::json_type::object)
        throw DecodingError::typeMismatch("Expected an object.");
    return value.get_object();
}

inline simdjson::ondemand::object object(simdjson::ondemand::document &document) {
    if (simdjson::ondemand::json_type(document.type()) != simdjson::ondemand::json_type::object)
        throw DecodingError::typeMismatch("Expected an object.");
    return document.get_object();
}

inline std::string_view key(simdjson::ondemand::field &field) {
    return std::string_view(field.unescaped_key());
}

} // namespace corvane::providers::claudejson
