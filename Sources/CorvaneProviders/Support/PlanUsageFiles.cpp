/*
 * Caches plan usage by path in one map, with one mutex that each method holds while it runs. It is
 * free between a miss in `reading` and the `store` that follows, so two threads may parse the same
 * file and the later `store` stays.
 */
#include "CorvaneProviders/Support/PlanUsageFiles.h"

namespace corvane::providers {

std::optional<std::optional<PlanUsage>> PlanUsageFiles::reading(const std::filesystem::path &url,
                                                                const FileMetadata &stamp) const {
    std::lock_guard lock(mutex_);
    auto entry = entries_.find(url);
    // The outdated entry is left in place, where lastReading still finds it.
    if (entry == entries_.end() || entry->second.stamp != stamp)
        return std::nullopt;
    // Engaged even when the file held nothing: that absence is itself the cached answer.
    return std::optional<std::optional<PlanUsage>>(std::in_place, entry->second.reading);
}

std::optional<PlanUsage> PlanUsageFiles::lastReading(const std::filesystem::path &url) const {
    std::lock_guard lock(mutex_);
    auto entry = entries_.find(url);
    if (entry == entries_.end())
        return std::nullopt;
    return entry->second.reading;
}

void PlanUsageFiles::store(std::optional<PlanUsage> reading, const std::filesystem::path &url,
                           const FileMetadata &stamp) {
    std::lock_guard lock(mutex_);
    // An absent reading replaces an earlier one too, and lastReading then gives nothing.
    entries_.insert_or_assign(url, Entry{stamp, std::move(reading)});
}

void PlanUsageFiles::keepOnly(const std::set<std::filesystem::path> &urls) {
    std::lock_guard lock(mutex_);
    std::erase_if(entries_, [&](const auto &entry) { return urls.count(entry.first) == 0; });
}

} // namespace corvane::providers
