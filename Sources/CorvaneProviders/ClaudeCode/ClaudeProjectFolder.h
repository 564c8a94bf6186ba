#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace corvane::providers {

// The names of the agent's folders under "projects": one per folder a conversation runs in.
struct ClaudeProjectFolder {
    ClaudeProjectFolder() = delete;

    // Every UTF-16 code unit of the path that is not an ASCII letter or digit becomes "-". A
    // path of more than 200 code units keeps 200 of them, then "-" and a base-36 hash of the
    // whole path, so that long paths still get distinct names.
    static std::string name(std::string_view path);

    // The nearest folder, from the working folder itself up to "/", whose name is the stored
    // one; absent when none is.
    static std::optional<std::filesystem::path> home(const std::filesystem::path &workingDirectory,
                                                     std::string_view storedName);
};

} // namespace corvane::providers
