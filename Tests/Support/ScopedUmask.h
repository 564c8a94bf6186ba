#pragma once

#include <filesystem>
#include <sys/stat.h>
#include <sys/types.h>

namespace corvane::testing {

// Sets the process's file mode creation mask while the object lives.
class ScopedUmask {
public:
    explicit ScopedUmask(mode_t mask) : before_(::umask(mask)) {}
    ~ScopedUmask() { ::umask(before_); }
    ScopedUmask(const ScopedUmask &) = delete;
    ScopedUmask &operator=(const ScopedUmask &) = delete;

private:
    mode_t before_;
};

// The permission bits of what stands at `path`, a link itself and not what it points to; all
// ones when nothing is there.
inline mode_t permissionsOf(const std::filesystem::path &path) {
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0)
        return 07777;
    return status.st_mode & 07777;
}

} // namespace corvane::testing
