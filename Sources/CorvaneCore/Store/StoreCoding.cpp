#include "CorvaneCore/Store/StoreCoding.h"

#include <exception>

namespace corvane::core::storeCoding {

namespace {

std::optional<Json> storedJson(const DatabaseValue &stored) {
    std::string text;
    if (const auto *blob = std::get_if<Bytes>(&stored)) {
        text = bytes::toText(*blob);
    } else if (const auto *string = std::get_if<std::string>(&stored)) {
        text = *string;
    } else {
        return std::nullopt;
    }
    try {
        return json::parse(text);
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

template <typename Cursor> std::optional<Cursor> decode(const DatabaseValue &stored) {
    auto value = storedJson(stored);
    if (!value)
        return std::nullopt;
    try {
        return Cursor::fromJson(*value);
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

} // namespace

Bytes encodeCursor(const Json &cursor) {
    return bytes::fromText(json::dump(cursor));
}

std::optional<IndexCursor> decodeIndexCursor(const DatabaseValue &stored) {
    return decode<IndexCursor>(stored);
}

std::optional<IngestCursor> decodeIngestCursor(const DatabaseValue &stored) {
    return decode<IngestCursor>(stored);
}

} // namespace corvane::core::storeCoding
