/*
 * Keeps one shared future per folder key: the first caller puts it in the map under the lock and
 * does the read, and later callers wait on it or take its finished value.
 */
#include "CorvaneCore/Files/RememberedSubfolders.h"

#include "CorvaneCore/Files/FilePaths.h"

namespace corvane::core {

RememberedSubfolders::RememberedSubfolders(std::shared_ptr<SubfolderReading> reading)
    : reading_(std::move(reading)) {}

std::optional<FolderEntries> RememberedSubfolders::entries(const std::filesystem::path &folder) {
    std::string key = FilePaths::key(folder);
    std::promise<std::optional<FolderEntries>> promise;
    Read read;
    bool starts = false;
    {
        std::lock_guard guard(lock_);
        auto found = read_.find(key);
        if (found != read_.end()) {
            read = found->second;
        } else {
            read = promise.get_future().share();
            read_.emplace(key, read);
            starts = true;
        }
    }
    if (!starts)
        return read.get();
    // The read itself runs outside the lock, so other folders are served meanwhile.
    std::optional<FolderEntries> entries;
    // An exception counts as no answer. If it escaped, the promise would die unkept and its broken
    // future would stay in the map.
    try {
        entries = reading_->entries(folder);
    } catch (...) {
    }
    // Erased before the promise is kept: callers already waiting get the empty answer, and whoever
    // asks after them starts a fresh read.
    if (!entries) {
        std::lock_guard guard(lock_);
        read_.erase(key);
    }
    promise.set_value(entries);
    return entries;
}

} // namespace corvane::core
