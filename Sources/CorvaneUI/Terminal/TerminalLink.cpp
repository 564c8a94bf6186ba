/*
 * Turns a link payload into a target, and a clicked target into a web address or a file path. The
 * two steps are separate: target bounds what a program may attach to its text, and the scheme is
 * checked only in opened, so a target that was stored may still open nothing.
 */
#include "CorvaneUI/Terminal/TerminalLink.h"

#include <QByteArray>

#include <algorithm>

namespace corvane::ui {

namespace {

// The prefix has to be lower case: only the text is folded, and only A to Z.
bool startsWithNoCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() &&
           std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) {
               return a == (b >= 'A' && b <= 'Z' ? static_cast<char>(b - 'A' + 'a') : b);
           });
}

} // namespace

std::optional<std::string> TerminalLink::target(std::string_view payload) {
    const std::size_t semicolon = payload.find(';');
    if (semicolon == std::string_view::npos)
        return std::nullopt;
    const std::string_view target = payload.substr(semicolon + 1);
    if (target.size() > maxTargetBytes)
        return std::string();
    const bool printable = std::all_of(target.begin(), target.end(), [](char c) {
        // Unsigned, so that UTF-8 bytes from 0x80 up pass; as a signed char they would be negative
        // and fail.
        const auto byte = static_cast<unsigned char>(c);
        return byte > 0x20 && byte != 0x7f;
    });
    return printable ? std::string(target) : std::string();
}

std::optional<std::string> TerminalLink::opened(std::string_view target) {
    for (const std::string_view web : {std::string_view("http://"), std::string_view("https://")})
        if (startsWithNoCase(target, web))
            return target.size() > web.size() ? std::optional(std::string(target)) : std::nullopt;
    if (!startsWithNoCase(target, "file:"))
        return std::nullopt;
    std::string_view rest = target.substr(5);
    if (rest.starts_with("//")) {
        // The host part names the computer the program runs on, which is the terminal's own.
        rest.remove_prefix(2);
        const std::size_t slash = rest.find('/');
        rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash);
    }
    // Cut before decoding, so an escaped %3F or %23 stays part of the path: /a%20b?x becomes
    // /a%20b here and "/a b" below. With neither mark present both finds give npos and all of rest
    // stays.
    rest = rest.substr(0, std::min(rest.find('?'), rest.find('#')));
    if (!rest.starts_with('/'))
        return std::nullopt;
    // Percent escapes decoded; a "%" not followed by two hex digits stays as it is.
    std::string path = QByteArray::fromPercentEncoding(
                           QByteArray(rest.data(), static_cast<qsizetype>(rest.size())))
                           .toStdString();
    // An escape of %00 decodes to a NUL, at which a C string would end the path early.
    if (path.find('\0') != std::string::npos)
        return std::nullopt;
    return path;
}

} // namespace corvane::ui
