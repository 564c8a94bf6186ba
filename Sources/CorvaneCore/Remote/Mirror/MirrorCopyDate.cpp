/*
 * Starts from the listed date, moves it just past the copy's current date within the same second,
 * then lifts it above latestCopyTime; a file without a copy that the first sync awaits skips both
 * steps.
 */
#include "CorvaneCore/Remote/Mirror/MirrorCopyDate.h"

namespace corvane::core {

namespace {

constexpr double step = 0.001;

} // namespace

double MirrorCopyDate::next(double listed, std::optional<double> copyModified,
                            double latestCopyTime) {
    double date = listed;
    // Listed 100 with a copy at 100.4 gives 100.401; if latestCopyTime is already 105, the result
    // is 105.001.
    if (copyModified && listed <= *copyModified && *copyModified < listed + 1) {
        date = *copyModified + step < listed + 1 ? *copyModified + step : *copyModified;
    }
    return date > latestCopyTime ? date : latestCopyTime + step;
}

double MirrorCopyDate::nextForNewCopy(double listed, std::optional<double> copyModified,
                                      double latestCopyTime, bool awaitedByFirstSync) {
    if (!copyModified && awaitedByFirstSync) {
        return listed;
    }
    return next(listed, copyModified, latestCopyTime);
}

} // namespace corvane::core
