#include "CorvaneCore/Remote/Mirror/QuotedLiteral.h"

#include <fmt/format.h>

namespace corvane::core {

std::string quotedLiteral(std::string_view text) {
    std::string result = "\"";
    for (const char c : text) {
        switch (c) {
        case '"':
            result += "\\\"";
            break;
        case '\\':
            result += "\\\\";
            break;
        case '\t':
            result += "\\t";
            break;
        case '\n':
            result += "\\n";
            break;
        case '\r':
            result += "\\r";
            break;
        case '\0':
            result += "\\0";
            break;
        default:
            // Without the cast, bytes of multi-byte UTF-8 characters would be negative where char
            // is signed and would be escaped; with it they pass unchanged.
            if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
                result += fmt::format("\\u{{{:x}}}", static_cast<unsigned>(c));
            } else {
                result += c;
            }
        }
    }
    return result + "\"";
}

} // namespace corvane::core
