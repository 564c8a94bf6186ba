/*
 * Opens a local file once and hands out its bytes in blocks, each filled to the requested size
 * unless the file ends first.
 */
#include "CorvaneCore/Files/CopySource.h"

#include "CorvaneCore/Files/FileErrorText.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace corvane::core {

// O_NONBLOCK keeps the open of a FIFO from waiting for a writer, and O_NOFOLLOW makes it fail when
// the last component is a link.
CopySource::CopySource(const std::string &path)
    : fd_(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC)) {
    if (!fd_)
        throw deniedByErrorNumber(errno);
}

Bytes CopySource::read(std::int64_t maxCount) {
    if (maxCount < 1)
        return {};
    Bytes buffer(static_cast<std::size_t>(maxCount));
    std::size_t filled = 0;
    // A single read may return less than asked for, so the loop goes on until the buffer is full
    // or read returns 0.
    while (filled < buffer.size()) {
        ssize_t count = ::read(fd_.get(), buffer.data() + filled, buffer.size() - filled);
        if (count == 0)
            break;
        if (count < 0) {
            if (errno == EINTR)
                continue;
            throw deniedByErrorNumber(errno);
        }
        filled += static_cast<std::size_t>(count);
    }
    buffer.resize(filled);
    return buffer;
}

} // namespace corvane::core
