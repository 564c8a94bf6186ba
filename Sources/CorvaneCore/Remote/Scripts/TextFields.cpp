/*
 * Cuts answer text into fields, joins fields back together and reads numbers from them.
 */
#include "CorvaneCore/Remote/Scripts/TextFields.h"
#include "model/WholeNumber.h"

#include <charconv>

namespace corvane::core {

std::vector<std::string_view> splitFields(std::string_view text, char separator) {
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    while (true) {
        const auto end = text.find(separator, start);
        if (end == std::string_view::npos) {
            // After a trailing separator start equals the text's size, which substr allows: "a:"
            // gives "a" and "".
            pieces.push_back(text.substr(start));
            return pieces;
        }
        pieces.push_back(text.substr(start, end - start));
        start = end + 1;
    }
}

std::string joinedFields(const std::vector<std::string> &fields, std::size_t from) {
    std::string text;
    for (std::size_t index = from; index < fields.size(); ++index) {
        // Compared with from, not zero, so no tab leads: "ok", "a", "b" from 1 gives "a", tab,
        // "b".
        if (index > from)
            text += '\t';
        text += fields[index];
    }
    return text;
}

std::optional<std::int32_t> int32Field(std::string_view text) {
    return wholeInteger<std::int32_t>(text);
}

} // namespace corvane::core
