#include "CorvaneCore/System/ReadLink.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace corvane::core {

namespace {

constexpr std::size_t maxLinkBytes = 64 * 1024;

} // namespace

std::optional<std::string> readLink(int folder, const char *name) {
    // readlink says nothing of a text cut to the buffer: a full buffer is read again in a larger.
    std::string text(4096, '\0');
    for (;;) {
        const ssize_t length = ::readlinkat(folder, name, text.data(), text.size());
        if (length < 0)
            return std::nullopt;
        if (static_cast<std::size_t>(length) < text.size()) {
            text.resize(static_cast<std::size_t>(length));
            return text;
        }
        if (text.size() >= maxLinkBytes) {
            errno = ENAMETOOLONG;
            return std::nullopt;
        }
        text.resize(text.size() * 2);
    }
}

std::optional<std::string> readLink(const std::string &path) {
    return readLink(AT_FDCWD, path.c_str());
}

} // namespace corvane::core
