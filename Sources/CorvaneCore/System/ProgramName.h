#pragma once

#include <string>

namespace corvane::core {

// The program name of a command-line argument: its last non-empty path component ("codex" of
// "/usr/local/bin/codex"); the argument itself when it has none.
std::string programName(const std::string &argument);

} // namespace corvane::core
