#pragma once

// The JSON type and its two errors without the library's full header: what a value type's
// header needs to declare its JSON form. Code that builds, reads or writes JSON includes
// model/Json.h.

#include <nlohmann/json_fwd.hpp>
#include <stdexcept>
#include <string>
#include <string_view>

namespace corvane {

// Ordered, so that objects keep the field order the wire formats and stores rely on.
using Json = nlohmann::ordered_json;

// The one error every JSON decoding of the model throws; nothing partial is produced.
class DecodingError : public std::runtime_error {
public:
    enum class Kind { typeMismatch, valueNotFound, keyNotFound, dataCorrupted };

    DecodingError(Kind kind, const std::string &description)
        : std::runtime_error(description), kind_(kind) {}

    Kind kind() const { return kind_; }

    static DecodingError corrupted(const std::string &description) {
        return {Kind::dataCorrupted, description};
    }
    static DecodingError typeMismatch(const std::string &description) {
        return {Kind::typeMismatch, description};
    }
    static DecodingError keyNotFound(std::string_view key) {
        return {Kind::keyNotFound, "No value associated with key \"" + std::string(key) + "\"."};
    }

private:
    Kind kind_;
};

// The JSON writer's error: a value that has no JSON form, such as a text that is not valid UTF-8.
class EncodingError : public std::runtime_error {
public:
    explicit EncodingError(const std::string &description) : std::runtime_error(description) {}
};

} // namespace corvane
