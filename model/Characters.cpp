/*
 * Cuts text into grapheme clusters and classifies a cluster by ICU properties of its first scalar.
 * The three property tests go through the same decoding, so invalid or empty input is judged as
 * U+FFFD.
 */
#include "model/Characters.h"

#include "model/Unicode.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

namespace corvane::characters {

std::vector<std::string> split(std::string_view text) {
    // The boundaries are offsets into this valid copy, so the slices must come from it and not
    // from the argument, whose length may differ after a repair.
    std::string valid = unicode::isValidUtf8(text) ? std::string(text) : unicode::repairUtf8(text);
    std::vector<std::size_t> starts = unicode::graphemeBoundaries(valid);
    std::vector<std::string> result;
    result.reserve(starts.size());
    for (std::size_t i = 0; i < starts.size(); ++i) {
        std::size_t end = i + 1 < starts.size() ? starts[i + 1] : valid.size();
        result.emplace_back(valid.substr(starts[i], end - starts[i]));
    }
    return result;
}

char32_t firstScalar(std::string_view character) {
    // U8_NEXT reads a byte before it checks the length, so empty text must return first.
    if (character.empty())
        return 0xFFFD;
    const auto *bytes = reinterpret_cast<const std::uint8_t *>(character.data());
    std::int32_t i = 0;
    UChar32 c;
    U8_NEXT(bytes, i, static_cast<std::int32_t>(character.size()), c);
    return c < 0 ? 0xFFFD : static_cast<char32_t>(c);
}

bool isLetter(std::string_view character) {
    return u_hasBinaryProperty(static_cast<UChar32>(firstScalar(character)), UCHAR_ALPHABETIC);
}

bool isNumber(std::string_view character) {
    return u_getIntPropertyValue(static_cast<UChar32>(firstScalar(character)),
                                 UCHAR_NUMERIC_TYPE) != U_NT_NONE;
}

bool isWhitespace(std::string_view character) {
    return u_hasBinaryProperty(static_cast<UChar32>(firstScalar(character)), UCHAR_WHITE_SPACE);
}

} // namespace corvane::characters
