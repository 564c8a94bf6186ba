/*
 * Inflates a complete gzip stream held in memory, member after member, and returns the bytes only
 * if all of it was valid.
 */
#include "CorvaneCore/Remote/Scripts/GzipData.h"

#include <zlib.h>

namespace corvane::core {

std::optional<Bytes> gunzip(const Bytes &data) {
    z_stream stream{};
    // 16 + MAX_WBITS: a gzip header and trailer, not a raw zlib one.
    if (inflateInit2(&stream, 16 + MAX_WBITS) != Z_OK)
        return std::nullopt;
    Bytes out;
    std::uint8_t buffer[65536];
    std::size_t offset = 0;
    int status = Z_OK;
    // The status test keeps the loop running when all input is handed in but a full buffer may
    // have left output pending. Empty data enters through it as well; zlib then reports no
    // progress and the result is absent.
    while (offset < data.size() || status == Z_OK) {
        stream.next_in = const_cast<Bytef *>(data.data() + offset);
        stream.avail_in = static_cast<uInt>(data.size() - offset);
        stream.next_out = buffer;
        stream.avail_out = sizeof buffer;
        status = inflate(&stream, Z_NO_FLUSH);
        offset = data.size() - stream.avail_in;
        out.insert(out.end(), buffer, buffer + (sizeof buffer - stream.avail_out));
        if (status == Z_STREAM_END) {
            // Bytes after a member are read as the next one's header, so trailing bytes that form
            // no member make the whole result absent.
            if (offset >= data.size())
                break;
            // Another member follows.
            inflateReset(&stream);
            status = Z_OK;
            continue;
        }
        if (status != Z_OK) {
            inflateEnd(&stream);
            return std::nullopt;
        }
        if (stream.avail_in == 0 && stream.avail_out != 0) {
            // Everything was handed in, and the stream has not ended.
            inflateEnd(&stream);
            return std::nullopt;
        }
    }
    inflateEnd(&stream);
    return out;
}

} // namespace corvane::core
