/*
 * Cuts a text at a separator into views, without copying it, so the text must outlive the pieces.
 */
#include "CorvaneCore/Remote/TextFields.h"

namespace corvane::core {

std::vector<std::string_view> splitFields(std::string_view text, char separator) {
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    while (true) {
        const auto end = text.find(separator, start);
        if (end == std::string_view::npos) {
            // The rest after the last separator is a piece too, even when empty.
            pieces.push_back(text.substr(start));
            return pieces;
        }
        pieces.push_back(text.substr(start, end - start));
        start = end + 1;
    }
}

} // namespace corvane::core
