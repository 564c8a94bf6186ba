/*
 * Values are turned here into the JSON forms the store binds and reads. Cursors are kept as bytes
 * and come back as nullopt when they cannot be read, while lists of text become JSON arrays that
 * fit in one SQL parameter.
 */
#include "CorvaneCore/Store/StoreCoding.h"
#include "model/Json.h"

#include <exception>

#include <fmt/format.h>

namespace corvane::core::storeCoding {

namespace {

// Both blobs and text are accepted; NULL and numbers count as nothing stored.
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
    // Valid JSON may still lack what the cursor needs, so this step has its own catch.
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

namespace {

void appendText(std::string &list, const std::string &text) {
    list += '"';
    for (char c : text) {
        if (c == '"' || c == '\\') {
            list += '\\';
            list += c;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            list += fmt::format("\\u{:04x}", static_cast<unsigned char>(c));
        } else {
            list += c;
        }
    }
    list += '"';
}

} // namespace

std::string textList(const std::vector<std::string> &texts) {
    std::string list = "[";
    for (const auto &text : texts) {
        // The opening bracket is one character, so a longer list already has an entry.
        if (list.size() > 1)
            list += ',';
        appendText(list, text);
    }
    return list + "]";
}

// The pairs ("", "c1") and ("m", "c2") give [["","c1"],["m","c2"]].
std::string textPairList(const std::vector<std::pair<std::string, std::string>> &pairs) {
    std::string list = "[";
    for (const auto &[first, second] : pairs) {
        if (list.size() > 1)
            list += ',';
        list += '[';
        appendText(list, first);
        list += ',';
        appendText(list, second);
        list += ']';
    }
    return list + "]";
}

} // namespace corvane::core::storeCoding
