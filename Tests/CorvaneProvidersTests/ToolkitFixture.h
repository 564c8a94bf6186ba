#pragma once

#include "CorvaneCore/System/SystemFileSystem.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace corvane::providers::testing {

// A folder of its own under the system's temporary folder, removed with the object.
class TemporaryFolder {
public:
    TemporaryFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "corvane-toolkit-XXXXXX");
        if (::mkdtemp(pattern.data()) == nullptr)
            throw std::runtime_error("mkdtemp failed");
        path_ = std::filesystem::canonical(pattern);
    }
    ~TemporaryFolder() {
        std::error_code ignored;
        std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ignored);
        std::filesystem::remove_all(path_, ignored);
    }
    TemporaryFolder(const TemporaryFolder &) = delete;
    TemporaryFolder &operator=(const TemporaryFolder &) = delete;

    const std::filesystem::path &path() const { return path_; }
    std::filesystem::path operator/(const std::string &name) const { return path_ / name; }

    // Writes the whole file, keeping its inode when it exists.
    std::filesystem::path write(const std::string &name, const std::string &contents) const {
        std::filesystem::path file = path_ / name;
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary | std::ios::trunc) << contents;
        return file;
    }

    std::filesystem::path append(const std::string &name, const std::string &contents) const {
        std::filesystem::path file = path_ / name;
        std::ofstream(file, std::ios::binary | std::ios::app) << contents;
        return file;
    }

    // Puts a new file (a new inode) in the old one's place, the way an atomic save does.
    std::filesystem::path replace(const std::string &name, const std::string &contents) const {
        std::filesystem::path fresh = write(name + ".new", contents);
        std::filesystem::path file = path_ / name;
        std::filesystem::rename(fresh, file);
        return file;
    }

private:
    std::filesystem::path path_;
};

// The real file system with a record of the ranged reads asked of it, and ways to make it
// answer short or fail.
class RecordingFileSystem final : public FileSystemReading {
public:
    struct RangedRead {
        std::uint64_t offset;
        std::int64_t maxCount;
        bool operator==(const RangedRead &) const = default;
    };

    std::vector<std::filesystem::path>
    contentsOfDirectory(const std::filesystem::path &folder) override {
        if (failListing)
            throw std::runtime_error("listing refused");
        return real.contentsOfDirectory(folder);
    }
    std::optional<FileMetadata> metadata(const std::filesystem::path &url) override {
        if (failMetadata && failMetadata(url))
            throw std::runtime_error("metadata refused");
        return real.metadata(url);
    }
    Bytes read(const std::filesystem::path &url) override { return real.read(url); }
    Bytes read(const std::filesystem::path &url, std::uint64_t offset,
               std::int64_t maxCount) override {
        {
            std::lock_guard lock(mutex);
            reads.push_back({offset, maxCount});
            if (failReadAt && reads.size() == *failReadAt)
                throw std::runtime_error("read refused");
        }
        if (answerAtMost)
            maxCount = std::min(maxCount, *answerAtMost);
        if (answerEmptyAt && offset >= *answerEmptyAt)
            return {};
        return real.read(url, offset, maxCount);
    }

    std::vector<RangedRead> takeReads() {
        std::lock_guard lock(mutex);
        return std::exchange(reads, {});
    }

    core::SystemFileSystem real;
    std::mutex mutex;
    std::vector<RangedRead> reads;
    // Each ranged read gives at most this many bytes.
    std::optional<std::int64_t> answerAtMost;
    // Ranged reads from this offset on give nothing.
    std::optional<std::uint64_t> answerEmptyAt;
    // The n-th ranged read (from 1) throws.
    std::optional<std::size_t> failReadAt;
    std::function<bool(const std::filesystem::path &)> failMetadata;
    bool failListing = false;
};

inline std::string text(const Bytes &bytes) {
    return std::string(bytes.begin(), bytes.end());
}

inline std::vector<std::string> texts(const std::vector<Bytes> &lines) {
    std::vector<std::string> result;
    for (const Bytes &line : lines)
        result.push_back(text(line));
    return result;
}

} // namespace corvane::providers::testing
