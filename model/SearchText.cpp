#include "model/SearchText.h"

#include "model/Characters.h"

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <algorithm>

namespace corvane {

namespace {

const icu::Normalizer2 &normalizer(UNormalization2Mode mode, const char *name) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2 *instance = icu::Normalizer2::getInstance(nullptr, name, mode, status);
    if (U_FAILURE(status) || !instance) {
        throw std::runtime_error("Unicode normalisation data is missing.");
    }
    return *instance;
}

const icu::Normalizer2 &nfc() {
    static const icu::Normalizer2 &instance = normalizer(UNORM2_COMPOSE, "nfc");
    return instance;
}

const icu::Normalizer2 &nfd() {
    static const icu::Normalizer2 &instance = normalizer(UNORM2_DECOMPOSE, "nfc");
    return instance;
}

const icu::Normalizer2 &nfkc() {
    static const icu::Normalizer2 &instance = normalizer(UNORM2_COMPOSE, "nfkc");
    return instance;
}

// Full-width and half-width forms become their ordinary forms; nothing else changes, so that
// the other compatibility mappings (ligatures, superscripts, ...) stay searchable as typed.
icu::UnicodeString foldWidth(const icu::UnicodeString &text) {
    icu::UnicodeString result;
    for (std::int32_t i = 0; i < text.length();) {
        UChar32 c = text.char32At(i);
        i += U16_LENGTH(c);
        auto type = u_getIntPropertyValue(c, UCHAR_DECOMPOSITION_TYPE);
        icu::UnicodeString mapping;
        if ((type == U_DT_WIDE || type == U_DT_NARROW) && nfkc().getRawDecomposition(c, mapping)) {
            result.append(mapping);
        } else {
            result.append(c);
        }
    }
    return result;
}

// Drops the combining marks that are diacritics (accents, cedillas, vowel points); marks that
// are letters of their script, such as Indic vowel signs, stay.
icu::UnicodeString foldDiacritics(const icu::UnicodeString &decomposed) {
    icu::UnicodeString result;
    for (std::int32_t i = 0; i < decomposed.length();) {
        UChar32 c = decomposed.char32At(i);
        i += U16_LENGTH(c);
        if (u_charType(c) == U_NON_SPACING_MARK && u_hasBinaryProperty(c, UCHAR_DIACRITIC)) {
            continue;
        }
        result.append(c);
    }
    return result;
}

} // namespace

std::string SearchText::fold(std::string_view text) {
    // ASCII has nothing to compose, widen or strip, and folds by its capital letters alone: most
    // prompts so skip ICU's passes, which gave the index a tenth of its time.
    if (std::all_of(text.begin(), text.end(),
                    [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
        std::string out(text);
        for (char &c : out) {
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c - 'A' + 'a');
        }
        return out;
    }
    UErrorCode status = U_ZERO_ERROR;
    icu::UnicodeString value = icu::UnicodeString::fromUTF8(
        icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())));
    value = nfc().normalize(value, status);
    value = foldWidth(value);
    value.foldCase(U_FOLD_CASE_DEFAULT);
    value = nfd().normalize(value, status);
    value = foldDiacritics(value);
    value = nfc().normalize(value, status);
    if (U_FAILURE(status)) {
        throw std::runtime_error("Unicode normalisation failed.");
    }
    std::string out;
    value.toUTF8String(out);
    return out;
}

std::vector<std::string> SearchText::words(std::string_view text) {
    std::vector<std::string> words;
    std::string current;
    for (const std::string &c : characters::split(fold(text))) {
        if (characters::isLetter(c) || characters::isNumber(c)) {
            current += c;
        } else if (!current.empty()) {
            words.push_back(std::move(current));
            current.clear();
        }
    }
    if (!current.empty())
        words.push_back(std::move(current));
    return words;
}

} // namespace corvane
