/*
 * Answers questions about one machine's mirror from a state held in memory, deriving a layout and
 * a folder tree from it on demand. Readers of the state take the lock, build the cache they need
 * if it is absent and return copies, so a result stays usable after the lock is released but may
 * be out of date by then. A change drops both caches under the same lock, so the next reader
 * derives them from the new state.
 */
#include "CorvaneCore/Remote/Mirror/MirrorTable.h"

#include "CorvaneCore/Remote/Mirror/MirrorStateFile.h"
#include "CorvaneCore/Remote/Scripts/MirrorPath.h"

namespace corvane::core {

namespace {

std::string joinedPath(const std::vector<std::string> &parts) {
    std::string text = "/";
    for (std::size_t index = 0; index < parts.size(); ++index) {
        text += (index > 0 ? "/" : "") + parts[index];
    }
    return text;
}

// Walks from the root down to the path and enters each step in its parent's children. With root
// /srv and file /srv/a/b.txt, /srv gets a as a folder and /srv/a gets b.txt as a file. The root
// itself is not entered.
void add(std::map<std::string, MirrorTable::Children> &folders, const std::string &path,
         const MirrorState::Root &root, bool asFolder) {
    const auto rest = MirrorPath::relative(path, root.path);
    if (!rest || rest->empty()) {
        return;
    }
    std::vector<std::string> parents = MirrorPath::components(root.path);
    for (std::size_t index = 0; index < rest->size(); ++index) {
        const std::string &child = (*rest)[index];
        auto &children = folders[joinedPath(parents)];
        const bool last = index + 1 == rest->size();
        if (asFolder || !last) {
            // A folder mark overwrites a file mark, while try_emplace never overwrites, so the
            // result does not depend on the order of the calls.
            children[child] = true;
        } else {
            children.try_emplace(child, false);
        }
        parents.push_back(child);
    }
}

} // namespace

MirrorTable::MirrorTable(std::filesystem::path mirrorFolder, MirrorState state)
    : mirrorFolder_(std::move(mirrorFolder)), state_(std::move(state)) {}

std::filesystem::path MirrorTable::incomingFile(const std::string &name) const {
    return mirrorFolder_ / MirrorStateFile::incomingFolder / name;
}

std::filesystem::path MirrorTable::copyFile(const std::string &remotePath) const {
    return mirrorFolder_ / MirrorPath::copyName(remotePath);
}

MirrorState MirrorTable::state() const {
    std::lock_guard guard(lock_);
    return state_;
}

// The caller must hold lock_, which is not recursive, so code under it cannot call layout().
MirrorLayout MirrorTable::layoutLocked() const {
    if (!cachedLayout_) {
        cachedLayout_ = MirrorLayout{state_.roots};
    }
    return *cachedLayout_;
}

MirrorLayout MirrorTable::layout() const {
    std::lock_guard guard(lock_);
    return layoutLocked();
}

std::uint64_t MirrorTable::changes() const {
    std::lock_guard guard(lock_);
    return changes_;
}

const std::map<std::string, MirrorTable::Children> &MirrorTable::foldersLocked() const {
    if (cachedFolders_) {
        return *cachedFolders_;
    }
    const MirrorLayout layout = cachedLayout_.value_or(MirrorLayout{state_.roots});
    std::map<std::string, Children> folders;
    for (const MirrorState::Root &root : state_.roots) {
        for (const auto &[path, entry] : state_.files) {
            add(folders, path, root, false);
        }
        for (const std::string &path : state_.existingFolders) {
            add(folders, path, root, true);
        }
        for (const std::string &path : state_.deniedFolders) {
            // A denied folder that the layout matches is entered as false, unless another path
            // marks it as a folder.
            add(folders, path, root, !layout.match(path).has_value());
        }
    }
    cachedFolders_ = std::move(folders);
    return *cachedFolders_;
}

// Only folders with at least one child have an entry, so an existing folder without any also gives
// nullopt.
std::optional<MirrorTable::Children> MirrorTable::children(const std::string &folder) const {
    std::lock_guard guard(lock_);
    const auto &folders = foldersLocked();
    const auto found = folders.find(MirrorPath::canonical(folder));
    if (found == folders.end()) {
        return std::nullopt;
    }
    return found->second;
}

// The callback runs with the lock held and must not call back into this table. The count rises
// even if the callback alters nothing.
void MirrorTable::mutate(const std::function<void(MirrorState &)> &change) {
    std::lock_guard guard(lock_);
    change(state_);
    cachedLayout_.reset();
    cachedFolders_.reset();
    ++changes_;
}

} // namespace corvane::core
