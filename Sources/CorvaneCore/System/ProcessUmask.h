#pragma once

#include <optional>
#include <string_view>
#include <sys/types.h>

namespace corvane::core {

// The process's file mode creation mask, read once from /proc/self/status and never set:
// umask(2) can only be read by setting it, and while another value is in place every thread
// that creates a file (a log writer, the index's journal) would create it under that value.
mode_t processUmask();

// The mask on a "Umask:" line of a /proc/<pid>/status text; absent when there is none.
std::optional<mode_t> umaskFromStatus(std::string_view status);

} // namespace corvane::core
