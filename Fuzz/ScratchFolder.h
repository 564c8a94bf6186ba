#pragma once

#include <filesystem>
#include <string>
#include <unistd.h>

namespace corvane::fuzz {

// A folder of this process's own in the temporary folder, made at the first use and removed
// with what it holds when the process exits normally (the seeds' run in the tests and a
// fuzzing run's end alike), so that no run leaves it behind. A run stopped by a finding keeps
// it, to be looked at.
inline const std::filesystem::path &scratchFolder(const std::string &stem) {
    struct Folder {
        std::filesystem::path path;
        ~Folder() {
            std::error_code ignored;
            std::filesystem::remove_all(path, ignored);
        }
    };
    static const Folder folder{std::filesystem::temp_directory_path() /
                               (stem + "-" + std::to_string(::getpid()))};
    return folder.path;
}

} // namespace corvane::fuzz
