#pragma once

#include "model/Bytes.h"
#include "model/FileMetadata.h"
#include "model/FileSystemReading.h"
#include "model/IngestCursor.h"
#include "model/Json.h"
#include "model/ParseHealth.h"
#include "model/QueryChunk.h"

#include <simdjson.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace corvane::providers {

// The longest unfinished line a reader carries; past it the line is dropped, so that a file
// without line feeds cannot fill memory.
inline constexpr std::size_t maximumCarriedLine = 64 * 1024 * 1024;

// An agent's JSON-lines file (a history, a transcript, a rollout), read a pass at a time: each
// pass hands over the complete lines added since the cursor it was given. Nothing is decoded
// here; see TolerantDecoder.
struct JSONLFile {
    // No single read asks the port for more, so a large file is taken in several reads.
    static constexpr std::int64_t maximumReadLength = 4 * 1024 * 1024;
    // Readable bytes after every line that readLines() hands over: what the JSON parser reads
    // past the end of its input, so that TolerantDecoder::decodeInPlace() needs no copy.
    static constexpr std::size_t roomAfterLine = simdjson::SIMDJSON_PADDING;

    struct Pass {
        // The complete lines, in file order, without their line feeds; blank lines are left out.
        // A carriage return before a line feed stays at the end of its line.
        std::vector<Bytes> lines;
        // Where the next pass goes on; it never carries provider state.
        IngestCursor cursor;
        // `replaceAll` when this pass read the file from its first byte.
        QueryChunk::Mode mode = QueryChunk::Mode::append;
        // The file as it was when the pass started.
        FileMetadata metadata;
        // The pass stopped at the end of its part, before the file's end; the next pass goes on
        // from its cursor, in the middle of a line if need be.
        bool isCut = false;
    };

    std::filesystem::path url;
    std::shared_ptr<FileSystemReading> fileSystem;
    // An unfinished line longer than this is dropped rather than carried, so that a file without
    // line feeds cannot fill memory or the stored cursor. The rest of that line, up to its line
    // feed, then comes as a line of its own that does not decode and is counted as such.
    std::size_t maximumLineLength = maximumCarriedLine;
    // How many bytes one pass reads (at least 1), and more only until it has handed over one
    // whole line; absent: up to the file's end. A reader that keeps what it finds until the
    // pass ends so holds one part of a large file at a time.
    std::optional<std::uint64_t> partLength = std::nullopt;

    // Absent when the file does not exist. The port's errors pass through unchanged, and then
    // the caller's cursor is still the one to continue from.
    //
    // The pass starts over from byte 0 when there is no cursor, when the file's inode changed,
    // or when the file is now shorter than the cursor's offset; a file rewritten in place to at
    // least its old length is read on from the old offset. Bytes appended while the pass runs
    // are left for the next one.
    std::optional<Pass> read(const std::optional<IngestCursor> &after) const;

    // The same pass in two steps, for a reader that handles a line at a time: start() decides
    // where the pass begins (its metadata, mode and starting cursor) and reads nothing;
    // readLines() then hands every complete line to `visit` as soon as it is read, keeping none,
    // and leaves the pass's cursor where the next pass goes on. A large file so costs one read
    // step of memory rather than all its lines. The view is valid during the call only, and at
    // least `roomAfterLine` bytes after its end may be read; `pass.lines` stays empty.
    using LineVisitor = std::function<void(std::string_view line)>;
    std::optional<Pass> start(const std::optional<IngestCursor> &after) const;
    void readLines(Pass &pass, const LineVisitor &visit) const;
};

// Turns the lines of one file into a provider's records, one line at a time, and never fails
// on a line: a line that is not UTF-8, not JSON, or not the provider's record counts in
// `health.linesFailedToDecode`. Made afresh for each file a provider reads in a pass; the one
// parser and its buffers serve every line of that file. Not for use by two threads at once.
class TolerantDecoder {
public:
    using Document = simdjson::ondemand::document;

    ParseHealth health;

    // The record `read` makes of the line, or absent when the line does not decode. `read`
    // gets the line's document and reads the fields it wants with simdjson's on-demand calls;
    // strings it gets are views into the parser and must be copied before `read` returns. A
    // simdjson error or a DecodingError that `read` throws fails the line. The whole line must
    // be one well-formed JSON value, including the parts `read` does not look at.
    template <typename Read> auto decode(std::string_view line, Read &&read) {
        return decodeLine(line, false, read);
    }

    // decode() of a line followed by at least `JSONLFile::roomAfterLine` readable bytes of any
    // content, as JSONLFile::readLines() hands them: parsed where it lies, without a copy.
    template <typename Read> auto decodeInPlace(std::string_view line, Read &&read) {
        return decodeLine(line, true, read);
    }

    template <typename Read> auto decode(const Bytes &line, Read &&read) {
        return decode(std::string_view(reinterpret_cast<const char *>(line.data()), line.size()),
                      std::forward<Read>(read));
    }

    // Counts one record that was read but is of no use to the provider, under its type, or
    // under "«no type»" when it has none.
    void skip(const std::optional<std::string> &recordType);

private:
    template <typename Read>
    auto decodeLine(std::string_view line, bool inPlace, Read &read)
        -> std::optional<std::remove_cvref_t<std::invoke_result_t<Read &, Document &>>> {
        try {
            Document document = inPlace ? openInPlace(line) : open(line);
            validate(document);
            document.rewind();
            return read(document);
        } catch (const simdjson::simdjson_error &) {
        } catch (const DecodingError &) {
        }
        ++health.linesFailedToDecode;
        return std::nullopt;
    }

    // Parses from a copy of the line with the padding the parser reads past its end.
    Document open(std::string_view line);
    Document openInPlace(std::string_view line);
    // Walks every value once, so that a fault anywhere in the line fails it.
    static void validate(Document &document);

    simdjson::ondemand::parser parser_;
    std::vector<char> padded_;
};

} // namespace corvane::providers
