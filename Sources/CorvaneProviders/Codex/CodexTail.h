#pragma once

#include "CorvaneProviders/Support/TranscriptTail.h"
#include "model/FileSystemReading.h"

#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>

namespace corvane::providers::codex_tail {

// The value of the last line, within the file's first `size` bytes and its last `ceiling`
// bytes, that mentions `needle` and that `matches` accepts. Lines without the needle are passed
// over undecoded. Absent when no line is accepted or the file cannot be read.
template <typename T>
std::optional<T> lastLine(const std::filesystem::path &url, std::uint64_t size,
                          FileSystemReading &fileSystem, std::string_view needle,
                          std::uint64_t firstWindow, std::uint64_t ceiling,
                          const std::function<std::optional<T>(std::string_view)> &matches) {
    std::optional<T> found;
    try {
        TranscriptTail::scanBackward(url, size, fileSystem, firstWindow, ceiling,
                                     [&](std::string_view line) {
                                         if (line.find(needle) == std::string_view::npos)
                                             return false;
                                         found = matches(line);
                                         return found.has_value();
                                     });
    } catch (const std::exception &) {
        return std::nullopt;
    }
    return found;
}

} // namespace corvane::providers::codex_tail
