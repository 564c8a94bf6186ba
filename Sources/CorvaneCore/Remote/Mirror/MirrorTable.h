#pragma once

#include "CorvaneCore/Remote/Mirror/MirrorLayout.h"
#include "CorvaneCore/Remote/Mirror/MirrorState.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace corvane::core {

// The one lock-guarded holder of a machine's mirror state, shared with the providers' readers
// on other threads. Never hold its lock across a file operation or a call elsewhere.
class MirrorTable {
public:
    // Folder path to its children, each mapped to true for a folder.
    using Children = std::map<std::string, bool>;

    MirrorTable(std::filesystem::path mirrorFolder, MirrorState state);

    const std::filesystem::path &mirrorFolder() const { return mirrorFolder_; }
    std::filesystem::path incomingFile(const std::string &name) const;
    std::filesystem::path copyFile(const std::string &remotePath) const;

    MirrorState state() const;
    MirrorLayout layout() const;
    std::uint64_t changes() const;
    std::optional<Children> children(const std::string &folder) const;
    // Changes the state under the lock; the caches go and the change is counted.
    void mutate(const std::function<void(MirrorState &)> &change);

private:
    MirrorLayout layoutLocked() const;
    const std::map<std::string, Children> &foldersLocked() const;

    const std::filesystem::path mirrorFolder_;
    mutable std::mutex lock_;
    MirrorState state_;
    mutable std::optional<MirrorLayout> cachedLayout_;
    mutable std::optional<std::map<std::string, Children>> cachedFolders_;
    std::uint64_t changes_ = 0;
};

} // namespace corvane::core
