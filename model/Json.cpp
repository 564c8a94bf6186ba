/*
 * Reads typed values out of JSON strictly and writes JSON as text. Key lookups first insist on an
 * object, the scalar readers then check the stored type, and the combined helpers chain the two.
 * Bad input leaves as a DecodingError whose kind tells a wrong type, a missing key, a null and an
 * unusable value apart. Lookups return references or pointers into the caller's document, so that
 * document must outlive them.
 */
#include "model/Json.h"

#include <cmath>
#include <limits>

namespace corvane::json {

namespace {

std::string typeName(const Json &value) {
    return value.type_name();
}

// Being noreturn, it can end a function such as int64 that has no value to return on that path.
[[noreturn]] void mismatch(const char *expected, const Json &value) {
    throw DecodingError::typeMismatch(std::string("Expected to decode ") + expected +
                                      " but found " + typeName(value) + " instead.");
}

} // namespace

Json parse(std::string_view text) {
    try {
        // The library's exception is translated here, so callers need to catch only DecodingError
        // for malformed text.
        return Json::parse(text.begin(), text.end());
    } catch (const nlohmann::json::exception &error) {
        throw DecodingError::corrupted(std::string("The given data was not valid JSON. ") +
                                       error.what());
    }
}

const Json &requireObject(const Json &value) {
    if (!value.is_object()) {
        mismatch("Dictionary", value);
    }
    return value;
}

const Json &require(const Json &object, std::string_view key) {
    // Without this, a lookup in an array or a string would be reported as a missing key instead of
    // a type mismatch.
    requireObject(object);
    auto found = object.find(std::string(key));
    if (found == object.end()) {
        throw DecodingError::keyNotFound(key);
    }
    if (found->is_null()) {
        throw DecodingError(DecodingError::Kind::valueNotFound, "Expected a value for key \"" +
                                                                    std::string(key) +
                                                                    "\" but found null.");
    }
    return *found;
}

const Json *optional(const Json &object, std::string_view key) {
    requireObject(object);
    auto found = object.find(std::string(key));
    if (found == object.end() || found->is_null()) {
        return nullptr;
    }
    // Points into the caller's object. Adding or removing keys there can move its entries and
    // leave the pointer dangling.
    return &*found;
}

std::string string(const Json &value) {
    if (!value.is_string()) {
        mismatch("String", value);
    }
    return value.get<std::string>();
}

bool boolean(const Json &value) {
    if (!value.is_boolean()) {
        mismatch("Bool", value);
    }
    return value.get<bool>();
}

// The range is tested before the conversion: converting a double that does not fit is undefined.
// Both bounds are powers of two, so they are exact as doubles; NaN fails every comparison.
std::optional<std::int64_t> wholeInt64(double number) {
    // The lower bound is included because -2^63 fits; the upper is excluded because 2^63 is one
    // above the largest value. So 3.0 gives 3, while 3.5 is absent.
    if (number >= -0x1p63 && number < 0x1p63 && std::trunc(number) == number)
        return static_cast<std::int64_t>(number);
    return std::nullopt;
}

std::optional<std::uint64_t> wholeUInt64(double number) {
    if (number >= 0 && number < 0x1p64 && std::trunc(number) == number)
        return static_cast<std::uint64_t>(number);
    return std::nullopt;
}

std::int64_t int64(const Json &value) {
    // This test is also true for unsigned numbers, so those above the signed maximum must be
    // caught inside: 9223372036854775808 throws instead of wrapping to a negative number.
    if (value.is_number_integer()) {
        if (value.is_number_unsigned() &&
            value.get<std::uint64_t>() >
                static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
            throw DecodingError::corrupted("Number does not fit in Int64.");
        }
        return value.get<std::int64_t>();
    }
    if (value.is_number_float()) {
        // A number written as 3.0 is accepted as 3. One with a fraction fails as corrupted data,
        // not as a type mismatch, because its type was acceptable.
        if (auto whole = wholeInt64(value.get<double>()))
            return *whole;
        throw DecodingError::corrupted("Number does not fit in Int64.");
    }
    mismatch("Int", value);
}

std::int32_t int32(const Json &value) {
    // Inherits the rules of int64, whole floats included, then narrows: 2147483648 passes the
    // first step and throws at the second.
    std::int64_t wide = int64(value);
    if (wide < std::numeric_limits<std::int32_t>::min() ||
        wide > std::numeric_limits<std::int32_t>::max()) {
        throw DecodingError::corrupted("Number " + std::to_string(wide) +
                                       " does not fit in Int32.");
    }
    return static_cast<std::int32_t>(wide);
}

std::uint64_t uint64(const Json &value) {
    if (value.is_number_unsigned()) {
        return value.get<std::uint64_t>();
    }
    // Unsigned numbers have already returned, so what remains is stored as signed; in parsed text
    // that is an integer written with a minus sign.
    if (value.is_number_integer()) {
        throw DecodingError::corrupted("Number does not fit in UInt64.");
    }
    if (value.is_number_float()) {
        if (auto whole = wholeUInt64(value.get<double>()))
            return *whole;
        throw DecodingError::corrupted("Number does not fit in UInt64.");
    }
    mismatch("UInt64", value);
}

double number(const Json &value) {
    if (!value.is_number()) {
        mismatch("Double", value);
    }
    // Integers are accepted too, but beyond 2^53 a double cannot hold each of them exactly, so the
    // result may be rounded.
    return value.get<double>();
}

std::string requireString(const Json &object, std::string_view key) {
    return string(require(object, key));
}

std::optional<std::string> optionalString(const Json &object, std::string_view key) {
    if (const Json *value = optional(object, key)) {
        // Only a missing or null value is forgiven; a present value of another type still throws.
        return string(*value);
    }
    return std::nullopt;
}

std::string dump(const Json &value) {
    try {
        // An indent of -1 keeps the text on one line, and false leaves non-ASCII characters
        // unescaped.
        return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::strict);
    } catch (const nlohmann::json::type_error &error) {
        // The writer met a text that is not UTF-8; altering it would store something else.
        throw EncodingError(error.what());
    }
}

} // namespace corvane::json
