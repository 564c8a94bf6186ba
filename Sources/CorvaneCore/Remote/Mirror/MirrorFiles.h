#pragma once

#include "model/Bytes.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>

namespace corvane::core {

// The few operations through which the mirror touches its local copies. Failures throw
// SystemError or std::filesystem::filesystem_error.
namespace MirrorFiles {

struct Check {
    enum class Kind { holds, trimmed, unusable };
    Kind kind = Kind::unusable;
    // The file's inode, for a file cut back to the expected length.
    std::uint64_t inode = 0;
    bool operator==(const Check &) const = default;
};

// Whether the file is a regular file of exactly the length (and inode, when given); a longer
// one is cut back to the length.
Check check(const std::filesystem::path &file, std::int64_t length,
            std::optional<std::uint64_t> inode);
// Removes every regular file of the folder's tree not in `keep`, then the folders left empty.
void removeEverything(const std::filesystem::path &folder, const std::set<std::string> &keep);
// Cuts the file at the offset and writes the bytes there.
void write(const Bytes &data, const std::filesystem::path &file, std::int64_t offset,
           bool creating);
void move(const std::filesystem::path &source, const std::filesystem::path &target);
// The whole new version of the file, through an AtomicFile (mode 0600).
void replace(const std::filesystem::path &file, const Bytes &data);
void setModified(const std::filesystem::path &file, double seconds);

} // namespace MirrorFiles

} // namespace corvane::core
