/*
 * Decides whether a checkpoint still fits its file, and converts the checkpoint to JSON, back and
 * into a hash. Decoding requires every field but the provider's state and throws at the first one
 * that fails, so a half-read cursor never reaches the caller.
 */
#include "model/IngestCursor.h"

#include "model/Hashing.h"
#include "model/Json.h"

#include <string_view>

namespace corvane {

bool IngestCursor::requiresFullReparse(const FileMetadata &file) const {
    if (file.inode != inode)
        return true;
    // The comparison is with the read position, not the recorded size. With byteOffset 500, a file
    // of 499 bytes is read again from the start, while one of 500 or 600 is continued, even if its
    // recorded size was 800.
    return file.size < byteOffset;
}

IngestCursor IngestCursor::withProviderState(std::optional<Bytes> state) const {
    IngestCursor copy = *this;
    copy.providerState = std::move(state);
    return copy;
}

Json IngestCursor::toJson() const {
    Json object = Json::object();
    object["inode"] = inode;
    object["size"] = size;
    object["modifiedAt"] = date::toJson(modifiedAt);
    object["byteOffset"] = byteOffset;
    object["partialLine"] = bytes::toJson(partialLine);
    if (providerState)
        object["providerState"] = bytes::toJson(*providerState);
    return object;
}

IngestCursor IngestCursor::fromJson(const Json &value) {
    IngestCursor cursor;
    cursor.inode = json::uint64(json::require(value, "inode"));
    cursor.size = json::uint64(json::require(value, "size"));
    cursor.modifiedAt = date::fromJson(json::require(value, "modifiedAt"));
    cursor.byteOffset = json::uint64(json::require(value, "byteOffset"));
    cursor.partialLine = bytes::fromJson(json::require(value, "partialLine"));
    if (const Json *state = json::optional(value, "providerState")) {
        cursor.providerState = bytes::fromJson(*state);
    }
    return cursor;
}

} // namespace corvane

std::size_t
std::hash<corvane::IngestCursor>::operator()(const corvane::IngestCursor &cursor) const noexcept {
    // The view borrows the bytes without copying them, which is enough because each one is
    // consumed while the cursor is still alive.
    auto view = [](const corvane::Bytes &data) {
        return std::string_view(reinterpret_cast<const char *>(data.data()), data.size());
    };
    std::size_t seed =
        corvane::hashValues(cursor.inode, cursor.size, cursor.modifiedAt.time_since_epoch().count(),
                            cursor.byteOffset, view(cursor.partialLine));
    corvane::hashCombine(seed, cursor.providerState ? 1 : 0);
    if (cursor.providerState)
        corvane::hashCombine(seed, view(*cursor.providerState));
    return seed;
}
