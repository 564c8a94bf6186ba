#include "CorvaneProviders/Support/JsonLines.h"
#include "model/Json.h"

#include <algorithm>
#include <cstring>

namespace corvane::providers {

namespace {

std::string_view text(const Bytes &bytes, std::size_t from, std::size_t to) {
    return {reinterpret_cast<const char *>(bytes.data()) + from, to - from};
}

// Hands `carry`, a line that spanned two reads, to `visit` with the room after it that the
// visitor may read.
void visitCarried(Bytes &carry, const JSONLFile::LineVisitor &visit) {
    const std::size_t length = carry.size();
    carry.resize(length + JSONLFile::roomAfterLine);
    visit(text(carry, 0, length));
    carry.resize(length);
}

// Hands the complete lines of `bytes` (whose last `JSONLFile::roomAfterLine` bytes are room, not
// content), the unfinished line before them (`carry`) included, to `visit`, and leaves the
// unfinished rest in `carry`. Lines are handed over where they lie, so only a line that spans
// two reads is copied; line feeds are found with the C library's vectorised search.
void visitLines(const Bytes &padded, Bytes &carry, const JSONLFile::LineVisitor &visit) {
    const auto *begin = reinterpret_cast<const char *>(padded.data());
    const std::size_t length = padded.size() - JSONLFile::roomAfterLine;
    const auto *lastFeedAt = static_cast<const char *>(::memrchr(begin, '\n', length));
    if (!lastFeedAt) {
        carry.insert(carry.end(), padded.begin(),
                     padded.begin() + static_cast<std::ptrdiff_t>(length));
        return;
    }
    const auto lastFeed = static_cast<std::size_t>(lastFeedAt - begin);
    std::size_t start = 0;
    if (!carry.empty()) {
        const auto feed = static_cast<std::size_t>(
            static_cast<const char *>(std::memchr(begin, '\n', length)) - begin);
        carry.insert(carry.end(), padded.begin(),
                     padded.begin() + static_cast<std::ptrdiff_t>(feed));
        visitCarried(carry, visit);
        start = feed + 1;
    }
    while (start <= lastFeed) {
        const auto feed = static_cast<std::size_t>(
            static_cast<const char *>(std::memchr(begin + start, '\n', lastFeed + 1 - start)) -
            begin);
        if (feed > start)
            visit(std::string_view(begin + start, feed - start));
        start = feed + 1;
    }
    carry.assign(padded.begin() + static_cast<std::ptrdiff_t>(lastFeed) + 1,
                 padded.begin() + static_cast<std::ptrdiff_t>(length));
}

} // namespace

std::optional<JSONLFile::Pass> JSONLFile::start(const std::optional<IngestCursor> &after) const {
    std::optional<FileMetadata> metadata = fileSystem->metadata(url);
    if (!metadata)
        return std::nullopt;

    Pass pass;
    pass.metadata = *metadata;
    bool afresh = !after || after->requiresFullReparse(*metadata);
    pass.cursor.inode = metadata->inode;
    pass.cursor.size = metadata->size;
    pass.cursor.modifiedAt = metadata->modifiedAt;
    pass.cursor.byteOffset = afresh ? 0 : after->byteOffset;
    pass.cursor.partialLine = afresh ? Bytes() : after->partialLine;
    pass.mode = afresh ? QueryChunk::Mode::replaceAll : QueryChunk::Mode::append;
    return pass;
}

void JSONLFile::readLines(Pass &pass, const LineVisitor &visit) const {
    const std::uint64_t size = pass.metadata.size;
    std::uint64_t offset = pass.cursor.byteOffset;
    Bytes carry = std::move(pass.cursor.partialLine);
    const std::uint64_t part = partLength ? std::max<std::uint64_t>(*partLength, 1) : size;
    auto partEnd = [&] { return part >= size - std::min(offset, size) ? size : offset + part; };
    std::uint64_t end = partEnd();
    bool handedALine = false;
    pass.isCut = false;
    const LineVisitor counted = [&](std::string_view line) {
        handedALine = true;
        visit(line);
    };
    while (offset < size) {
        if (offset >= end) {
            // A part holds at least one whole line, so that every part moves on by lines and a
            // file's first part holds its first line.
            if (handedALine) {
                pass.isCut = true;
                break;
            }
            end = partEnd();
        }
        auto wanted =
            static_cast<std::int64_t>(std::min<std::uint64_t>(end - offset, maximumReadLength));
        // Read with room for the parser's padding, so that lines are parsed where they lie.
        Bytes bytes = fileSystem->readWithRoom(url, offset, wanted, roomAfterLine);
        if (bytes.empty())
            break;
        offset += bytes.size();
        bytes.resize(bytes.size() + roomAfterLine);
        visitLines(bytes, carry, partLength ? counted : visit);
        if (carry.size() > maximumLineLength)
            carry.clear();
    }
    pass.cursor.byteOffset = offset;
    pass.cursor.partialLine = std::move(carry);
}

std::optional<JSONLFile::Pass> JSONLFile::read(const std::optional<IngestCursor> &after) const {
    auto pass = start(after);
    if (!pass)
        return std::nullopt;
    std::vector<Bytes> lines;
    readLines(*pass, [&](std::string_view line) { lines.emplace_back(line.begin(), line.end()); });
    pass->lines = std::move(lines);
    return pass;
}

void TolerantDecoder::skip(const std::optional<std::string> &recordType) {
    ++health.recordsSkippedByType[recordType ? *recordType : std::string("«no type»")];
}

TolerantDecoder::Document TolerantDecoder::openInPlace(std::string_view line) {
    return parser_.iterate(simdjson::padded_string_view(line.data(), line.size(),
                                                        line.size() + JSONLFile::roomAfterLine));
}

TolerantDecoder::Document TolerantDecoder::open(std::string_view line) {
    std::size_t capacity = line.size() + simdjson::SIMDJSON_PADDING;
    if (padded_.size() < capacity)
        padded_.resize(capacity);
    if (!line.empty())
        std::memcpy(padded_.data(), line.data(), line.size());
    std::memset(padded_.data() + line.size(), 0, simdjson::SIMDJSON_PADDING);
    return parser_.iterate(simdjson::padded_string_view(padded_.data(), line.size(), capacity));
}

namespace {

// Deeper than any record an agent writes. The walk recurses, and the parser keeps per-level
// state only for its own limit, so a line nested deeper than this fails here instead.
constexpr int maximumNesting = 512;

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// Whether a scalar token is a JSON number by its form alone. Nothing converts it: a valid
// integer beyond 64 bits, or an exponent past a double's range, fails only a reader that takes
// that member.
bool isJsonNumber(std::string_view token) {
    while (!token.empty() && (token.back() == ' ' || token.back() == '\t' || token.back() == '\n' ||
                              token.back() == '\r'))
        token.remove_suffix(1);
    std::size_t at = 0;
    auto digits = [&] {
        std::size_t from = at;
        while (at < token.size() && isDigit(token[at]))
            ++at;
        return at > from;
    };
    if (at < token.size() && token[at] == '-')
        ++at;
    if (at < token.size() && token[at] == '0')
        ++at;
    else if (!digits())
        return false;
    if (at < token.size() && token[at] == '.') {
        ++at;
        if (!digits())
            return false;
    }
    if (at < token.size() && (token[at] == 'e' || token[at] == 'E')) {
        ++at;
        if (at < token.size() && (token[at] == '+' || token[at] == '-'))
            ++at;
        if (!digits())
            return false;
    }
    return at == token.size();
}

template <typename Scalar> void validateNumber(Scalar &scalar) {
    if (!isJsonNumber(scalar.raw_json_token()))
        throw simdjson::simdjson_error(simdjson::NUMBER_ERROR);
}

void validateValue(simdjson::ondemand::value value, int depth) {
    using simdjson::ondemand::json_type;
    json_type type = value.type();
    if ((type == json_type::object || type == json_type::array) && depth > maximumNesting)
        throw simdjson::simdjson_error(simdjson::DEPTH_ERROR);
    switch (type) {
    case json_type::object:
        for (auto field : value.get_object()) {
            std::string_view key = field.unescaped_key();
            static_cast<void>(key);
            validateValue(field.value(), depth + 1);
        }
        break;
    case json_type::array:
        for (auto element : value.get_array())
            validateValue(element.value(), depth + 1);
        break;
    case json_type::number:
        validateNumber(value);
        break;
    case json_type::string:
        static_cast<void>(value.get_string().value());
        break;
    case json_type::boolean:
        static_cast<void>(value.get_bool().value());
        break;
    case json_type::null:
        if (!value.is_null().value())
            throw simdjson::simdjson_error(simdjson::N_ATOM_ERROR);
        break;
    }
}

} // namespace

void TolerantDecoder::validate(Document &document) {
    using simdjson::ondemand::json_type;
    switch (document.type()) {
    case json_type::object:
    case json_type::array:
        validateValue(document.get_value(), 1);
        break;
    case json_type::number:
        validateNumber(document);
        break;
    case json_type::string:
        static_cast<void>(document.get_string().value());
        break;
    case json_type::boolean:
        static_cast<void>(document.get_bool().value());
        break;
    case json_type::null:
        if (!document.is_null().value())
            throw simdjson::simdjson_error(simdjson::N_ATOM_ERROR);
        break;
    }
    // Past the last value the parser reports no location; anything else is a second value.
    if (document.current_location().error() != simdjson::OUT_OF_BOUNDS)
        throw simdjson::simdjson_error(simdjson::TRAILING_CONTENT);
}

} // namespace corvane::providers
