#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace corvane::core {

// Pure helpers over "/"-separated path texts, shared by the local and remote file systems and
// the folder completion. A trailing "/" carries no meaning; "/" itself stays "/".
struct FilePathText {
    FilePathText() = delete;

    // Whether the text can be one path component: not empty, not "." or "..", no "/" or NUL.
    static bool isPlainName(std::string_view name);
    static std::string trimmed(std::string_view path);
    static std::string joined(std::string_view folder, std::string_view name);
    // "." for a bare name, "/" for a path right under the root.
    static std::string parent(std::string_view path);
    // The empty text for "/".
    static std::string name(std::string_view path);
    // Exact comparison; the empty text for the root itself, absent when not at or under it.
    static std::optional<std::string> relative(std::string_view path, std::string_view root);
    // The text between double quotes with quotes, backslashes and control characters escaped,
    // the way error clauses show a name.
    static std::string quoted(std::string_view text);
};

} // namespace corvane::core
