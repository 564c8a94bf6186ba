#pragma once

#include "model/OutputPace.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace corvane::core {

// The blocking helpers with which the console listener reads one request frame from a
// connected non-blocking socket and writes one reply frame to it. Every wait is bounded by an
// absolute deadline on a clock that keeps counting while the computer sleeps; nothing throws
// or logs: failure is an absent or false result.
namespace ConsoleSocketIO {

using Deadline = ContinuousClock::time_point;

// The largest body a frame may declare.
inline constexpr std::size_t bodyLimit = 16384;

// The frame's bytes (header line, line feed and body; nothing the peer sent after it), or
// nothing: end of file or a read error first, the deadline, a header line over `headerLimit`
// bytes, or a header without an integer "bytes" from 0 to 16384.
std::optional<std::string> readMessage(int fd, std::size_t headerLimit, Deadline deadline);

// Writes every byte, waiting out a full socket until the deadline. A peer that has gone away
// gives false, never SIGPIPE.
bool writeAll(std::string_view bytes, int fd, Deadline deadline);

// Whether the descriptor became ready for the poll events before the deadline.
bool wait(short events, int fd, Deadline deadline);

// Whether the two texts have equal bytes, in a time that depends only on their lengths.
bool same(std::string_view a, std::string_view b);

} // namespace ConsoleSocketIO
} // namespace corvane::core
