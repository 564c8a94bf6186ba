/*
 * Defines equality and hashing for the results of file operations. Paths count as equal when
 * canonically equivalent, so the comparisons are written out instead of defaulted, and the hashes
 * take paths through combineText to agree with them.
 */
#include "model/FileOperation.h"

#include "model/FileValueHashing.h"

namespace corvane {

bool FileMove::operator==(const FileMove &other) const {
    return unicode::canonicallyEqual(from, other.from) && unicode::canonicallyEqual(to, other.to);
}

bool FileRemoval::operator==(const FileRemoval &other) const {
    return kind == other.kind && unicode::canonicallyEqual(path, other.path);
}

bool FileCopy::operator==(const FileCopy &other) const {
    // The optional compares through FileRemoval's own equality, so the replaced path is matched
    // canonically too, and a copy that replaced nothing differs from one that did.
    return unicode::canonicallyEqual(to, other.to) && replaced == other.replaced;
}

} // namespace corvane

using namespace corvane;

std::size_t std::hash<FileMove>::operator()(const FileMove &move) const noexcept {
    std::size_t seed = 0;
    filevalues::combineText(seed, move.from);
    filevalues::combineText(seed, move.to);
    return seed;
}

std::size_t std::hash<FileRemoval>::operator()(const FileRemoval &removal) const noexcept {
    std::size_t seed = 0;
    hashCombine(seed, static_cast<int>(removal.kind));
    filevalues::combineText(seed, removal.path);
    return seed;
}

std::size_t std::hash<FileCopy>::operator()(const FileCopy &copy) const noexcept {
    std::size_t seed = 0;
    filevalues::combineText(seed, copy.to);
    // Goes through the FileRemoval hash, which keeps this in step with the equality above.
    hashCombine(seed, copy.replaced);
    return seed;
}

std::size_t std::hash<FileCopyFailure>::operator()(const FileCopyFailure &failure) const noexcept {
    return hashValues(failure.replaced, failure.error);
}

std::size_t
std::hash<FileCopyProgress>::operator()(const FileCopyProgress &progress) const noexcept {
    return hashValues(progress.done, progress.total);
}
