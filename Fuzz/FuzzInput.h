#pragma once

#include "model/Bytes.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace corvane::fuzz {

// The bytes a harness was handed, with the few ways the harnesses read them.
class FuzzInput {
public:
    FuzzInput(const std::uint8_t *data, std::size_t size) : data_(data), size_(size) {}

    std::string_view text() const { return {reinterpret_cast<const char *>(data_), size_}; }
    Bytes bytes() const { return Bytes(data_, data_ + size_); }
    bool empty() const { return size_ == 0; }
    std::uint8_t front() const { return size_ == 0 ? 0 : data_[0]; }
    // Everything after the first byte, which then chose how the rest is fed.
    FuzzInput rest() const { return size_ == 0 ? *this : FuzzInput(data_ + 1, size_ - 1); }

    // The bytes in slices of `size` (at least 1), the way a channel hands output over.
    std::vector<Bytes> slices(std::size_t size) const {
        std::vector<Bytes> out;
        size = std::max<std::size_t>(size, 1);
        for (std::size_t at = 0; at < size_; at += size)
            out.emplace_back(data_ + at, data_ + std::min(size_, at + size));
        return out;
    }

    // The text's lines without their line feeds, the last one also when unfinished.
    std::vector<std::string_view> lines() const {
        std::vector<std::string_view> out;
        std::string_view rest = text();
        while (!rest.empty()) {
            const std::size_t feed = rest.find('\n');
            out.push_back(rest.substr(0, feed));
            if (feed == std::string_view::npos)
                break;
            rest.remove_prefix(feed + 1);
        }
        return out;
    }

private:
    const std::uint8_t *data_;
    std::size_t size_;
};

} // namespace corvane::fuzz
