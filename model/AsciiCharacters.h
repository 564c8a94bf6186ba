#pragma once

// Character classes of plain ASCII, the same under every locale (unlike <cctype>, which also
// takes a negative char for undefined behaviour).
namespace corvane::ascii {

inline bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

} // namespace corvane::ascii
