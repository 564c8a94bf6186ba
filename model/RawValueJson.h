#pragma once

#include "model/Json.h"
#include "model/RawValueEnum.h"

#include <string>

namespace corvane {

// The JSON form of an enumeration with raw values: its raw value as a string.
template <RawValueEnum E> Json rawValueToJson(E value) {
    return std::string(rawValue(value));
}

// A string that is not one of the raw values fails as corrupted data.
template <RawValueEnum E> E rawValueFromJson(const Json &value) {
    std::string text = json::string(value);
    if (auto parsed = fromRawValue<E>(text))
        return *parsed;
    throw DecodingError::corrupted("Cannot initialize " + std::string(RawValues<E>::typeName) +
                                   " from invalid String value " + text);
}

} // namespace corvane
