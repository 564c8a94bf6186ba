/*
 * Hashes the same three fields that equality compares, taking the time as its tick count.
 */
#include "model/FileMetadata.h"

#include "model/Hashing.h"

std::size_t
std::hash<corvane::FileMetadata>::operator()(const corvane::FileMetadata &metadata) const noexcept {
    return corvane::hashValues(metadata.inode, metadata.size,
                               metadata.modifiedAt.time_since_epoch().count());
}
