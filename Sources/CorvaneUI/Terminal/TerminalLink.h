#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace corvane::ui {

// The links a program writes around its text ("ESC ] 8 ; params ; target ST", text, then the
// same with no target): what a payload sets, and what a click on such a link opens. The
// program's bytes decide both, so neither trusts them: a target is bounded and printable, and
// only web and file addresses open.
struct TerminalLink {
    // Targets longer than this are no link: a program could otherwise pin any amount of memory
    // to every cell it writes.
    static constexpr std::size_t maxTargetBytes = 2048;

    // The target the text after "8;" links the following text to; empty when it ends the link
    // (no target, or one too long or holding control characters or spaces); none when the
    // payload has no ";" after its parameters, which changes nothing.
    static std::optional<std::string> target(std::string_view payload);
    // What a Ctrl-click on a link to `target` hands on: an http or https address as it is, a
    // file address as its path (percent escapes decoded); none for any other target.
    static std::optional<std::string> opened(std::string_view target);
};

} // namespace corvane::ui
