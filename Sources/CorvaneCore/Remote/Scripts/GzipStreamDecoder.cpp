/*
 * Inflates a gzip stream slice by slice, with a fresh zlib state for each member. The state stays
 * open between calls, so a slice may end anywhere inside a member. After the last slice, `finish`
 * tells whether the stream stopped at a member's end.
 */
#include "CorvaneCore/Remote/Scripts/GzipStreamDecoder.h"

#include <zlib.h>

namespace corvane::core {

namespace {

// 16 + 15: gzip framing only, with zlib's largest window.
constexpr int gzipOnlyWindowBits = 31;

} // namespace

GzipStreamDecoder::Failure::Failure(Kind kind, std::string reason)
    : kind_(kind), reason_(std::move(reason)) {
    description_ = kind_ == Kind::corrupt ? "the fetch's gzip stream is damaged: " + reason_
                                          : "the fetch's gzip stream was cut off";
}

GzipStreamDecoder::GzipStreamDecoder() : stream_(std::make_unique<z_stream_s>()) {}

// Defined here because the header only forward-declares `z_stream_s`, and deleting it needs the
// full type.
GzipStreamDecoder::~GzipStreamDecoder() {
    close();
}

void GzipStreamDecoder::open() {
    *stream_ = z_stream_s{};
    if (inflateInit2(stream_.get(), gzipOnlyWindowBits) != Z_OK) {
        throw Failure::corrupt("zlib would not start");
    }
    isOpen_ = true;
}

void GzipStreamDecoder::close() {
    if (isOpen_) {
        inflateEnd(stream_.get());
        isOpen_ = false;
    }
}

Bytes GzipStreamDecoder::decode(const std::uint8_t *data, std::size_t size) {
    Bytes result;
    decodeInto(data, size, result);
    return result;
}

void GzipStreamDecoder::decodeInto(const std::uint8_t *data, std::size_t size, Bytes &result) {
    // An empty slice returns before `isAtEnd_` is cleared, so it cannot make a finished stream
    // look cut off.
    if (size == 0) {
        return;
    }
    Bytes buffer(outputBufferSize);
    std::size_t consumed = 0;
    bool testProgress = true;
    while (true) {
        const std::size_t passStart = consumed;
        if (!isOpen_) {
            open();
        }
        isAtEnd_ = false;
        stream_->next_in = const_cast<Bytef *>(data + consumed);
        stream_->avail_in = static_cast<uInt>(size - consumed);
        int status = Z_OK;
        // A full buffer may hide more output, so zlib runs again until it leaves room. If the
        // output ended exactly at the buffer's edge, the extra call gives Z_BUF_ERROR, which is
        // accepted below.
        do {
            stream_->next_out = buffer.data();
            stream_->avail_out = static_cast<uInt>(buffer.size());
            status = inflate(stream_.get(), Z_NO_FLUSH);
            result.insert(result.end(), buffer.begin(),
                          buffer.begin() + (buffer.size() - stream_->avail_out));
        } while (status == Z_OK && stream_->avail_out == 0);
        consumed = size - stream_->avail_in;

        if (status == Z_STREAM_END) {
            // The next member is opened only if more bytes come, so a stream that ends here passes
            // `finish`.
            close();
            isAtEnd_ = true;
            if (consumed == size) {
                return;
            }
            // Another member follows at once.
            testProgress = false;
            continue;
        }
        if (status == Z_OK || status == Z_BUF_ERROR) {
            if (consumed == size) {
                return;
            }
            if (testProgress && consumed == passStart) {
                throw Failure::corrupt("zlib made no progress");
            }
            testProgress = true;
            continue;
        }
        if (status == Z_DATA_ERROR) {
            throw Failure::corrupt(stream_->msg != nullptr ? stream_->msg : "bad data");
        }
        throw Failure::corrupt("zlib status " + std::to_string(status));
    }
}

// A decoder that was never fed counts as truncated too, because `isAtEnd_` starts out false.
void GzipStreamDecoder::finish() const {
    if (!isAtEnd_ || isOpen_) {
        throw Failure::truncated();
    }
}

} // namespace corvane::core
