#pragma once

#include <cstdint>

namespace corvane::core {

// Reads one of SQLite's varints (seven bits a byte, the high bit set while more follow, the
// ninth byte whole) from `bytes` at `at`, moving `at` past it; false when the bytes end first.
inline bool readSQLiteVarint(const unsigned char *bytes, int length, int &at,
                             std::uint64_t &value) {
    value = 0;
    for (int used = 0; used < 9; ++used) {
        if (at >= length)
            return false;
        const unsigned char byte = bytes[at++];
        if (used == 8) {
            value = (value << 8) | byte;
            return true;
        }
        value = (value << 7) | (byte & 0x7f);
        if (!(byte & 0x80))
            return true;
    }
    return false;
}

} // namespace corvane::core
