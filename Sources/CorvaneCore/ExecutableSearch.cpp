/*
 * Looks a program up by name along the PATH of a given environment map, not of the process's own
 * environment. `candidates` and `first` share one walk, `search`, and differ only in how many
 * finds end it. `isExecutableFile` stands apart: it asks this computer's system directly, not a
 * `FileSystemReading`, so its answer does not hold for a path on another computer.
 */
#include "CorvaneCore/ExecutableSearch.h"

#include <exception>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace corvane::core::ExecutableSearch {

namespace {

// Walks the PATH in order and keeps what the file system can describe, until `wanted` are found.
std::vector<std::filesystem::path> search(std::string_view name,
                                          const std::map<std::string, std::string> &environment,
                                          FileSystemReading &fileSystem, Place place,
                                          std::size_t wanted) {
    std::vector<std::filesystem::path> found;
    auto path = environment.find("PATH");
    // No default PATH is put in place of a missing or empty one.
    if (path == environment.end() || path->second.empty())
        return found;

    std::string_view rest = path->second;
    while (!rest.empty() && found.size() < wanted) {
        // "/usr/bin::bin" gives "/usr/bin", then an empty piece that is skipped, then "bin"; with
        // no colon left, `rest` becomes empty and the loop ends.
        std::size_t colon = rest.find(':');
        std::string_view piece = rest.substr(0, colon);
        rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
        if (piece.empty())
            continue;

        std::filesystem::path folder(piece);
        if (folder.is_relative()) {
            if (place == Place::otherComputer)
                continue;
            // The folder the process runs in, the way the shell reads it.
            std::error_code error;
            // When the working folder cannot be resolved, the entry stays relative and is still
            // tried.
            if (auto absolute = std::filesystem::absolute(folder, error); !error)
                folder = absolute;
        }
        // An absolute `name` replaces the folder in this join, so each entry tried would then give
        // the same candidate.
        std::filesystem::path candidate = folder / name;
        try {
            if (fileSystem.metadata(candidate))
                found.push_back(std::move(candidate));
        } catch (const std::exception &) {
            // One entry the file system cannot describe does not end the search.
        }
    }
    return found;
}

} // namespace

std::vector<std::filesystem::path> candidates(std::string_view name,
                                              const std::map<std::string, std::string> &environment,
                                              FileSystemReading &fileSystem, Place place) {
    // The largest `size_t`, so the count of finds never ends the walk early.
    return search(name, environment, fileSystem, place, static_cast<std::size_t>(-1));
}

std::optional<std::filesystem::path> first(std::string_view name,
                                           const std::map<std::string, std::string> &environment,
                                           FileSystemReading &fileSystem, Place place) {
    auto found = search(name, environment, fileSystem, place, 1);
    if (found.empty())
        return std::nullopt;
    return std::move(found.front());
}

bool isExecutableFile(const std::filesystem::path &location) {
    struct stat status;
    // `stat` follows symbolic links: a link to a folder counts as a folder, and a dangling one
    // fails. The mode is read only once `stat` has filled it.
    if (::stat(location.c_str(), &status) != 0 || S_ISDIR(status.st_mode))
        return false;
    // `access` checks against the real user and group, not the effective ones.
    return ::access(location.c_str(), X_OK) == 0;
}

} // namespace corvane::core::ExecutableSearch
