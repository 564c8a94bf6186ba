#pragma once

#include <string>
#include <string_view>
#include <variant>

namespace corvane::ui {

// The meaning of one OSC 52 payload (what follows "52;").
struct ClipboardRequest {
    struct Write {
        std::string text;
        bool operator==(const Write &) const = default;
    };
    struct Query {
        bool operator==(const Query &) const = default;
    };
    struct Ignored {
        bool operator==(const Ignored &) const = default;
    };
    using Value = std::variant<Write, Query, Ignored>;

    // A write needs a selection list naming the clipboard ("c", or empty) and strict standard
    // base64 of non-empty UTF-8; a lone "?" is a query whatever the list; all else is ignored.
    static Value parse(std::string_view payload);
};

// User-perceived characters (grapheme clusters) of a UTF-8 text.
std::size_t characterCount(std::string_view text);

} // namespace corvane::ui
