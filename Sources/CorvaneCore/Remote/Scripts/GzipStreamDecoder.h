#pragma once

#include "model/Bytes.h"

#include <exception>
#include <memory>
#include <string>

struct z_stream_s;

namespace corvane::core {

// Inflates a gzip stream as it arrives, in slices of any size; members back to back inflate
// into one output. One decoder reads one answer, fed from one thread at a time.
class GzipStreamDecoder {
public:
    class Failure : public std::exception {
    public:
        enum class Kind { corrupt, truncated };
        static Failure corrupt(std::string reason) { return {Kind::corrupt, std::move(reason)}; }
        static Failure truncated() { return {Kind::truncated, {}}; }

        Kind kind() const { return kind_; }
        // What zlib reported, for a damaged stream.
        const char *what() const noexcept override { return description_.c_str(); }
        bool operator==(const Failure &other) const {
            return kind_ == other.kind_ && reason_ == other.reason_;
        }

    private:
        Failure(Kind kind, std::string reason);
        Kind kind_;
        std::string reason_;
        std::string description_;
    };

    static constexpr std::size_t outputBufferSize = 262'144;

    GzipStreamDecoder();
    ~GzipStreamDecoder();
    GzipStreamDecoder(const GzipStreamDecoder &) = delete;
    GzipStreamDecoder &operator=(const GzipStreamDecoder &) = delete;

    // The plain bytes this slice completes. Throws Failure; a failed call returns nothing and
    // the decoder is not fed again.
    Bytes decode(const std::uint8_t *data, std::size_t size);
    Bytes decode(const Bytes &slice) { return decode(slice.data(), slice.size()); }
    // The same, appending to `out` as it inflates: a failure leaves there the plain bytes that
    // came before the damage.
    void decodeInto(const std::uint8_t *data, std::size_t size, Bytes &out);
    // Throws Failure::truncated unless the last member ended and nothing followed it.
    void finish() const;
    // The last member fed so far has ended and no byte came after it.
    bool isAtEnd() const { return isAtEnd_; }

private:
    void open();
    void close();

    std::unique_ptr<z_stream_s> stream_;
    bool isOpen_ = false;
    bool isAtEnd_ = false;
};

} // namespace corvane::core
