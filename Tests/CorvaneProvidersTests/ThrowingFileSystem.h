/*
 * Passes calls through to the real file system, except that a test can set an exception for
 * listings or for both forms of read. Metadata has no such switch, so a file can be found and
 * sized and still fail once it is read.
 */
#pragma once

#include "CorvaneCore/System/SystemFileSystem.h"

#include "model/FileSystemReading.h"

#include <exception>
#include <filesystem>

namespace corvane::providers::testing {

// The real file system, whose listings and reads throw what the test puts in their place.
class ThrowingFileSystem final : public FileSystemReading {
public:
    // Null lets the real answer through. A set pointer is rethrown on each call until the test
    // clears it.
    std::exception_ptr listingError;
    std::exception_ptr readError;

    std::vector<std::filesystem::path>
    contentsOfDirectory(const std::filesystem::path &folder) override {
        if (listingError)
            std::rethrow_exception(listingError);
        return real_.contentsOfDirectory(folder);
    }
    std::optional<FileMetadata> metadata(const std::filesystem::path &url) override {
        return real_.metadata(url);
    }
    Bytes read(const std::filesystem::path &url) override {
        if (readError)
            std::rethrow_exception(readError);
        return real_.read(url);
    }
    Bytes read(const std::filesystem::path &url, std::uint64_t offset,
               std::int64_t maxCount) override {
        if (readError)
            std::rethrow_exception(readError);
        return real_.read(url, offset, maxCount);
    }

private:
    core::SystemFileSystem real_;
};

} // namespace corvane::providers::testing
