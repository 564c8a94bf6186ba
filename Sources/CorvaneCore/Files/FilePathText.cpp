/*
 * Cuts, joins and compares paths purely as text, without touching the disk or resolving "..", and
 * mostly by trimming trailing slashes first and then looking for the last "/".
 */
#include "CorvaneCore/Files/FilePathText.h"
#include "model/StringWarnings.h"

#include <fmt/format.h>

namespace corvane::core {

bool FilePathText::isPlainName(std::string_view name) {
    if (name.empty() || name == "." || name == "..")
        return false;
    return name.find('/') == std::string_view::npos && name.find('\0') == std::string_view::npos;
}

std::string FilePathText::trimmed(std::string_view path) {
    // Stops at one character, so "///" becomes "/" rather than an empty text, and "a//" becomes
    // "a".
    while (path.size() >= 2 && path.back() == '/')
        path.remove_suffix(1);
    return std::string(path);
}

CORVANE_STRING_WARNINGS_OFF
std::string FilePathText::joined(std::string_view folder, std::string_view name) {
    std::string base = trimmed(folder);
    // The root already ends in the separator; the general case would give "//name".
    if (base == "/")
        return "/" + std::string(name);
    return base + "/" + std::string(name);
}
CORVANE_STRING_WARNINGS_ON

std::string FilePathText::parent(std::string_view path) {
    std::string text = trimmed(path);
    std::size_t slash = text.rfind('/');
    if (slash == std::string::npos)
        return ".";
    // Cutting at index 0 would leave an empty text. "/" is thus its own parent, so a loop climbing
    // upwards needs its own stop.
    if (slash == 0)
        return "/";
    return text.substr(0, slash);
}

std::string FilePathText::name(std::string_view path) {
    std::string text = trimmed(path);
    std::size_t slash = text.rfind('/');
    return slash == std::string::npos ? text : text.substr(slash + 1);
}

std::optional<std::string> FilePathText::relative(std::string_view path, std::string_view root) {
    std::string trimmedPath = trimmed(path);
    std::string trimmedRoot = trimmed(root);
    if (trimmedPath == trimmedRoot)
        return std::string();
    // The closing "/" keeps "/a/bc" from counting as under "/a/b". For the root it is already
    // there, and "//" would match no ordinary path.
    std::string prefix = trimmedRoot == "/" ? "/" : trimmedRoot + "/";
    if (trimmedPath.compare(0, prefix.size(), prefix) != 0)
        return std::nullopt;
    return trimmedPath.substr(prefix.size());
}

std::string FilePathText::quoted(std::string_view text) {
    std::string out = "\"";
    for (char c : text) {
        auto byte = static_cast<unsigned char>(c);
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\0':
            out += "\\0";
            break;
        default:
            if (byte < 0x20 || byte == 0x7f)
                out += fmt::format("\\u{{{:x}}}", byte);
            else
                out += c;
        }
    }
    out += '"';
    return out;
}

} // namespace corvane::core
