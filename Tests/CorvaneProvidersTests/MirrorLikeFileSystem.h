#pragma once

#include "CorvaneCore/System/SystemFileSystem.h"

#include "model/FileSystemReading.h"

#include <filesystem>
#include <stdexcept>

namespace corvane::providers::testing {

// A port that reports failures in errors of its own, as a remote computer's mirror does: a plain
// file is marked as no folder, and nothing it throws is a system error of this computer.
class MirrorLikeFileSystem final : public FileSystemReading {
public:
    struct Failure : std::runtime_error {
        using std::runtime_error::runtime_error;
    };
    struct FileNotFolder final : Failure, NotAFolder {
        FileNotFolder() : Failure("not a folder") {}
    };

    std::vector<std::filesystem::path>
    contentsOfDirectory(const std::filesystem::path &folder) override {
        if (std::filesystem::is_regular_file(folder))
            throw FileNotFolder();
        try {
            return real_.contentsOfDirectory(folder);
        } catch (const std::exception &error) {
            throw Failure(error.what());
        }
    }
    std::optional<FileMetadata> metadata(const std::filesystem::path &url) override {
        return real_.metadata(url);
    }
    Bytes read(const std::filesystem::path &url) override { return real_.read(url); }
    Bytes read(const std::filesystem::path &url, std::uint64_t offset,
               std::int64_t maxCount) override {
        return real_.read(url, offset, maxCount);
    }

private:
    core::SystemFileSystem real_;
};

} // namespace corvane::providers::testing
