#include "model/Unicode.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <unicode/brkiter.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

namespace corvane::unicode {

namespace {

const icu::Normalizer2 *nfcNormalizer() {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2 *normalizer = icu::Normalizer2::getNFCInstance(status);
    return U_SUCCESS(status) ? normalizer : nullptr;
}

bool isAscii(std::string_view text) {
    for (unsigned char c : text) {
        if (c >= 0x80)
            return false;
    }
    return true;
}

// ICU's decoding macros count in 32 bits; these step through texts of any length by handing
// them no more than one scalar's bytes at a time (a scalar takes at most four).
constexpr std::size_t longestScalar = 4;

UChar32 scalarAt(std::string_view text, std::size_t &at) {
    const auto *bytes = reinterpret_cast<const std::uint8_t *>(text.data()) + at;
    const auto window = static_cast<std::int32_t>(std::min(text.size() - at, longestScalar));
    std::int32_t i = 0;
    UChar32 c;
    U8_NEXT(bytes, i, window, c);
    at += static_cast<std::size_t>(i);
    return c;
}

UChar32 scalarBefore(std::string_view text, std::size_t &end) {
    const std::size_t back = std::min(end, longestScalar);
    const auto *bytes = reinterpret_cast<const std::uint8_t *>(text.data()) + (end - back);
    auto i = static_cast<std::int32_t>(back);
    UChar32 c;
    U8_PREV(bytes, 0, i, c);
    end -= back - static_cast<std::size_t>(i);
    return c;
}

} // namespace

bool isValidUtf8(std::string_view text) {
    for (std::size_t at = 0; at < text.size();) {
        // Eight ASCII bytes at a time: most of a source file.
        std::uint64_t word = 0;
        if (text.size() - at >= sizeof word) {
            std::memcpy(&word, text.data() + at, sizeof word);
            if ((word & 0x8080808080808080ULL) == 0) {
                at += sizeof word;
                continue;
            }
        }
        if (static_cast<unsigned char>(text[at]) < 0x80) {
            ++at;
            continue;
        }
        if (scalarAt(text, at) < 0)
            return false;
    }
    return true;
}

std::string repairUtf8(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t start = at;
        if (scalarAt(text, at) < 0) {
            out += "\xEF\xBF\xBD";
        } else {
            out.append(text.substr(start, at - start));
        }
    }
    return out;
}

std::string nfc(std::string_view text) {
    // ICU holds at most 2^31 - 1 code units: a longer text is kept as it is.
    if (isAscii(text) ||
        text.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()) ||
        !isValidUtf8(text)) {
        return std::string(text);
    }
    const icu::Normalizer2 *normalizer = nfcNormalizer();
    if (!normalizer) {
        return std::string(text);
    }
    UErrorCode status = U_ZERO_ERROR;
    icu::UnicodeString source = icu::UnicodeString::fromUTF8(
        icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())));
    if (normalizer->isNormalized(source, status) && U_SUCCESS(status)) {
        return std::string(text);
    }
    status = U_ZERO_ERROR;
    icu::UnicodeString normal = normalizer->normalize(source, status);
    if (U_FAILURE(status)) {
        return std::string(text);
    }
    std::string out;
    normal.toUTF8String(out);
    return out;
}

bool canonicallyEqual(std::string_view a, std::string_view b) {
    const auto [inA, inB] = std::mismatch(a.begin(), a.end(), b.begin(), b.end());
    if (inA == a.end() && inB == b.end())
        return true;
    // Texts that first differ by two ASCII characters (or where one ends and the other goes on
    // with one) are not equivalent: an ASCII character is a starter that nothing before it
    // composes or reorders with. Keys and ids compared in lists differ that way, at once.
    const auto asciiOrEnd = [](std::string_view::const_iterator at,
                               std::string_view::const_iterator end) {
        return at == end || static_cast<unsigned char>(*at) < 0x80;
    };
    if (asciiOrEnd(inA, a.end()) && asciiOrEnd(inB, b.end()))
        return false;
    if (isAscii(a) && isAscii(b))
        return false;
    return nfc(a) == nfc(b);
}

std::size_t canonicalHash(std::string_view text) {
    if (isAscii(text))
        return std::hash<std::string_view>{}(text);
    return std::hash<std::string>{}(nfc(text));
}

int canonicalCompare(std::string_view a, std::string_view b) {
    // UTF-8 byte order is the order of scalar values; ASCII text is its own canonical form.
    if (isAscii(a) && isAscii(b)) {
        const int result = a.compare(b);
        return result < 0 ? -1 : (result > 0 ? 1 : 0);
    }
    std::string left = nfc(a), right = nfc(b);
    int result = left.compare(right);
    return result < 0 ? -1 : (result > 0 ? 1 : 0);
}

