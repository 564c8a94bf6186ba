#pragma once

#include "model/Date.h"

#include <chrono>
#include <filesystem>
#include <string_view>

namespace corvane::providers {

// Times that come back from a stored cursor or state were kept as seconds in a double, which
// holds them to well within a microsecond but not to the nanosecond the file system gives.
// Compared exactly, an unchanged file would look changed, or below the frontier it set, on every
// pass; so times this close count as the same.
inline constexpr auto storedTimePrecision = std::chrono::microseconds(1);

// -1, 0 or 1 as `a` is earlier than, the same as (within storedTimePrecision) or later than `b`.
// Safe at the distant past and future.
int compareFileTimes(Date a, Date b);

// The newest-first order of the files a provider reads: the later modification time first, and
// for equal times the greater path first. Exact, so that it is a strict order to sort by.
bool isNewerFile(Date aModifiedAt, const std::filesystem::path &a, Date bModifiedAt,
                 const std::filesystem::path &b);

template <typename File> bool isNewerFile(const File &a, const File &b) {
    return isNewerFile(a.modifiedAt, a.url, b.modifiedAt, b.url);
}

// Below a frontier set by the newest-first walk: an earlier time, or at the same time (within
// storedTimePrecision) a smaller path.
bool isBelowFrontier(Date modifiedAt, const std::filesystem::path &path, Date frontierModifiedAt,
                     std::string_view frontierPath);

} // namespace corvane::providers
