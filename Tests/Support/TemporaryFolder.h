#pragma once

#include <filesystem>
#include <string>

namespace corvane::testing {

// A folder of the test's own, made under `base` (the system's temporary folder unless told; a
// folder that holds sockets wants a short one) and removed with everything in it when the object
// goes, its own permissions given back first for tests that took them away.
class TemporaryFolder {
public:
    explicit TemporaryFolder(
        const std::filesystem::path &base = std::filesystem::temp_directory_path());
    ~TemporaryFolder();
    TemporaryFolder(const TemporaryFolder &) = delete;
    TemporaryFolder &operator=(const TemporaryFolder &) = delete;

    // A base for a folder that holds sockets, whose addresses hold 107 bytes: the system's
    // temporary folder when its path is short (a run given a TMPDIR of its own keeps all its
    // folders there), /tmp otherwise.
    static std::filesystem::path shortBase();

    const std::filesystem::path &path() const { return path_; }
    std::filesystem::path operator/(const std::filesystem::path &relative) const {
        return path_ / relative;
    }

    // Writes the whole file, making its folder, and keeping its inode when it exists.
    std::filesystem::path write(const std::string &name, const std::string &contents) const;
    std::filesystem::path append(const std::string &name, const std::string &contents) const;
    // Puts a new file (a new inode) in the old one's place, the way an atomic save does.
    std::filesystem::path replace(const std::string &name, const std::string &contents) const;

private:
    std::filesystem::path path_;
};

} // namespace corvane::testing

namespace corvane::core::testing {
using corvane::testing::TemporaryFolder;
} // namespace corvane::core::testing
