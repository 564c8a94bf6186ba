#pragma once

#include <dirent.h>
#include <memory>

namespace corvane::core {

struct DirCloser {
    void operator()(DIR *folder) const { ::closedir(folder); }
};

// An open folder listing, closed with itself.
using UniqueDir = std::unique_ptr<DIR, DirCloser>;

} // namespace corvane::core