std::vector<std::size_t> graphemeBoundaries(std::string_view text) {
    std::vector<std::size_t> starts;
    if (text.empty())
        return starts;
    if (isAscii(text)) {
        // CR LF is the one ASCII pair that forms a single cluster.
        for (std::size_t i = 0; i < text.size(); ++i) {
            if (i > 0 && text[i] == '\n' && text[i - 1] == '\r')
                continue;
            starts.push_back(i);
        }
        return starts;
    }
    std::string valid = isValidUtf8(text) ? std::string(text) : repairUtf8(text);
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> iterator(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    UText *utext =
        utext_openUTF8(nullptr, valid.data(), static_cast<std::int64_t>(valid.size()), &status);
    if (U_FAILURE(status) || !iterator) {
        if (utext)
            utext_close(utext);
        for (std::size_t i = 0; i < text.size(); ++i)
            starts.push_back(i);
        return starts;
    }
    iterator->setText(utext, status);
    for (std::int32_t at = iterator->first(); at != icu::BreakIterator::DONE;
         at = iterator->next()) {
        if (static_cast<std::size_t>(at) < valid.size()) {
            starts.push_back(static_cast<std::size_t>(at));
        }
    }
    utext_close(utext);
    return starts;
}

std::size_t graphemeCount(std::string_view text) {
    return graphemeBoundaries(text).size();
}

std::string prefixGraphemes(std::string_view text, std::size_t count) {
    return std::string(text.substr(0, prefixGraphemesSize(text, count)));
}

std::size_t prefixGraphemesSize(std::string_view text, std::size_t count) {
    // Over ASCII every byte starts a character but the line feed of CR LF, and an ASCII byte
    // after the cut cannot join the last one kept: only the prefix is looked at, however long
    // the text and whatever it holds further on.
    std::size_t end = 0;
    bool ascii = true;
    for (std::size_t taken = 0; end < text.size() && taken < count; ++taken) {
        if (static_cast<unsigned char>(text[end]) >= 0x80) {
            ascii = false;
            break;
        }
        bool lineBreak = text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n';
        end += lineBreak ? 2 : 1;
    }
    if (ascii && (end == text.size() || static_cast<unsigned char>(text[end]) < 0x80))
        return end;
    std::vector<std::size_t> starts = graphemeBoundaries(text);
    if (count >= starts.size())
        return text.size();
    return std::min(starts[count], text.size());
}

std::string_view utf8Prefix(std::string_view text, std::size_t maxBytes) {
    if (text.size() <= maxBytes)
        return text;
    std::size_t end = maxBytes;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) {
        --end;
    }
    return text.substr(0, end);
}

std::string trimmingWhitespace(std::string_view text) {
    if (!isValidUtf8(text)) {
        auto space = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
        std::size_t begin = 0, end = text.size();
        while (begin < end && space(text[begin]))
            ++begin;
        while (end > begin && space(text[end - 1]))
            --end;
        return std::string(text.substr(begin, end - begin));
    }
    std::size_t begin = 0;
    while (begin < text.size()) {
        std::size_t next = begin;
        if (!u_isUWhiteSpace(scalarAt(text, next)))
            break;
        begin = next;
    }
    std::size_t end = text.size();
    while (end > begin) {
        std::size_t previous = end;
        if (!u_isUWhiteSpace(scalarBefore(text, previous)))
            break;
        end = previous;
    }
    return std::string(text.substr(begin, end - begin));
}

std::string lowercased(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    if (isAscii(text)) {
        for (char c : text)
            out.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c);
        return out;
    }
    if (!isValidUtf8(text))
        return std::string(text);
    // Scalar by scalar, so that no context (a final sigma, a locale) changes the mapping.
    for (std::size_t at = 0; at < text.size();) {
        icu::UnicodeString scalar(scalarAt(text, at));
        scalar.toLower(icu::Locale::getRoot());
        scalar.toUTF8String(out);
    }
    return out;
}

std::string uppercased(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    if (isAscii(text)) {
        for (char c : text)
            out.push_back(c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c);
        return out;
    }
    if (!isValidUtf8(text))
        return std::string(text);
    for (std::size_t at = 0; at < text.size();) {
        icu::UnicodeString scalar(scalarAt(text, at));
        scalar.toUpper(icu::Locale::getRoot());
        scalar.toUTF8String(out);
    }
    return out;
}

std::string caseFolded(std::string_view text) {
    if (isAscii(text))
        return lowercased(text);
    if (!isValidUtf8(text))
        return std::string(text);
    std::string out;
    icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())))
        .foldCase(U_FOLD_CASE_DEFAULT)
        .toUTF8String(out);
    return out;
}

} // namespace corvane::unicode
