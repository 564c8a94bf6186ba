/*
 * Wraps the real file system for tests that must see or disturb how a file is read. A ranged read
 * is first recorded, then may throw, be shortened or come back empty, and otherwise goes to the
 * disk. Whole-file reads go straight through and leave no record. Two small helpers turn bytes
 * into strings for comparison.
 */
#pragma once

#include "CorvaneCore/System/SystemFileSystem.h"
#include "Support/TemporaryFolder.h"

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

using corvane::testing::TemporaryFolder;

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
            // The lock covers the record and the failure count but not the disk read, so reads
            // from several threads can still overlap.
            std::lock_guard lock(mutex);
            // Recorded before any failure or shortening, so the list holds what was asked for,
            // even for a read that throws.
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

    // Emptying the record also restarts the count that failReadAt goes by.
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
    // Decides by path; while it is unset, the real metadata comes through.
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
