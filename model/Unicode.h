#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::unicode {

// Canonically composed form (NFC). Invalid UTF-8 is returned unchanged.
std::string nfc(std::string_view text);

// Text equality as the model defines it: canonically equivalent texts are equal, case counts.
bool canonicallyEqual(std::string_view a, std::string_view b);

// A hash consistent with canonicallyEqual.
std::size_t canonicalHash(std::string_view text);

// Orders by the Unicode scalar values of the NFC forms, with no locale.
int canonicalCompare(std::string_view a, std::string_view b);

// User-perceived characters: extended grapheme clusters.
std::size_t graphemeCount(std::string_view text);

// Byte offsets at which each extended grapheme cluster starts, in order (for invalid UTF-8,
// offsets into its repaired form).
std::vector<std::size_t> graphemeBoundaries(std::string_view text);

// The text cut to at most `count` grapheme clusters.
std::string prefixGraphemes(std::string_view text, std::size_t count);
// The size in bytes of that cut, for a caller that keeps a view of the text.
std::size_t prefixGraphemesSize(std::string_view text, std::size_t count);

bool isValidUtf8(std::string_view text);

// Drops bytes that are not valid UTF-8, replacing each bad sequence by U+FFFD.
std::string repairUtf8(std::string_view bytes);

// The longest prefix of at most `maxBytes` bytes that does not split a UTF-8 sequence.
std::string_view utf8Prefix(std::string_view text, std::size_t maxBytes);

// The text without the white space and line breaks (the Unicode White_Space characters) at
// either end. Invalid UTF-8 is trimmed of ASCII white space only.
std::string trimmingWhitespace(std::string_view text);

// The full Unicode lower-case mapping, with no locale. Invalid UTF-8 is returned unchanged.
std::string lowercased(std::string_view text);

// The full Unicode upper-case mapping, with no locale. Invalid UTF-8 is returned unchanged.
std::string uppercased(std::string_view text);

// The full Unicode case folding ("Straße" and "STRASSE" both give "strasse"), with no locale:
// two texts that differ only in letter case fold alike. Invalid UTF-8 is returned unchanged.
std::string caseFolded(std::string_view text);

} // namespace corvane::unicode
