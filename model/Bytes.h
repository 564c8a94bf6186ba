#pragma once

#include "model/JsonFwd.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace corvane {

// Opaque bytes (a provider's own state, digests); texts are std::string holding UTF-8.
using Bytes = std::vector<std::uint8_t>;

namespace bytes {

Bytes fromText(std::string_view text);
std::string toText(const Bytes &value);

// Standard Base64 with padding, as the JSON forms write bytes.
std::string base64Encode(const Bytes &value);
std::string base64Encode(std::string_view value);
// Absent for text that is not standard Base64 (padding required, no white space).
std::optional<Bytes> base64Decode(std::string_view text);

enum class HexCase { lower, upper };

// Hexadecimal, two digits per byte, lower-case unless asked otherwise.
std::string hex(std::span<const std::uint8_t> value, HexCase letters = HexCase::lower);

// The default JSON form of bytes: a Base64 string.
Json toJson(const Bytes &value);
Bytes fromJson(const Json &value);

} // namespace bytes
} // namespace corvane
