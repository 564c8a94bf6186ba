#include "model/PromptRules.h"

#include "model/Characters.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

namespace corvane {

namespace {

// White space and line breaks: the space separators, tab, LF through CR, NEL and the line and
// paragraph separators.
bool isTrimmed(UChar32 c) {
    return c == 0x09 || (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029 ||
           u_charType(c) == U_SPACE_SEPARATOR;
}

std::string_view trimmed(std::string_view text) {
    const auto *bytes = reinterpret_cast<const std::uint8_t *>(text.data());
    std::int32_t length = static_cast<std::int32_t>(text.size());
    std::int32_t start = 0;
    while (start < length) {
        std::int32_t next = start;
        UChar32 c;
        U8_NEXT(bytes, next, length, c);
        if (c < 0 || !isTrimmed(c))
            break;
        start = next;
    }
    std::int32_t end = length;
    while (end > start) {
        std::int32_t previous = end;
        UChar32 c;
        U8_PREV(bytes, start, previous, c);
        if (c < 0 || !isTrimmed(c))
            break;
        end = previous;
    }
    return text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start));
}

} // namespace

bool PromptRules::isExcluded(std::string_view text) {
    std::string_view body = trimmed(text);
    if (body.empty() || body.starts_with(interruptionPrefix))
        return true;
    for (std::string_view tag : wrapperTags) {
        if (body.starts_with(tag))
            return true;
    }
    return isBareSlashCommand(body);
}

bool PromptRules::isBareSlashCommand(std::string_view text) {
    // A first character "/" begins with that byte: any other text is settled without splitting
    // a long prompt into its characters.
    if (text.empty() || text.front() != '/')
        return false;
    std::vector<std::string> characters = characters::split(text);
    if (characters.size() < 2 || characters[0] != "/")
        return false;
    if (!characters::isLetter(characters[1]))
        return false;
    for (std::size_t i = 2; i < characters.size(); ++i) {
        const std::string &c = characters[i];
        if (!(characters::isLetter(c) || characters::isNumber(c) || c == "_" || c == "-" ||
              c == ":")) {
            return false;
        }
    }
    return true;
}

} // namespace corvane
