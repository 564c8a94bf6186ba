#pragma once

#include <optional>

namespace corvane::core {

// The modification date a copy gets when it becomes complete: close to the remote file's date,
// and later than every date given to a copy before, so that readers that order files by date
// see each completed copy as new.
struct MirrorCopyDate {
    // The listed remote date, the copy's current date when it has one, and the latest date
    // given to any copy so far.
    static double next(double listed, std::optional<double> copyModified, double latestCopyTime);
    // For promotions and empty copies: a file without a copy that the first sync waits for
    // takes the listed date itself.
    static double nextForNewCopy(double listed, std::optional<double> copyModified,
                                 double latestCopyTime, bool awaitedByFirstSync);
};

} // namespace corvane::core
