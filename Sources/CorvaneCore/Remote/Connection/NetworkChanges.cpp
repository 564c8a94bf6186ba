/*
 * Turns kernel reports about links, addresses and routes into a stream of empty events. stream()
 * opens a netlink socket and an eventfd and gives both to a thread running watch(), which waits
 * for a report, lets a burst settle, looks at the interfaces afresh and asks a PathFilter whether
 * to yield. The messages themselves are not parsed; they only say when to look. Stopping the
 * thread writes to the eventfd, which ends either wait.
 */
#include "CorvaneCore/Remote/Connection/NetworkChanges.h"

#include "CorvaneCore/System/UniqueFd.h"
#include "model/Log.h"

#include <cerrno>
#include <cstring>
#include <ifaddrs.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <utility>

namespace corvane::core::NetworkChanges {

namespace {

// Changes arriving this close together are one change.
constexpr int coalesceMilliseconds = 200;

// Non-blocking, because drain() reads until EAGAIN. The groups in the bind select which reports
// the kernel sends. Any failure gives an empty descriptor.
UniqueFd openRouteSocket() {
    UniqueFd fd(::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC | SOCK_NONBLOCK, NETLINK_ROUTE));
    if (!fd)
        return fd;
    sockaddr_nl address{};
    address.nl_family = AF_NETLINK;
    address.nl_groups = RTMGRP_LINK | RTMGRP_IPV4_IFADDR | RTMGRP_IPV6_IFADDR | RTMGRP_IPV4_ROUTE |
                        RTMGRP_IPV6_ROUTE;
    if (::bind(fd.get(), reinterpret_cast<sockaddr *>(&address), sizeof address) != 0)
        return UniqueFd();
    return fd;
}

// Reads everything waiting; false when the socket failed.
bool drain(int fd) {
    char buffer[8192];
    while (true) {
        const ssize_t count = ::recv(fd, buffer, sizeof buffer, 0);
        if (count > 0)
            continue;
        if (count < 0 && errno == EINTR)
            continue;
        // ENOBUFS: messages were lost, which still means something changed.
        return count < 0 && (errno == EAGAIN || errno == ENOBUFS);
    }
}

// Borrows both descriptors, so the caller must keep them open until it returns. Each way out of
// the loop leads to finish().
void watch(int routes, int woken, StreamContinuation<std::monostate> events) {
    PathFilter filter;
    // Uses up the filter's silent first report, so later looks are compared with the state from
    // before the wait.
    filter.shouldYield(currentStatus());
    pollfd watched[2] = {{routes, POLLIN, 0}, {woken, POLLIN, 0}};
    while (true) {
        if (::poll(watched, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        if (watched[1].revents != 0)
            break;
        if (!drain(routes))
            break;
        // Let the rest of the change arrive before looking.
        pollfd stop{woken, POLLIN, 0};
        // Serves as both the pause and a stop check, as it ends early when the eventfd becomes
        // readable. Reports at 0, 50 and 150 ms lead to one look at about 200 ms.
        if (::poll(&stop, 1, coalesceMilliseconds) > 0)
            break;
        // Clears what arrived during the pause; left in the socket, it would wake the next poll at
        // once and count the same change again.
        if (!drain(routes))
            break;
        if (filter.shouldYield(currentStatus()) && !events.yield(std::monostate{}))
            break;
    }
    events.finish();
}

} // namespace

// The reports satisfied, satisfied, unsatisfied, unsatisfied give false, true, true, false.
bool PathFilter::shouldYield(PathStatus status) {
    const bool first = std::exchange(isFirst_, false);
    const auto previous = std::exchange(last_, status);
    if (first)
        return false;
    return status == PathStatus::satisfied || previous != status;
}

PathStatus currentStatus() {
    ifaddrs *interfaces = nullptr;
    // When the interfaces cannot be listed, the network counts as unusable.
    if (::getifaddrs(&interfaces) != 0)
        return PathStatus::unsatisfied;
    bool usable = false;
    for (auto *entry = interfaces; entry && !usable; entry = entry->ifa_next) {
        // An interface without an address is listed with a null ifa_addr, so this test must come
        // before the family is read.
        if (!entry->ifa_addr || (entry->ifa_flags & IFF_LOOPBACK) != 0)
            continue;
        const int family = entry->ifa_addr->sa_family;
        usable = (family == AF_INET || family == AF_INET6) && (entry->ifa_flags & IFF_UP) != 0 &&
                 (entry->ifa_flags & IFF_RUNNING) != 0;
    }
    ::freeifaddrs(interfaces);
    return usable ? PathStatus::satisfied : PathStatus::unsatisfied;
}

Stream<std::monostate> stream() {
    auto [events, continuation] = Stream<std::monostate>::make();
    auto routes = std::make_shared<UniqueFd>(openRouteSocket());
    auto woken = std::make_shared<UniqueFd>(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (!*routes || !*woken) {
        Log::remote().error("network changes cannot be watched: {}",
                            Log::priv(std::string(std::strerror(errno))));
        continuation.finish();
        return std::move(events);
    }
    events.adopt(std::jthread([routes, woken, continuation](std::stop_token stop) {
        // poll() cannot wait on a stop token, so the stop is passed on through the eventfd. A stop
        // requested earlier runs the callback at once, and the counter stays readable until
        // watch() looks. The shared pointers keep both descriptors open as long as the thread uses
        // them.
        std::stop_callback wake(stop, [woken] {
            const std::uint64_t one = 1;
            [[maybe_unused]] ssize_t written = ::write(woken->get(), &one, sizeof one);
        });
        watch(routes->get(), woken->get(), continuation);
    }));
    return std::move(events);
}

} // namespace corvane::core::NetworkChanges
