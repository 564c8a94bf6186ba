/*
 * Connects to a Unix-domain socket and moves bytes over it against a deadline. Reading waits for
 * readiness before each read; writing sends first and waits only once the socket reports that it
 * is full. On a blocking socket it is therefore the send time-out set while connecting that brings
 * a stuck send back to the deadline check.
 */
#include "HookSocket.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

namespace corvane::hook {

int connectUnixSocket(std::string_view path, bool nonBlocking,
                      std::optional<std::chrono::microseconds> timeout) {
    if (path.empty() || path.size() > longestSocketPath)
        return -1;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    if (timeout) {
        timeval limit{};
        // Split because tv_usec must stay below one million: 250 ms arrives as 250000 and gives 0
        // seconds and 250000 microseconds.
        limit.tv_sec = static_cast<time_t>(timeout->count() / 1000000);
        limit.tv_usec = static_cast<suseconds_t>(timeout->count() % 1000000);
        ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    }
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The view need not end in a zero; the zeroed address supplies it, and the length below counts
    // it.
    std::memcpy(address.sun_path, path.data(), path.size());
    const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + path.size() + 1);
    int result;
    do {
        result = ::connect(fd, reinterpret_cast<const sockaddr *>(&address), length);
    } while (result != 0 && errno == EINTR);
    if (result != 0) {
        ::close(fd);
        return -1;
    }
    if (nonBlocking)
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    return fd;
}

bool waitForSocket(int fd, short events, Deadline deadline) {
    while (true) {
        const auto remaining = deadline - BootClock::now();
        if (remaining <= BootClock::duration::zero())
            return false;
        // One millisecond more, so that the wait never ends just before the deadline.
        const auto milliseconds =
            std::chrono::duration_cast<std::chrono::milliseconds>(remaining).count() + 1;
        pollfd entry{fd, events, 0};
        const int ready =
            ::poll(&entry, 1, static_cast<int>(std::min<long long>(milliseconds, INT_MAX)));
        // Also true when poll reports only an error or hang-up; the caller's next read or send
        // then meets it.
        if (ready > 0)
            return true;
        // A time-out or an interrupted wait goes round again with the remaining time worked out
        // afresh.
        if (ready < 0 && errno != EINTR)
            return false;
    }
}

bool writeAll(std::string_view bytes, int fd, Deadline deadline) {
    std::size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t result =
            ::send(fd, bytes.data() + written, bytes.size() - written, MSG_NOSIGNAL);
        if (result > 0) {
            written += static_cast<std::size_t>(result);
        } else if (result == 0) {
            return false;
        } else if (errno == EINTR) {
            continue;
        } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
            // A blocking socket whose send time-out ran out lands here too.
            if (!waitForSocket(fd, POLLOUT, deadline))
                return false;
        } else {
            return false;
        }
    }
    return true;
}

std::optional<std::string> readAll(int fd, Deadline deadline, std::size_t stopAt) {
    std::string received;
    char piece[8192];
    while (true) {
        if (!waitForSocket(fd, POLLIN, deadline))
            return std::nullopt;
        const ssize_t count = ::read(fd, piece, sizeof piece);
        if (count > 0) {
            received.append(piece, static_cast<std::size_t>(count));
            // The reply can overshoot `stopAt`: with 10000, two full reads return 16384 bytes.
            if (received.size() >= stopAt)
                return received;
        } else if (count == 0) {
            return received;
        } else if (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK) {
            // Other errors end the reply as end of file does, keeping what arrived.
            return received;
        }
    }
}

} // namespace corvane::hook
