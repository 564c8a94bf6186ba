// JSON lines: an agent's file read in passes of a few bytes with a short longest line, as a
// file that grows while it is read, and every line handed to the tolerant decoder, which never
// fails on a line.
#include "CorvaneProviders/Support/JsonLines.h"
#include "FuzzInput.h"
#include "MemoryFile.h"

#include <cstdlib>

using namespace corvane;
using namespace corvane::providers;

namespace {

// Walks the whole document, as a record reader that reads every field would.
std::size_t walk(simdjson::ondemand::value value, int depth) {
    if (depth > 64)
        return 0;
    std::size_t count = 1;
    switch (value.type()) {
    case simdjson::ondemand::json_type::object:
        for (auto field : value.get_object())
            count += walk(field.value(), depth + 1);
        break;
    case simdjson::ondemand::json_type::array:
        for (auto element : value.get_array())
            count += walk(element.value(), depth + 1);
        break;
    case simdjson::ondemand::json_type::string:
        count += std::string_view(value.get_string()).size();
        break;
    default:
        value.raw_json_token();
        break;
    }
    return count;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const fuzz::FuzzInput input(data, size);
    auto file = std::make_shared<fuzz::MemoryFile>(input.rest().bytes());
    JSONLFile jsonl;
    jsonl.url = fuzz::MemoryFile::path;
    jsonl.fileSystem = file;
    jsonl.maximumLineLength = 1 + input.front() % 97;
    jsonl.partLength = 1 + input.front() % 13;

    TolerantDecoder decoder;
    auto read = [](TolerantDecoder::Document &document) { return walk(document.get_value(), 0); };
    std::optional<IngestCursor> cursor;
    for (int pass = 0; pass <= static_cast<int>(size) + 1; ++pass) {
        auto found = jsonl.read(cursor);
        if (!found)
            break;
        for (const Bytes &line : found->lines)
            decoder.decode(line, read);
        if (found->cursor.byteOffset > size)
            std::abort(); // a cursor never points past the file
        cursor = found->cursor;
        if (!found->isCut)
            break;
    }

    // The same file a line at a time, each line parsed where it lies.
    jsonl.partLength = std::nullopt;
    jsonl.maximumLineLength = maximumCarriedLine;
    if (auto pass = jsonl.start(std::nullopt))
        jsonl.readLines(*pass, [&](std::string_view line) { decoder.decodeInPlace(line, read); });
    return 0;
}
