#pragma once

#include <cstdint>

namespace corvane::ui {

// Where an editor page was: its selection and the first character visible at its top edge, so
// that a page let go and made again, or a tab switched to its preview and back, shows the same
// place. Offsets are positions in the buffer's document (UTF-16 units, one per line break).
struct EditorPlace {
    struct Range {
        std::int64_t location = 0;
        std::int64_t length = 0;
        bool operator==(const Range &) const = default;
    };

    Range selection;
    // 0 when the text is empty or the page has no layout.
    std::int64_t top = 0;

    bool operator==(const EditorPlace &) const = default;
};

} // namespace corvane::ui
