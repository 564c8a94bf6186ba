#pragma once

#include "model/FileSystemReading.h"

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::core::ExecutableSearch {

// The computer whose PATH is searched. A relative PATH entry means that computer's working
// folder; this process knows only its own, so on another computer such entries are skipped
// rather than resolved against a folder of this one.
enum class Place { thisComputer, otherComputer };

// Where a program of this name lies along the environment's PATH, in PATH order. A candidate
// counts when the file system can describe it; whether it may be run is not looked at here.
// Duplicates stay.
std::vector<std::filesystem::path> candidates(std::string_view name,
                                              const std::map<std::string, std::string> &environment,
                                              FileSystemReading &fileSystem, Place place);

// The first of the candidates, looking no further than it; absent when there is none.
std::optional<std::filesystem::path> first(std::string_view name,
                                           const std::map<std::string, std::string> &environment,
                                           FileSystemReading &fileSystem, Place place);

// The path exists, is not a folder and the current user may run it. Never throws.
bool isExecutableFile(const std::filesystem::path &location);

} // namespace corvane::core::ExecutableSearch
