/*
 * Gives folder listings value equality, and hashes them along with their entries, file readings
 * and file peeks. Texts go through shared helpers rather than plain string comparison, and two
 * values that compare equal must hash equal or lookups in hashed containers miss them. A change to
 * how a field is compared therefore needs the matching change in its hash.
 */
#include "model/FolderListing.h"

#include "model/FileValueHashing.h"

namespace corvane {

// id() is the path alone, but equality takes in the stat and the rest: an entry whose stat changed
// keeps its id and still compares unequal.
bool FolderListing::Entry::operator==(const Entry &other) const {
    return unicode::canonicallyEqual(name, other.name) &&
           unicode::canonicallyEqual(path, other.path) &&
           filevalues::textsEqual(resolvedPath, other.resolvedPath) && stat == other.stat &&
           isHidden == other.isHidden;
}

bool FolderListing::operator==(const FolderListing &other) const {
    return entries == other.entries && unshowableCount == other.unshowableCount &&
           isComplete == other.isComplete && isWritable == other.isWritable &&
           filevalues::textsEqual(notice, other.notice);
}

} // namespace corvane

using namespace corvane;

std::size_t std::hash<FileReading>::operator()(const FileReading &reading) const noexcept {
    std::size_t seed = 0;
    hashCombine(seed, reading.stat);
    filevalues::combineBytes(seed, reading.data);
    hashCombine(seed, reading.isWhole);
    return seed;
}

std::size_t std::hash<FilePeek>::operator()(const FilePeek &peek) const noexcept {
    std::size_t seed = 0;
    hashCombine(seed, peek.stat);
    filevalues::combineBytes(seed, peek.head);
    return seed;
}

std::size_t
std::hash<FolderListing::Entry>::operator()(const FolderListing::Entry &entry) const noexcept {
    std::size_t seed = 0;
    filevalues::combineText(seed, entry.name);
    filevalues::combineText(seed, entry.path);
    filevalues::combineOptionalText(seed, entry.resolvedPath);
    hashCombine(seed, entry.stat);
    hashCombine(seed, entry.isHidden);
    return seed;
}

std::size_t std::hash<FolderListing>::operator()(const FolderListing &listing) const noexcept {
    std::size_t seed = 0;
    // Entries are mixed in order, as vector equality is ordered too: [a, b] and [b, a] are
    // different listings.
    hashCombine(seed, listing.entries.size());
    for (const auto &entry : listing.entries)
        hashCombine(seed, entry);
    hashCombine(seed, listing.unshowableCount);
    hashCombine(seed, listing.isComplete);
    hashCombine(seed, listing.isWritable);
    filevalues::combineOptionalText(seed, listing.notice);
    return seed;
}
