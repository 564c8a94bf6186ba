#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace corvane {

// Where the program's helpers are, seen from the folder the program runs from: installed, they
// are in <prefix>/libexec/corvane; in a build folder, in the helper's own target folder; in a
// copy's own folder (marked by its build-info.json), beside the program.
std::optional<std::filesystem::path> helperBesideProgram(const std::filesystem::path &programFolder,
                                                         const std::string &name);

} // namespace corvane
