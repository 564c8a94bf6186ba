#pragma once

#include "model/FileMetadata.h"
#include "model/PlanUsage.h"

#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <set>

namespace corvane::providers {

// The plan usage a provider read from each of its agent's files, with the file's stamp, so that
// an unchanged file is not parsed again. One instance per provider, shared by its copies; safe
// from any thread.
class PlanUsageFiles {
public:
    // The cached reading when the file's inode, size and modification time are unchanged; the
    // inner value is absent when the file was read and held nothing. Absent when the file is
    // not cached or has changed.
    std::optional<std::optional<PlanUsage>> reading(const std::filesystem::path &url,
                                                    const FileMetadata &stamp) const;

    // The reading last cached for the file whatever its stamp, for when the file cannot be
    // read now; absent when it is not cached or held nothing.
    std::optional<PlanUsage> lastReading(const std::filesystem::path &url) const;

    // Remembers what the file held (possibly nothing) when it had this stamp.
    void store(std::optional<PlanUsage> reading, const std::filesystem::path &url,
               const FileMetadata &stamp);

    // Forgets every file not in the set.
    void keepOnly(const std::set<std::filesystem::path> &urls);

private:
    struct Entry {
        FileMetadata stamp;
        std::optional<PlanUsage> reading;
    };

    mutable std::mutex mutex_;
    std::map<std::filesystem::path, Entry> entries_;
};

} // namespace corvane::providers
