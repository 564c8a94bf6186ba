#pragma once

#include "model/Json.h"

#include <simdjson.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Member access for the Codex records, read with simdjson's on-demand calls from a line the
// line decoder has already checked to be well-formed JSON.
//
// Codex's files are read leniently, with two strengths per member: a strict member of the
// wrong JSON type fails the whole line (DecodingError), a lenient one reads as absent. A
// missing member and a JSON null are absent for both.
namespace corvane::providers::codex_fields {

using simdjson::ondemand::json_type;
using simdjson::ondemand::object;
using simdjson::ondemand::value;

// The member's value; absent when the key is missing or its value is null.
inline std::optional<value> member(object &from, std::string_view key) {
    value found;
    auto error = from.find_field_unordered(key).get(found);
    if (error == simdjson::NO_SUCH_FIELD)
        return std::nullopt;
    if (error)
        throw simdjson::simdjson_error(error);
    if (found.type() == json_type::null)
        return std::nullopt;
    return found;
}

[[noreturn]] inline void mismatch(std::string_view key, std::string_view expected) {
    throw DecodingError::typeMismatch("Expected " + std::string(expected) + " for key \"" +
                                      std::string(key) + "\".");
}

inline std::optional<std::string> string(object &from, std::string_view key) {
    auto found = member(from, key);
    if (!found)
        return std::nullopt;
    if (found->type() != json_type::string)
        mismatch(key, "a text");
    return std::string(std::string_view(found->get_string()));
}

inline std::optional<std::string> lenientString(object &from, std::string_view key) {
    auto found = member(from, key);
    if (!found || found->type() != json_type::string)
        return std::nullopt;
    return std::string(std::string_view(found->get_string()));
}

inline std::optional<double> number(object &from, std::string_view key) {
    auto found = member(from, key);
    if (!found)
        return std::nullopt;
    if (found->type() != json_type::number)
        mismatch(key, "a number");
    return double(found->get_double());
}

// A whole number; a number with a fraction, or one beyond 64 bits, fails like a wrong type.
inline std::optional<std::int64_t> integer(object &from, std::string_view key) {
    auto found = member(from, key);
    if (!found)
        return std::nullopt;
    if (found->type() != json_type::number)
        mismatch(key, "a whole number");
    simdjson::ondemand::number parsed = found->get_number();
    switch (parsed.get_number_type()) {
    case simdjson::ondemand::number_type::signed_integer:
        return parsed.get_int64();
    case simdjson::ondemand::number_type::unsigned_integer:
        break;
    case simdjson::ondemand::number_type::floating_point_number: {
        if (auto whole = json::wholeInt64(parsed.get_double()))
            return *whole;
        break;
    }
    }
    mismatch(key, "a whole number");
}

// The member as an object; absent when missing or null, DecodingError for another type.
inline std::optional<object> objectMember(object &from, std::string_view key) {
    auto found = member(from, key);
    if (!found)
        return std::nullopt;
    if (found->type() != json_type::object)
        mismatch(key, "an object");
    return object(found->get_object());
}

} // namespace corvane::providers::codex_fields
