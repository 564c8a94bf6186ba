/*
 * Makes a uniquely named folder for a test, writes files into it and removes the tree at the end.
 * The constructor also reports the folder to LeftProcesses, and the file methods take names
 * relative to it.
 */
#include "Support/TemporaryFolder.h"

#include "Support/LeftProcesses.h"

#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <system_error>

namespace corvane::testing {

TemporaryFolder::TemporaryFolder(const std::filesystem::path &base) {
    // mkdtemp replaces the X's in this buffer, so it must be writable, and holds the real name
    // afterwards.
    std::string pattern = (base / "corvane-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("mkdtemp failed under " + base.string());
    path_ = std::filesystem::canonical(pattern);
    // Whatever a test starts here is ended after it, whatever became of the folder.
    LeftProcesses::noteFolder(path_);
}

std::filesystem::path TemporaryFolder::shortBase() {
    constexpr std::size_t shortEnough = 24;
    std::error_code failed;
    const auto base = std::filesystem::temp_directory_path(failed);
    // A path of 24 characters is still used; one of 25 gives way to /tmp.
    if (failed || base.string().size() > shortEnough)
        return "/tmp";
    return base;
}

TemporaryFolder::~TemporaryFolder() {
    std::error_code ignored;
    // Undo permissions a test took away, so that everything can be removed.
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
    // A folder gets its permissions back when visited, before the next increment descends into it.
    // Links are skipped because changing permissions would follow them to targets that may lie
    // outside.
    for (auto it = std::filesystem::recursive_directory_iterator(
             path_, std::filesystem::directory_options::skip_permission_denied, ignored);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ignored))
        if (it->is_directory(ignored) && !it->is_symlink(ignored))
            std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(path_, ignored);
}

std::filesystem::path TemporaryFolder::write(const std::string &name,
                                             const std::string &contents) const {
    std::filesystem::path file = path_ / name;
    std::filesystem::create_directories(file.parent_path());
    // The temporary stream closes at the end of the statement, so the contents are written out
    // before the path is returned.
    std::ofstream(file, std::ios::binary | std::ios::trunc) << contents;
    return file;
}

// Creates a missing file but not a missing parent folder, unlike write().
std::filesystem::path TemporaryFolder::append(const std::string &name,
                                              const std::string &contents) const {
    std::filesystem::path file = path_ / name;
    std::ofstream(file, std::ios::binary | std::ios::app) << contents;
    return file;
}

std::filesystem::path TemporaryFolder::replace(const std::string &name,
                                               const std::string &contents) const {
    std::filesystem::path fresh = write(name + ".new", contents);
    std::filesystem::path file = path_ / name;
    // Renaming within one folder swaps the file in a single step, so a reader finds the old
    // contents or the new, never half of them.
    std::filesystem::rename(fresh, file);
    return file;
}

} // namespace corvane::testing
