#pragma once

#include <cstdint>
#include <span>

namespace corvane::core {

// Every byte of `bytes` from the kernel's secure random source (getrandom), waiting for it to be
// seeded. Throws only where the kernel has no such source.
void fillSecureRandom(std::span<std::uint8_t> bytes);

// 64 bits from the same source.
std::uint64_t secureRandom64();

} // namespace corvane::core
