/*
 * Turns hook events into byte frames and back, and describes why a frame could not be read.
 * encoded() writes the header as JSON, a line feed and the raw payload. decoded() splits at the
 * first line feed, then checks header, version, provider and payload length in that order,
 * throwing a HookWireError for the first that fails. The header declares the payload's size, so a
 * frame that arrives cut short is noticed. Both directions go through Header, whose toJson() and
 * fromJson() must keep the same keys.
 */
#include "model/HookEnvelope.h"

#include "model/Hashing.h"
#include "model/Json.h"
#include "model/Unicode.h"

#include <algorithm>

namespace corvane {

// Builds the description once, so that what() can hand out a pointer without allocating; that
// pointer lasts only as long as the error object. The cases read text_, since the parameter has
// been moved from by then. truncated(10, 7) reads "truncated: 10 bytes declared, 7 received".
HookWireError::HookWireError(Kind kind, std::string text, std::int64_t first, std::int64_t second)
    : kind_(kind), text_(std::move(text)), first_(first), second_(second) {
    switch (kind_) {
    case Kind::headerMissing:
        description_ = "no header line";
        break;
    case Kind::headerUnreadable:
        description_ = "unreadable header: " + text_;
        break;
    case Kind::unsupportedVersion:
        description_ = "hook envelope version " + std::to_string(first_) + " is not supported";
        break;
    case Kind::unknownProvider:
        description_ = "unknown provider \"" + text_ + "\"";
        break;
    case Kind::truncated:
        description_ = "truncated: " + std::to_string(first_) + " bytes declared, " +
                       std::to_string(second_) + " received";
        break;
    }
}

HookWireError HookWireError::headerMissing() {
    return {Kind::headerMissing, {}, 0, 0};
}
HookWireError HookWireError::headerUnreadable(std::string reason) {
    return {Kind::headerUnreadable, std::move(reason), 0, 0};
}
HookWireError HookWireError::unsupportedVersion(std::int64_t version) {
    return {Kind::unsupportedVersion, {}, version, 0};
}
HookWireError HookWireError::unknownProvider(std::string provider) {
    return {Kind::unknownProvider, std::move(provider), 0, 0};
}
HookWireError HookWireError::truncated(std::int64_t expected, std::int64_t received) {
    return {Kind::truncated, {}, expected, received};
}

// description_ is left out because it is derived entirely from the four fields compared here.
bool HookWireError::operator==(const HookWireError &other) const {
    return kind_ == other.kind_ && unicode::canonicallyEqual(text_, other.text_) &&
           first_ == other.first_ && second_ == other.second_;
}

Json HookEnvelope::Header::toJson() const {
    Json object{{"v", v}, {"provider", provider}};
    json::putOptional(object, "execution", execution);
    object["at"] = at;
    object["bytes"] = bytes;
    return object;
}

HookEnvelope::Header HookEnvelope::Header::fromJson(const Json &value) {
    Header header;
    header.v = json::int64(json::require(value, "v"));
    header.provider = json::requireString(value, "provider");
    header.execution = json::optionalString(value, "execution");
    header.at = json::number(json::require(value, "at"));
    header.bytes = json::int64(json::require(value, "bytes"));
    return header;
}

Bytes HookEnvelope::encoded() const {
    Header header;
    header.provider = std::string(corvane::rawValue(provider));
    if (execution) {
        header.execution = execution->description();
    }
    header.at = date::secondsSince1970(at);
    // Counts the payload alone, without the header or the line feed, which is what decoded()
    // compares it with.
    header.bytes = static_cast<std::int64_t>(payload.size());
    std::string text = json::dump(header.toJson());

    Bytes frame;
    // The 1 is the line feed: a 60-byte header with a 5-byte payload makes a frame of 66 bytes.
    frame.reserve(text.size() + 1 + payload.size());
    frame.insert(frame.end(), text.begin(), text.end());
    frame.push_back('\n');
    frame.insert(frame.end(), payload.begin(), payload.end());
    return frame;
}

HookEnvelope HookEnvelope::decoded(std::span<const std::uint8_t> frame) {
    // Only the first line feed separates, so the payload may hold more of them, but the header
    // text must hold none. An empty frame has no line feed and ends as headerMissing.
    auto lineFeed = std::find(frame.begin(), frame.end(), std::uint8_t('\n'));
    if (lineFeed == frame.end()) {
        throw HookWireError::headerMissing();
    }
    std::string_view headerText(reinterpret_cast<const char *>(frame.data()),
                                static_cast<std::size_t>(lineFeed - frame.begin()));
    Header header;
    try {
        // The whole header has to be readable before its version is looked at, so a header lacking
        // a required key is reported as unreadable whatever its version.
        header = Header::fromJson(json::parse(headerText));
    } catch (const DecodingError &error) {
        throw HookWireError::headerUnreadable(error.what());
    }
    if (header.v != version) {
        throw HookWireError::unsupportedVersion(header.v);
    }
    auto provider = fromRawValue<ProviderID>(header.provider);
    if (!provider) {
        throw HookWireError::unknownProvider(header.provider);
    }
    // A line feed at the very end gives an empty payload, which is valid when the header declares
    // 0 bytes. The sizes must match exactly: 5 declared and 8 received is rejected with the same
    // kind as 8 declared and 5 received.
    std::span<const std::uint8_t> payload(lineFeed + 1, frame.end());
    if (header.bytes != static_cast<std::int64_t>(payload.size())) {
        throw HookWireError::truncated(header.bytes, static_cast<std::int64_t>(payload.size()));
    }
    // An execution that cannot be read is only unknown, never a reason to drop the event.
    std::optional<ExecutionID> execution;
    // Text that does not parse as a UUID leaves the execution absent, the same result as a header
    // without the key.
    if (header.execution) {
        if (auto uuid = Uuid::parse(*header.execution)) {
            execution = ExecutionID(*uuid);
        }
    }
    return HookEnvelope(*provider, execution, date::fromSecondsSince1970(header.at),
                        Bytes(payload.begin(), payload.end()));
}

} // namespace corvane

std::size_t
std::hash<corvane::HookWireError>::operator()(const corvane::HookWireError &error) const noexcept {
    // expected() returns first_ whatever the kind, so the version of an unsupportedVersion error
    // is hashed through it too.
    return corvane::hashValues(static_cast<int>(error.kind()),
                               corvane::unicode::canonicalHash(error.text()), error.expected(),
                               error.received());
}

std::size_t
std::hash<corvane::HookEnvelope>::operator()(const corvane::HookEnvelope &envelope) const noexcept {
    std::size_t seed = corvane::hashValues(envelope.provider, envelope.execution,
                                           envelope.at.time_since_epoch().count());
    // Views the payload bytes as characters to hash them without a copy. The length is passed
    // explicitly, so zero bytes inside the payload do not end it early.
    corvane::hashCombine(seed,
                         std::string_view(reinterpret_cast<const char *>(envelope.payload.data()),
                                          envelope.payload.size()));
    return seed;
}
