/*
 * Prepares text for a terminal: pastes are stripped of paste markers, filtered by code point and
 * given carriage returns as line ends, while the other two functions check and quote dropped
 * names.
 */
#include "CorvaneUI/Terminal/PasteText.h"

#include "CorvaneUI/Terminal/Utf8.h"

namespace corvane::ui {

namespace {

bool isControl(char32_t c) {
    return c < 0x20 || c == 0x7f || (c >= 0x80 && c <= 0x9f);
}

// For example, ESC[20ESC[200~0~ turns into a complete marker once the inner one is cut out.
void removeAll(std::string &text, std::string_view marker) {
    // Removal can join two halves into a new marker, so repeat until none is left.
    for (std::size_t at = text.find(marker); at != std::string::npos; at = text.find(marker))
        text.erase(at, marker.size());
}

} // namespace

std::string PasteText::prepare(std::string_view text, bool bracketed) {
    std::string unmarked(text);
    // Removing one marker can also complete the other, so both passes repeat until the length
    // stays the same.
    for (std::size_t before = 0; before != unmarked.size();) {
        before = unmarked.size();
        removeAll(unmarked, "\x1b[200~");
        removeAll(unmarked, "\x1b[201~");
    }
    const std::u32string decoded = utf8::decode(unmarked);
    std::string out;
    // The 12 extra bytes are for the two markers of six bytes each.
    out.reserve(decoded.size() + 12);
    if (bracketed)
        out += "\x1b[200~";
    for (std::size_t i = 0; i < decoded.size(); ++i) {
        const char32_t c = decoded[i];
        if (c == U'\r') {
            out += '\r';
            // The LF of a CRLF is skipped, so the pair gives one line end and not two.
            if (i + 1 < decoded.size() && decoded[i + 1] == U'\n')
                ++i;
        } else if (c == U'\n') {
            out += '\r';
        } else if (c == U'\t') {
            out += '\t';
        } else if (c == 0x7f || !isControl(c)) {
            utf8::append(out, c);
        }
    }
    if (bracketed)
        out += "\x1b[201~";
    return out;
}

bool PasteText::holdsControlCharacters(std::string_view text) {
    // Decoded first, because a byte such as 0x80 is also an ordinary continuation byte in UTF-8.
    for (char32_t c : utf8::decode(text))
        if (isControl(c))
            return true;
    return false;
}

std::string PasteText::shellEscaped(std::string_view text) {
    static constexpr std::string_view special = " \t\n!\"#$&'()*;<>?[\\]`{|}~";
    std::string out;
    out.reserve(text.size());
    // Going byte by byte is enough: the special characters are ASCII, and no byte of a multibyte
    // UTF-8 character is.
    for (char c : text) {
        if (special.find(c) != std::string_view::npos)
            out += '\\';
        out += c;
    }
    return out;
}

} // namespace corvane::ui
