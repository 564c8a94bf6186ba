#include "CorvaneProviders/Support/FileTimes.h"

#include "model/Unicode.h"

namespace corvane::providers {

namespace {

// Written so that neither sum can leave the range of a time point.
bool isLaterBeyondPrecision(Date a, Date b) {
    return b <= Date::max() - storedTimePrecision && a > b + storedTimePrecision;
}

} // namespace

int compareFileTimes(Date a, Date b) {
    if (isLaterBeyondPrecision(a, b))
        return 1;
    if (isLaterBeyondPrecision(b, a))
        return -1;
    return 0;
}

bool isNewerFile(Date aModifiedAt, const std::filesystem::path &a, Date bModifiedAt,
                 const std::filesystem::path &b) {
    if (aModifiedAt != bModifiedAt)
        return aModifiedAt > bModifiedAt;
    return unicode::canonicalCompare(a.native(), b.native()) > 0;
}

bool isBelowFrontier(Date modifiedAt, const std::filesystem::path &path, Date frontierModifiedAt,
                     std::string_view frontierPath) {
    const int order = compareFileTimes(modifiedAt, frontierModifiedAt);
    return order < 0 || (order == 0 && unicode::canonicalCompare(path.native(), frontierPath) < 0);
}

} // namespace corvane::providers
