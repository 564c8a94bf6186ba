/*
 * Adds up the health of file readings and hashes the result. The sum is not symmetric: counters
 * simply add, but for samples the right operand counts as the newer reading, so a running total
 * belongs on the left. The hashes feed the same fields that equality compares.
 */
#include "model/ParseHealth.h"

#include "model/Hashing.h"

#include <algorithm>

namespace corvane {

ParseHealth operator+(const ParseHealth &left, const ParseHealth &right) {
    ParseHealth sum;
    sum.filesSeen = left.filesSeen + right.filesSeen;
    sum.linesFailedToDecode = left.linesFailedToDecode + right.linesFailedToDecode;
    sum.sessionsWithoutQueries = left.sessionsWithoutQueries + right.sessionsWithoutQueries;
    sum.filesFailedToRead = left.filesFailedToRead + right.filesFailedToRead;

    sum.recordsSkippedByType = left.recordsSkippedByType;
    for (const auto &[type, count] : right.recordsSkippedByType) {
        // A type the left side lacks starts at 0 here, so its count is carried over whole.
        sum.recordsSkippedByType[type] += count;
    }

    // Nothing new to report keeps the left samples exactly as they were, however many.
    if (right.notUnderstood.empty()) {
        sum.notUnderstood = left.notUnderstood;
        return sum;
    }

    // A newer reading of a transcript replaces what an older one said about it.
    for (const auto &entry : left.notUnderstood) {
        // Samples are matched by path alone; a right sample wins even when its modification time
        // is older.
        bool replaced =
            std::any_of(right.notUnderstood.begin(), right.notUnderstood.end(),
                        [&](const UnreadTranscript &other) { return other.path == entry.path; });
        if (!replaced)
            sum.notUnderstood.push_back(entry);
    }
    sum.notUnderstood.insert(sum.notUnderstood.end(), right.notUnderstood.begin(),
                             right.notUnderstood.end());
    // Newest first, so that the cut below drops the oldest. With equal times the stable sort keeps
    // left samples ahead of right ones.
    std::stable_sort(sum.notUnderstood.begin(), sum.notUnderstood.end(),
                     [](const UnreadTranscript &a, const UnreadTranscript &b) {
                         return a.modifiedAt > b.modifiedAt;
                     });
    // With 4 left and 3 right samples sharing one path, 3 + 3 = 6 remain after replacement, and
    // the oldest is dropped to leave 5.
    if (sum.notUnderstood.size() > static_cast<std::size_t>(ParseHealth::notUnderstoodKept)) {
        sum.notUnderstood.resize(ParseHealth::notUnderstoodKept);
    }
    return sum;
}

} // namespace corvane

std::size_t std::hash<corvane::UnreadTranscript>::operator()(
    const corvane::UnreadTranscript &transcript) const noexcept {
    return corvane::hashValues(transcript.path, transcript.modifiedAt.time_since_epoch().count(),
                               transcript.version, transcript.problem);
}

std::size_t
std::hash<corvane::ParseHealth>::operator()(const corvane::ParseHealth &health) const noexcept {
    std::size_t seed = corvane::hashValues(health.filesSeen, health.linesFailedToDecode);
    // The map is ordered by key, so equal maps feed their entries in the same order.
    for (const auto &[type, count] : health.recordsSkippedByType) {
        corvane::hashCombine(seed, type);
        corvane::hashCombine(seed, count);
    }
    corvane::hashCombine(seed, health.sessionsWithoutQueries);
    corvane::hashCombine(seed, health.filesFailedToRead);
    // Fed in list order, which matches equality: the same samples in another order make a
    // different value.
    for (const auto &transcript : health.notUnderstood) {
        corvane::hashCombine(seed, transcript);
    }
    return seed;
}
