#pragma once

#include "model/OutputPace.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The helper's side of a Unix-domain stream socket: connecting, and reading and writing
// against an absolute deadline that keeps counting while the computer sleeps.
namespace corvane::hook {

// A deadline keeps counting while the computer sleeps.
using BootClock = ContinuousClock;
using Deadline = BootClock::time_point;

// The longest path a socket address holds, in bytes, without its terminating zero.
inline constexpr std::size_t longestSocketPath = 103;

// A connected socket, or -1 when the path is too long or nothing can be reached there.
// `nonBlocking`: switched to non-blocking mode after connecting. `timeout`: send and receive
// time-outs set before connecting.
int connectUnixSocket(std::string_view path, bool nonBlocking,
                      std::optional<std::chrono::microseconds> timeout);

// Whether the descriptor became ready for `events` before the deadline.
bool waitForSocket(int fd, short events, Deadline deadline);
// Sends every byte, waiting out a full socket until the deadline.
bool writeAll(std::string_view bytes, int fd, Deadline deadline);

// The reply as read until end of file or `stopAt` bytes; absent when the deadline passed.
std::optional<std::string> readAll(int fd, Deadline deadline, std::size_t stopAt);

} // namespace corvane::hook
