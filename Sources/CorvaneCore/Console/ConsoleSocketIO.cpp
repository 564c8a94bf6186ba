#include "CorvaneCore/Console/ConsoleSocketIO.h"

#include "model/Json.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace corvane::core::ConsoleSocketIO {

namespace {

constexpr std::size_t socketReadSize = 8192;
// A poll never sleeps longer than this, so that the deadline is checked again on the clock
// that counts a suspended computer.
constexpr long long longestPoll = 1000;

// The declared body size of a header line, when it is a valid one.
std::optional<std::size_t> declaredBytes(std::string_view header) {
    try {
        const Json value = json::parse(header);
        if (!value.is_object())
            return std::nullopt;
        const auto bytes = value.find("bytes");
        if (bytes == value.end() || !bytes->is_number_integer())
            return std::nullopt;
        const auto count = bytes->get<std::int64_t>();
        if (count < 0 || count > static_cast<std::int64_t>(bodyLimit))
            return std::nullopt;
        return static_cast<std::size_t>(count);
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

} // namespace

std::optional<std::string> readMessage(int fd, std::size_t headerLimit, Deadline deadline) {
    std::string received;
    std::optional<std::size_t> total;
    char buffer[socketReadSize];
    while (true) {
        if (!total) {
            const auto lineFeed = received.find('\n');
            if (lineFeed == std::string::npos) {
                if (received.size() > headerLimit)
                    return std::nullopt;
            } else {
                if (lineFeed > headerLimit)
                    return std::nullopt;
                const auto bytes = declaredBytes(std::string_view(received).substr(0, lineFeed));
                if (!bytes)
                    return std::nullopt;
                total = lineFeed + 1 + *bytes;
            }
        }
        if (total && received.size() >= *total) {
            received.resize(*total);
            return received;
        }
        // Every read waits first, so a passed deadline ends the reading even while the peer
        // keeps sending.
        if (!wait(POLLIN, fd, deadline))
            return std::nullopt;
        const ssize_t count = ::read(fd, buffer, sizeof buffer);
        if (count > 0)
            received.append(buffer, static_cast<std::size_t>(count));
        else if (count == 0)
            return std::nullopt;
        else if (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK)
            return std::nullopt;
    }
}

bool writeAll(std::string_view bytes, int fd, Deadline deadline) {
    std::size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t count =
            ::send(fd, bytes.data() + written, bytes.size() - written, MSG_NOSIGNAL);
        if (count > 0) {
            written += static_cast<std::size_t>(count);
        } else if (count == 0) {
            return false;
        } else if (errno == EINTR) {
            continue;
        } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
            if (!wait(POLLOUT, fd, deadline))
                return false;
        } else {
            return false;
        }
    }
    return true;
}

bool wait(short events, int fd, Deadline deadline) {
    while (true) {
        const auto remaining = deadline - ContinuousClock::now();
        if (remaining <= ContinuousClock::duration::zero())
            return false;
        // One millisecond more keeps the poll from ending just before the deadline.
        const long long milliseconds =
            std::chrono::duration_cast<std::chrono::milliseconds>(remaining).count() + 1;
        pollfd entry{fd, events, 0};
        const int ready = ::poll(&entry, 1, static_cast<int>(std::min(milliseconds, longestPoll)));
        if (ready > 0)
            return true;
        if (ready < 0 && errno != EINTR)
            return false;
    }
}

bool same(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    unsigned char difference = 0;
    for (std::size_t at = 0; at < a.size(); ++at)
        difference |= static_cast<unsigned char>(a[at] ^ b[at]);
    // Read through a volatile, so that the compiler cannot end the loop at the first difference.
    volatile unsigned char result = difference;
    return result == 0;
}

} // namespace corvane::core::ConsoleSocketIO
