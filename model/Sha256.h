#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace corvane {

using Sha256Digest = std::array<std::uint8_t, 32>;

Sha256Digest sha256(std::string_view data);

// The digest in lower-case hexadecimal.
std::string sha256Hex(std::string_view data);

// A digest taken over bytes that arrive piece by piece, so that a large file is never held whole.
// Each `add` takes the next piece; `hex` ends the digest and may be called once.
class Sha256Stream {
public:
    Sha256Stream();
    ~Sha256Stream();
    Sha256Stream(const Sha256Stream &) = delete;
    Sha256Stream &operator=(const Sha256Stream &) = delete;

    void add(std::string_view piece);
    Sha256Digest finish();
    std::string hex();

private:
    struct Context;
    std::unique_ptr<Context> context_;
};

} // namespace corvane
