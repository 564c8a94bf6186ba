#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace corvane {

// Where the program's helpers are, seen from the folder the program runs from: installed, they
// are in <prefix>/libexec/corvane; in a build folder, in the helper's own target folder.
std::optional<std::filesystem::path> helperBesideProgram(const std::filesystem::path &programFolder,
                                                         const std::string &name);

} // namespace corvane
