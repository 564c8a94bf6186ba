#include "CorvaneCore/System/SecureRandom.h"

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>
#include <sys/random.h>

namespace corvane::core {

void fillSecureRandom(std::span<std::uint8_t> bytes) {
    std::size_t filled = 0;
    while (filled < bytes.size()) {
        const ssize_t got = ::getrandom(bytes.data() + filled, bytes.size() - filled, 0);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            // Without a random source no mark, token or delimiter can be trusted; this cannot
            // happen on a kernel that has getrandom.
            throw std::runtime_error(std::string("getrandom: ") + std::strerror(errno));
        }
        filled += static_cast<std::size_t>(got);
    }
}

std::uint64_t secureRandom64() {
    std::uint64_t value = 0;
    fillSecureRandom(std::span(reinterpret_cast<std::uint8_t *>(&value), sizeof value));
    return value;
}

} // namespace corvane::core
