#include "CorvaneProviders/Support/JsonLines.h"

#include <algorithm>
#include <cstring>

namespace corvane::providers {

namespace {

// Moves the complete lines of `buffer` into `lines` and keeps only the unfinished rest, given
// that the bytes before `searchFrom` hold no line feed (they were carved before).
void carve(Bytes &buffer, std::size_t searchFrom, std::vector<Bytes> &lines) {
    std::size_t end = buffer.size();
    while (end > searchFrom && buffer[end - 1] != '\n')
        --end;
    if (end == searchFrom)
        return;
    std::size_t lastFeed = end - 1;

    std::size_t start = 0;
    while (start <= lastFeed) {
        auto feed = static_cast<std::size_t>(
            std::find(buffer.begin() + start, buffer.begin() + lastFeed + 1, '\n') -
            buffer.begin());
        if (feed > start)
            lines.emplace_back(buffer.begin() + start, buffer.begin() + feed);
        start = feed + 1;
    }
    buffer = Bytes(buffer.begin() + lastFeed + 1, buffer.end());
}

} // namespace

std::optional<JSONLFile::Pass> JSONLFile::read(const std::optional<IngestCursor> &after) const {
    std::optional<FileMetadata> metadata = fileSystem->metadata(url);
    if (!metadata)
        return std::nullopt;

    Pass pass;
    pass.metadata = *metadata;
    bool afresh = !after || after->requiresFullReparse(*metadata);
    std::uint64_t offset = afresh ? 0 : after->byteOffset;
    Bytes buffer = afresh ? Bytes() : after->partialLine;

    while (offset < metadata->size) {
        auto wanted = static_cast<std::int64_t>(
            std::min<std::uint64_t>(metadata->size - offset, maximumReadLength));
        Bytes bytes = fileSystem->read(url, offset, wanted);
        if (bytes.empty())
            break;
        offset += bytes.size();
        std::size_t searchFrom = buffer.size();
        buffer.insert(buffer.end(), bytes.begin(), bytes.end());
        carve(buffer, searchFrom, pass.lines);
        if (buffer.size() > maximumLineLength)
            buffer.clear();
    }

    pass.cursor.inode = metadata->inode;
    pass.cursor.size = metadata->size;
    pass.cursor.modifiedAt = metadata->modifiedAt;
    pass.cursor.byteOffset = offset;
    pass.cursor.partialLine = std::move(buffer);
    pass.mode = afresh ? QueryChunk::Mode::replaceAll : QueryChunk::Mode::append;
    return pass;
}

void TolerantDecoder::skip(const std::optional<std::string> &recordType) {
    ++health.recordsSkippedByType[recordType ? *recordType : std::string("«no type»")];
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
