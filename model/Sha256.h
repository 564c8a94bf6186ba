#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace corvane {

using Sha256Digest = std::array<std::uint8_t, 32>;

Sha256Digest sha256(std::string_view data);

// The digest in lower-case hexadecimal.
std::string sha256Hex(std::string_view data);

} // namespace corvane
