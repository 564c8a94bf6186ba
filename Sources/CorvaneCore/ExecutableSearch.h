#pragma once

#include "model/FileSystemReading.h"

#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::core::ExecutableSearch {

// Where a program of this name lies along the environment's PATH, in PATH order. A candidate
// counts when the file system can describe it; whether it may be run is not looked at here.
// Duplicates stay.
std::vector<std::filesystem::path> candidates(std::string_view name,
                                              const std::map<std::string, std::string> &environment,
                                              FileSystemReading &fileSystem);

// The path exists, is not a folder and the current user may run it. Never throws.
bool isExecutableFile(const std::filesystem::path &location);

} // namespace corvane::core::ExecutableSearch
