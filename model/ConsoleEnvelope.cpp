/*
 * Turns console requests and replies into frames and back, and supplies the errors, comparisons
 * and hashes that go with them. Encoding measures the body, puts that size into the header and
 * joins both in frame(); decoding goes through splitFrame() and then checkBody(), so the limit and
 * the version are judged before the declared length and the text. An oversized prompt is refused
 * with an error, while an oversized answer is shortened to fit. Texts compare and hash by
 * canonical form, so two values that compare equal also hash alike.
 */
#include "model/ConsoleEnvelope.h"

#include "model/Hashing.h"
#include "model/Json.h"
#include "model/Unicode.h"

namespace corvane {

namespace {

constexpr auto limit = static_cast<std::size_t>(ConsoleEnvelope::payloadLimit);
// A line feed, then "…(cut short)": 15 bytes.
constexpr std::string_view cutEnding = "\n\xE2\x80\xA6(cut short)";

// The steps every frame shares: the header line, its JSON, and the size of the body present.
template <typename Header> std::pair<Header, std::string_view> splitFrame(std::string_view data) {
    // The first line feed ends the header; later ones belong to the body. This holds because JSON
    // escapes a line feed inside a string, so the header cannot contain a raw one.
    std::size_t lineFeed = data.find('\n');
    if (lineFeed == std::string_view::npos) {
        throw ConsoleWireError::headerMissing();
    }
    Header header;
    // Only a DecodingError becomes headerUnreadable; an exception of another type leaves this
    // function as it is.
    try {
        header = Header::fromJson(json::parse(data.substr(0, lineFeed)));
    } catch (const DecodingError &error) {
        throw ConsoleWireError::headerUnreadable(error.what());
    }
    std::string_view body = data.substr(lineFeed + 1);
    // Measures the bytes that arrived, not the header's claim: 16384 pass, 16385 do not. It comes
    // before the version check, so an oversized frame of another version is reported as tooLarge.
    if (body.size() > limit) {
        throw ConsoleWireError::tooLarge(static_cast<std::int64_t>(body.size()));
    }
    if (header.v != ConsoleEnvelope::version) {
        throw ConsoleWireError::unsupportedVersion(header.v);
    }
    // The body is still a view into the caller's data and lives no longer than that; both decoders
    // copy it into a string of their own.
    return {std::move(header), body};
}

// The checks after the request's own: declared length, then text.
void checkBody(std::int64_t declared, std::string_view body) {
    // The sizes must match exactly, so surplus bytes also count as truncated: 5 declared and 7
    // received fails just as 7 declared and 5 received does. A negative declaration can never
    // match.
    if (declared != static_cast<std::int64_t>(body.size())) {
        throw ConsoleWireError::truncated(declared, static_cast<std::int64_t>(body.size()));
    }
    // Comes after the length check, so that a body cut in the middle of a multi-byte character is
    // reported as truncated and not as notText.
    if (!unicode::isValidUtf8(body)) {
        throw ConsoleWireError::notText();
    }
}

std::string frame(const Json &header, std::string_view body) {
    std::string result = json::dump(header);
    result.reserve(result.size() + 1 + body.size());
    result.push_back('\n');
    result.append(body);
    return result;
}

// The next line feed that separates lines: a line feed right after a carriage return belongs
// to it as one character and separates nothing.
std::size_t nextLineBreak(std::string_view text, std::size_t from) {
    // In "a\r\nb\nc" the line feed at 2 is skipped and 4 is returned. The test for position 0
    // keeps the look at the preceding byte inside the text.
    for (std::size_t at = text.find('\n', from); at != std::string_view::npos;
         at = text.find('\n', at + 1)) {
        if (at == 0 || text[at - 1] != '\r')
            return at;
    }
    return std::string_view::npos;
}

// Keeps whole lines from the start while they fit, then marks the cut on a line of its own.
// The walk stops at the first line that does not fit, even when a later one would.
std::string cutAnswer(std::string_view answer) {
    if (answer.size() <= limit) {
        return std::string(answer);
    }
    // Room for the ending is set aside first: 16384 - 15 leaves 16369 bytes for kept lines, so the
    // result cannot exceed the limit.
    const std::size_t budget = limit - cutEnding.size();
    std::size_t total = 0;
    std::size_t keptEnd = 0;
    bool keptAny = false;
    std::size_t lineStart = 0;
    while (true) {
        std::size_t lineBreak = nextLineBreak(answer, lineStart);
        std::size_t lineEnd = lineBreak == std::string_view::npos ? answer.size() : lineBreak;
        // From the second kept line on, the line feed before it counts too. With "ab" and "cd" the
        // total goes from 2 to 2 + 3 = 5, the length of "ab\ncd".
        std::size_t added = (lineEnd - lineStart) + (keptAny ? 1 : 0);
        if (total + added > budget)
            break;
        total += added;
        keptEnd = lineEnd;
        keptAny = true;
        if (lineBreak == std::string_view::npos)
            break;
        lineStart = lineBreak + 1;
    }
    // Cutting only at line breaks never splits a UTF-8 character. If the first line alone is over
    // the budget, keptEnd is still 0 and the result is the ending by itself, with its leading line
    // feed.
    std::string cut(answer.substr(0, keptEnd));
    cut.append(cutEnding);
    return cut;
}

} // namespace

// The text is built once here, so what() can hand out a pointer without allocating; that pointer
// is good only while the error object lives. What first and second mean depends on the kind: a
// version, a byte count, or the declared and received sizes.
ConsoleWireError::ConsoleWireError(Kind kind, std::string reason, std::int64_t first,
                                   std::int64_t second)
    : kind_(kind), reason_(std::move(reason)), first_(first), second_(second) {
    switch (kind_) {
    case Kind::headerMissing:
        description_ = "no header line";
        break;
    case Kind::headerUnreadable:
        description_ = "unreadable header: " + reason_;
        break;
    case Kind::unsupportedVersion:
        description_ = "console envelope version " + std::to_string(first_) + " is not supported";
        break;
    case Kind::truncated:
        description_ = "truncated: " + std::to_string(first_) + " bytes declared, " +
                       std::to_string(second_) + " received";
        break;
    case Kind::tooLarge:
        // The limit is spelled out in this text, so a change to payloadLimit has to be repeated
        // here.
        description_ = std::to_string(first_) + " bytes is over the 16384-byte limit";
        break;
    case Kind::notText:
        description_ = "the payload is not UTF-8 text";
        break;
    }
}

ConsoleWireError ConsoleWireError::headerMissing() {
    return {Kind::headerMissing, {}, 0, 0};
}
ConsoleWireError ConsoleWireError::headerUnreadable(std::string reason) {
    return {Kind::headerUnreadable, std::move(reason), 0, 0};
}
ConsoleWireError ConsoleWireError::unsupportedVersion(std::int64_t version) {
    return {Kind::unsupportedVersion, {}, version, 0};
}
ConsoleWireError ConsoleWireError::truncated(std::int64_t expected, std::int64_t received) {
    return {Kind::truncated, {}, expected, received};
}
ConsoleWireError ConsoleWireError::tooLarge(std::int64_t byteCount) {
    return {Kind::tooLarge, {}, byteCount, 0};
}
ConsoleWireError ConsoleWireError::notText() {
    return {Kind::notText, {}, 0, 0};
}

// The description is left out because it is derived from the four fields compared.
bool ConsoleWireError::operator==(const ConsoleWireError &other) const {
    return kind_ == other.kind_ && unicode::canonicallyEqual(reason_, other.reason_) &&
           first_ == other.first_ && second_ == other.second_;
}

Json ConsoleRequest::Header::toJson() const {
    return Json{{"v", v}, {"execution", execution}, {"token", token}, {"bytes", bytes}};
}

// A DecodingError raised here is caught in splitFrame(), which passes its text on as the reason of
// headerUnreadable.
ConsoleRequest::Header ConsoleRequest::Header::fromJson(const Json &value) {
    Header header;
    header.v = json::int64(json::require(value, "v"));
    header.execution = json::requireString(value, "execution");
    header.token = json::requireString(value, "token");
    header.bytes = json::int64(json::require(value, "bytes"));
    return header;
}

std::string ConsoleRequest::description() const {
    return "ConsoleRequest(execution: " + execution.description() + ", " +
           std::to_string(prompt.size()) + " bytes)";
}

std::string ConsoleRequest::encoded() const {
    auto size = static_cast<std::int64_t>(prompt.size());
    if (size > ConsoleEnvelope::payloadLimit) {
        throw ConsoleWireError::tooLarge(size);
    }
    Header header{ConsoleEnvelope::version, execution.description(), token, size};
    return frame(header.toJson(), prompt);
}

ConsoleRequest ConsoleRequest::decoded(std::string_view data) {
    auto [header, body] = splitFrame<Header>(data);
    // Parsed after splitFrame(), so a frame of another version is reported as such before its
    // execution is looked at. The reason given is the name of the offending field.
    auto uuid = Uuid::parse(header.execution);
    if (!uuid) {
        throw ConsoleWireError::headerUnreadable("execution");
    }
    checkBody(header.bytes, body);
    return ConsoleRequest(ExecutionID(*uuid), std::move(header.token), std::string(body));
}

bool ConsoleRequest::operator==(const ConsoleRequest &other) const {
    return execution == other.execution && unicode::canonicallyEqual(token, other.token) &&
           unicode::canonicallyEqual(prompt, other.prompt);
}

Json ConsoleReply::Header::toJson() const {
    return Json{{"v", v}, {"bytes", bytes}};
}

ConsoleReply::Header ConsoleReply::Header::fromJson(const Json &value) {
    Header header;
    header.v = json::int64(json::require(value, "v"));
    header.bytes = json::int64(json::require(value, "bytes"));
    return header;
}

std::string ConsoleReply::encoded() const {
    // The cut must precede the header, because "bytes" has to give the size of the body sent, not
    // of the full answer.
    std::string body = cutAnswer(answer);
    Header header{ConsoleEnvelope::version, static_cast<std::int64_t>(body.size())};
    return frame(header.toJson(), body);
}

ConsoleReply ConsoleReply::decoded(std::string_view data) {
    auto [header, body] = splitFrame<Header>(data);
    checkBody(header.bytes, body);
    return ConsoleReply(std::string(body));
}

bool ConsoleReply::operator==(const ConsoleReply &other) const {
    return unicode::canonicallyEqual(answer, other.answer);
}

} // namespace corvane

std::size_t std::hash<corvane::ConsoleWireError>::operator()(
    const corvane::ConsoleWireError &error) const noexcept {
    // expected() and received() return the two stored numbers whatever the kind, so an unsupported
    // version or an excessive size also enters the hash.
    return corvane::hashValues(static_cast<int>(error.kind()),
                               corvane::unicode::canonicalHash(error.reason()), error.expected(),
                               error.received());
}

std::size_t std::hash<corvane::ConsoleRequest>::operator()(
    const corvane::ConsoleRequest &request) const noexcept {
    return corvane::hashValues(request.execution, corvane::unicode::canonicalHash(request.token),
                               corvane::unicode::canonicalHash(request.prompt));
}

std::size_t
std::hash<corvane::ConsoleReply>::operator()(const corvane::ConsoleReply &reply) const noexcept {
    return corvane::unicode::canonicalHash(reply.answer);
}
