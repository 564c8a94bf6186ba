#pragma once

#include <string>
#include <string_view>

namespace corvane::ui {

// What every paste into a terminal goes through (keys, middle click, drops, text the runner
// types): a paste can never end the program's bracketed paste early or smuggle in a control
// sequence.
struct PasteText {
    // Removes ESC[200~ and ESC[201~, drops C0 controls other than TAB, LF and CR and every C1
    // control, turns LF and CRLF into CR, and wraps the result in the bracketed-paste markers
    // when the program asked for them. Malformed UTF-8 becomes U+FFFD.
    static std::string prepare(std::string_view text, bool bracketed);
    // Whether a dropped file name must be refused: it holds a control character.
    static bool holdsControlCharacters(std::string_view text);
    // The shell form of a path: a backslash before each character a shell would read specially.
    static std::string shellEscaped(std::string_view text);
};

} // namespace corvane::ui
