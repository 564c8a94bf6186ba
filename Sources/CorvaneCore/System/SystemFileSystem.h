#pragma once

#include "model/FileSystemReading.h"

namespace corvane::core {

// The files of this computer, read straight from the operating system on every call: no state,
// no cache, safe from any number of threads. A missing file is an absent answer where the port
// allows one (metadata) and a SystemError everywhere else.
class SystemFileSystem final : public FileSystemReading {
public:
    // In the order the system lists them. Folders are not told apart from files here: the
    // entries are plain paths and nothing is looked at beyond the listing itself.
    std::vector<std::filesystem::path>
    contentsOfDirectory(const std::filesystem::path &folder) override;

    // Symbolic links are followed.
    std::optional<FileMetadata> metadata(const std::filesystem::path &url) override;

    Bytes read(const std::filesystem::path &url) override;

    Bytes read(const std::filesystem::path &url, std::uint64_t offset,
               std::int64_t maxCount) override;
    Bytes readWithRoom(const std::filesystem::path &url, std::uint64_t offset,
                       std::int64_t maxCount, std::size_t room) override;
};

} // namespace corvane::core
