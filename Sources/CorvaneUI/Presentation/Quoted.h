#pragma once

#include <string>
#include <string_view>

namespace corvane::ui {

// A name in the curly quotes the interface's sentences put around names: “name”.
inline std::string curlyQuoted(std::string_view name) {
    std::string text = "\u201c";
    text += name;
    text += "\u201d";
    return text;
}

} // namespace corvane::ui
