/*
 * Serves one in-memory buffer through the file-reading interface under a single fixed path, with
 * whole-file reads going through the ranged read, where the path and bounds are checked.
 */
#pragma once

#include "model/FileSystemReading.h"

#include <algorithm>
#include <stdexcept>

namespace corvane::fuzz {

// One file held in memory, as an agent's file on disk would be read.
class MemoryFile final : public FileSystemReading {
public:
    static inline const std::filesystem::path path = "/fuzz/file.jsonl";

    explicit MemoryFile(Bytes bytes) : bytes_(std::move(bytes)) {}

    // The directory asked for is ignored: each one lists the same file.
    std::vector<std::filesystem::path> contentsOfDirectory(const std::filesystem::path &) override {
        return {path};
    }
    std::optional<FileMetadata> metadata(const std::filesystem::path &url) override {
        if (url != path)
            return std::nullopt;
        return FileMetadata{1, bytes_.size(), Date()};
    }
    Bytes read(const std::filesystem::path &url) override {
        return read(url, 0, static_cast<std::int64_t>(bytes_.size()));
    }
    Bytes read(const std::filesystem::path &url, std::uint64_t offset,
               std::int64_t maxCount) override {
        if (url != path)
            throw std::runtime_error("no such file");
        // An offset at or past the end reads as empty, not as an error, and so does an empty file.
        if (maxCount < 1 || offset >= bytes_.size())
            return {};
        // A read running past the end is cut short: with 10 bytes, offset 8 and maxCount 5, end is
        // min(10, 13) = 10, giving two bytes.
        const auto end =
            std::min<std::uint64_t>(bytes_.size(), offset + static_cast<std::uint64_t>(maxCount));
        return Bytes(bytes_.begin() + static_cast<std::ptrdiff_t>(offset),
                     bytes_.begin() + static_cast<std::ptrdiff_t>(end));
    }

private:
    Bytes bytes_;
};

} // namespace corvane::fuzz
