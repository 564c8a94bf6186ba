#pragma once

#include <cstddef>
#include <sys/types.h>

namespace corvane {

// write(2) that cannot end the process with SIGPIPE when the reader has gone: it fails with EPIPE
// instead. It depends on no process-wide setting: SIGPIPE is blocked on the calling thread for
// the write alone, and the one the write raised is taken back before the mask is restored.
// MSG_NOSIGNAL would do for a socket, but a pipe or a terminal has no such flag.
ssize_t writeWithoutSigpipe(int fd, const void *bytes, std::size_t count) noexcept;

} // namespace corvane
