#pragma once

#include "model/Json.h"

#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace corvane::providers {

// What a provider's discovery still has to come back to, kept in its index state: files a pass
// could not be sure of, and folders a pass could not list.
struct WaitingFiles {
    // One file a pass listed, by the name the provider knows it by and the folder it lies in.
    struct ListedFile {
        std::string name;
        std::filesystem::path folder;
    };

    // Names of files a later pass must read again.
    std::set<std::string> names;
    // Paths of the folders the last pass could not list.
    std::set<std::string> folders;
    // Those of `names` whose last reading failed. They are read again by every later pass, but
    // outside the batch that walks back through older files: a file that keeps failing must
    // neither hold that walk up nor keep asking for another pass at once.
    std::set<std::string> unreadable;

    // Adds the unsure names, and the names of listed files in folders that an earlier pass
    // could not list and this one could (their files may have changed unseen meanwhile); then
    // remembers this pass's unlisted folders. Only ever adds names.
    void note(const std::vector<std::string> &unsure,
              const std::vector<std::filesystem::path> &unlisted,
              const std::vector<ListedFile> &listed);

    // Notes a failed reading of the file: it waits to be read again. True the first time it
    // fails in a row, so that only that failure need be reported loudly.
    bool noteUnreadable(const std::string &name);
    // Notes a reading that did not fail.
    void noteRead(const std::string &name);
    // Forgets the unreadable names that no longer wait.
    void pruneUnreadable();

    bool operator==(const WaitingFiles &) const = default;

    // {"names": [...], "folders": [...]}; both keys are required. "unreadable" is written only
    // when there are such names, and read as none when absent.
    Json toJson() const;
    static WaitingFiles fromJson(const Json &value);
};

} // namespace corvane::providers

template <> struct std::hash<corvane::providers::WaitingFiles> {
    std::size_t operator()(const corvane::providers::WaitingFiles &files) const noexcept;
};
