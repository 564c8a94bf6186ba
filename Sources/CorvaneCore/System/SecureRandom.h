#pragma once

#include <cstdint>

namespace corvane::core {

// 64 bits from the kernel's secure random source (getrandom), waiting for it to be seeded.
std::uint64_t secureRandom64();

} // namespace corvane::core
