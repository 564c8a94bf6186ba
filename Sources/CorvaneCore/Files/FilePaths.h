#pragma once

#include <filesystem>
#include <string>

namespace corvane::core {

// The comparable key of a local path and the ways of resolving symbolic links in it. Nothing
// here throws; each step falls back to what it was given.
struct FilePaths {
    FilePaths() = delete;

    // The path without trailing "/" ("/" itself stays).
    static std::string key(const std::filesystem::path &url);
    // The key lower-cased.
    static std::string matchKey(const std::filesystem::path &url);
    // Every link resolved; the path itself when that fails.
    static std::filesystem::path canonicalDirectory(const std::filesystem::path &url);
    // The canonical form of the deepest existing ancestor (dangling links followed) with the
    // missing tail appended.
    static std::filesystem::path canonicalAsFarAsItExists(const std::filesystem::path &url);
    // Where the entry really is or would be created: links followed, dangling ones too.
    static std::filesystem::path resolved(const std::filesystem::path &url);
    // Whether the path is the home folder or one of its ancestors, trailing "/" ignored.
    static bool isHomeOrAbove(const std::filesystem::path &url, const std::filesystem::path &home);
};

} // namespace corvane::core
