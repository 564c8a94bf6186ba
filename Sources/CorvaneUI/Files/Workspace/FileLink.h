#pragma once

#include <optional>
#include <string>
#include <vector>

namespace corvane::ui {

// File references in terminal text: the words a Ctrl-click may hand to the file panel or editor.
struct FileLink {
    // The run of characters around `index` in one line's cells (one string per cell, empty for
    // the second half of a wide character), bounded by white space and the usual brackets and
    // quotes; none outside the cells or on an empty or bounding cell.
    static std::optional<std::string> word(const std::vector<std::string> &cells,
                                           std::size_t index);
    // Whether a word looks like a file name worth a link: a dot file, a name with an extension
    // holding a letter, or a path, each optionally followed by ":line" or ":line:column".
    static bool looksLikeFileName(const std::string &word);
};

} // namespace corvane::ui
