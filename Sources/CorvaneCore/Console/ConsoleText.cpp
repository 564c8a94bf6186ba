/*
 * Trims, splits and scans UTF-8 text by code point, so that multi-byte spaces and line breaks
 * count as well as ASCII ones. Each loop decodes one scalar, tests it and steps on by its length,
 * which is at least one byte, so malformed input cannot stall it. Pieces are copied from the
 * original bytes, so a byte that decodes to U+FFFD stays as it was, except in `scalars`.
 */
#include "CorvaneCore/Console/ConsoleText.h"

namespace corvane::core::ConsoleText {

namespace {

// One scalar at `at` and the number of bytes it takes; invalid UTF-8 gives U+FFFD for one byte.
std::pair<char32_t, std::size_t> decode(std::string_view text, std::size_t at) {
    // Plain char may be signed; without the cast a byte such as 0xE3 could be negative and pass
    // for ASCII.
    const auto lead = static_cast<unsigned char>(text[at]);
    if (lead < 0x80)
        return {lead, 1};
    std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
    // The size test must precede the loop, which reads up to `length` bytes. Length 0 is a stray
    // continuation byte.
    if (length == 0 || at + length > text.size() || lead > 0xF4)
        return {U'\uFFFD', 1};
    // Keeps the payload bits of the lead. E2 80 A8 has length 3 and mask 0x0F: 0x2, then 0x80,
    // then 0x2028.
    char32_t scalar = lead & (0x7F >> length);
    for (std::size_t next = 1; next < length; ++next) {
        const auto byte = static_cast<unsigned char>(text[at + next]);
        if ((byte & 0xC0) != 0x80)
            return {U'\uFFFD', 1};
        scalar = (scalar << 6) | (byte & 0x3F);
    }
    return {scalar, length};
}

bool isSpaceSeparator(char32_t scalar) {
    return scalar == 0x20 || scalar == 0xA0 || scalar == 0x1680 ||
           (scalar >= 0x2000 && scalar <= 0x200A) || scalar == 0x202F || scalar == 0x205F ||
           scalar == 0x3000;
}

// One forward pass: for "  ab " begin is 2 and end is 4, giving "ab", or "  ab" when `front` is
// false.
template <typename Test> std::string trimmed(std::string_view text, Test test, bool front) {
    std::size_t begin = 0;
    std::size_t end = 0;
    bool seenOther = false;
    for (std::size_t at = 0; at < text.size();) {
        auto [scalar, length] = decode(text, at);
        if (!test(scalar)) {
            if (!seenOther)
                begin = at;
            seenOther = true;
            end = at + length;
        }
        at += length;
    }
    if (!seenOther)
        return {};
    return std::string(text.substr(front ? begin : 0, end - (front ? begin : 0)));
}

} // namespace

bool isLineBreak(char32_t scalar) {
    return (scalar >= 0x0A && scalar <= 0x0D) || scalar == 0x85 || scalar == 0x2028 ||
           scalar == 0x2029;
}

bool isBlank(char32_t scalar) {
    return scalar == 0x09 || isSpaceSeparator(scalar);
}

bool isWhitespace(char32_t scalar) {
    return isBlank(scalar) || isLineBreak(scalar);
}

// Line breaks are not blanks, so one at either end stays and shields the blanks behind it.
std::string trimmedOfBlanks(std::string_view text) {
    return trimmed(text, isBlank, true);
}

std::string trimmedOfWhitespace(std::string_view text) {
    return trimmed(text, isWhitespace, true);
}

std::string trimmedAtEnd(std::string_view text) {
    return trimmed(text, isWhitespace, false);
}

std::vector<std::string> lines(std::string_view text) {
    std::vector<std::string> result;
    std::string current;
    for (std::size_t at = 0; at < text.size();) {
        auto [scalar, length] = decode(text, at);
        if (isLineBreak(scalar)) {
            result.push_back(std::move(current));
            current.clear();
            // CR LF is one break; otherwise "a\r\nb" would gain an empty line.
            if (scalar == U'\r' && at + 1 < text.size() && text[at + 1] == '\n')
                ++length;
        } else {
            current.append(text.substr(at, length));
        }
        at += length;
    }
    // Pushed even when empty: "a\n" gives "a" and "", and empty text gives one empty line.
    result.push_back(std::move(current));
    return result;
}

std::vector<std::string> words(std::string_view text) {
    std::vector<std::string> result;
    std::string current;
    for (std::size_t at = 0; at < text.size();) {
        auto [scalar, length] = decode(text, at);
        if (isWhitespace(scalar)) {
            if (!current.empty())
                result.push_back(std::move(current));
            // A moved-from string has unspecified content, so it is cleared before reuse.
            current.clear();
        } else {
            current.append(text.substr(at, length));
        }
        at += length;
    }
    if (!current.empty())
        result.push_back(std::move(current));
    return result;
}

// Gives a byte offset, not a count of characters: 2 for "é x".
std::size_t firstWhitespace(std::string_view text) {
    for (std::size_t at = 0; at < text.size();) {
        auto [scalar, length] = decode(text, at);
        if (isWhitespace(scalar))
            return at;
        at += length;
    }
    return std::string_view::npos;
}

std::u32string scalars(std::string_view text) {
    std::u32string result;
    for (std::size_t at = 0; at < text.size();) {
        auto [scalar, length] = decode(text, at);
        result.push_back(scalar);
        at += length;
    }
    return result;
}

} // namespace corvane::core::ConsoleText
