/*
 * Splits a path into names and folds the dots purely on the text. The results are views into the
 * caller's path, so that text must outlive them.
 */
#include "model/PathPieces.h"

namespace corvane::pathpieces {

std::vector<std::string_view> nonEmpty(std::string_view path) {
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        // The last name has no slash after it; ending at the size makes start pass the size, which
        // stops the loop.
        if (end == std::string_view::npos)
            end = path.size();
        if (end > start)
            pieces.push_back(path.substr(start, end - start));
        start = end + 1;
    }
    return pieces;
}

std::vector<std::string_view> resolved(std::string_view path) {
    std::vector<std::string_view> kept;
    for (std::string_view piece : nonEmpty(path)) {
        if (piece == "..") {
            if (!kept.empty())
                kept.pop_back();
        } else if (piece != ".") {
            kept.push_back(piece);
        }
    }
    return kept;
}

} // namespace corvane::pathpieces
