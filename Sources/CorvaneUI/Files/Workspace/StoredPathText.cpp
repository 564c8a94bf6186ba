/*
 * Turns the bytes of a path into valid UTF-8 and back; when reading, the first character alone
 * tells the plain form from the Base64 one.
 */
#include "CorvaneUI/Files/Workspace/StoredPathText.h"

#include "model/Bytes.h"
#include "model/StringWarnings.h"
#include "model/Unicode.h"

namespace corvane::ui::StoredPathText {

namespace {

constexpr char mark = '\0';

} // namespace

CORVANE_STRING_WARNINGS_OFF
std::string encoded(std::string_view path) {
    // Valid text that itself begins with the mark is encoded too, since `decoded` would otherwise
    // take it for Base64.
    if (unicode::isValidUtf8(path) && (path.empty() || path.front() != mark))
        return std::string(path);
    return std::string(1, mark) + bytes::base64Encode(path);
}
CORVANE_STRING_WARNINGS_ON

std::string decoded(std::string_view text) {
    if (text.empty() || text.front() != mark)
        return std::string(text);
    if (const auto decodedBytes = bytes::base64Decode(text.substr(1)))
        return bytes::toText(*decodedBytes);
    return std::string(text);
}

} // namespace corvane::ui::StoredPathText
