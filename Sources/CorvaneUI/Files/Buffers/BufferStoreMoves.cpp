/*
 * Carries open buffers along when files or folders move, and tells which open buffers a place
 * holds. A move first judges each buffer under the source and works out its new paths and key,
 * then refiles the accepted ones with their holders, reported losses and quit marks. The folder
 * watches are dropped before the refiling and set up again after it, at once or when the file
 * system answers. The two queries change nothing and use the same test on resolved paths.
 */
#include "CorvaneUI/Files/Buffers/BufferStore.h"

#include "CorvaneCore/Files/ProjectFileSystem.h"

#include "model/Log.h"

#include <vector>

namespace corvane::ui {

namespace {

// Paths mean something only within one machine, so this goes with each path test; two empty
// machines, both this computer, count as equal.
bool isOn(const EditorBuffer &buffer, const core::ProjectFileSystem &fileSystem) {
    return buffer.id().machine == fileSystem.machine();
}

} // namespace

// Returns the moved buffers under their old keys, so that a caller still holding an old key can
// find its buffer. Buffers that could not be refiled are left out, and the result is empty when
// source and target are equal.
std::unordered_map<FileKey, BufferStore::Buffer>
BufferStore::move(const FileMove &move, const std::string &listedFrom, const std::string &listedTo,
                  const core::ProjectFileSystem &fileSystem) {
    std::unordered_map<FileKey, Buffer> result;
    if (move.from == move.to)
        return result;
    // The old key is kept because the store's tables are filed under it, while the buffer itself
    // takes the new key midway.
    struct Refiling {
        FileKey old;
        Buffer buffer;
        std::string resolved;
        std::string opened;
        FileKey key;
    };
    std::unordered_map<FileKey, Buffer> candidates;
    for (const auto &[key, buffer] : buffers_)
        if (isOn(*buffer, fileSystem) &&
            fileSystem.isAtOrUnder(buffer->resolvedLocation().path, move.from))
            candidates.emplace(key, buffer);
    std::vector<Refiling> refilings;
    for (const auto &[old, buffer] : candidates) {
        std::optional<std::string> resolved =
            fileSystem.rebased(buffer->resolvedLocation().path, move.from, move.to);
        if (!resolved)
            continue;
        // A file may have been opened through another path than the resolved one. With a listed
        // move of /link/a to /link/b, a buffer opened as /link/a/x.txt becomes /link/b/x.txt. An
        // opened path outside the listed source is tried against the resolved source, and failing
        // that the new resolved path serves for both.
        std::optional<std::string> opened =
            fileSystem.rebased(buffer->location().path, listedFrom, listedTo);
        if (!opened)
            opened = fileSystem.rebased(buffer->location().path, move.from, move.to);
        if (!opened)
            opened = resolved;
        const FileKey key = fileSystem.keyForResolved(*resolved);
        // A buffer already at the new key blocks this one unless it is itself among the
        // candidates. A rename that leaves the key unchanged finds the buffer itself here and goes
        // on.
        if (auto there = buffers_.find(key); there != buffers_.end()) {
            auto candidate = candidates.find(key);
            if (candidate == candidates.end() || candidate->second != there->second) {
                Log::files().error(
                    "a move landed on a file still open; the moved buffer stays where it was");
                continue;
            }
        }
        refilings.push_back(Refiling{old, buffer, *resolved, *opened, key});
    }
    if (refilings.empty())
        return result;
    // The new folders' watches go through the same shared file system; where the store holds
    // none for it (no watch ran), the buffers are registered once it answers.
    const FileSystems::FileSystem shared = owning(fileSystem);
    // Must come after the file system was looked up, which may be found only through a watch ended
    // here, and before the buffers change keys, since the watch is found by the buffer's current
    // key.
    for (const Refiling &one : refilings)
        unwatchFolder(*one.buffer);
    // Every refiled buffer leaves its old key before any takes its new one, so that buffers
    // swapping places never meet.
    std::unordered_map<FileKey, std::unordered_set<Uuid>> movedHolders;
    std::unordered_map<FileKey, SaveLoss> movedLosses;
    for (const Refiling &one : refilings) {
        mutate(
            buffers_, [&](auto &buffers) { buffers.erase(one.old); }, &BufferStore::buffersChanged);
        // Set aside until every old key is free: filed at once under the new key, these holders
        // could overwrite those of a buffer that has yet to leave it.
        if (auto found = holders_.find(one.old); found != holders_.end()) {
            movedHolders.emplace(one.old, std::move(found->second));
            holders_.erase(found);
        }
        if (auto found = lossesSaid.find(one.old); found != lossesSaid.end()) {
            movedLosses.emplace(one.old, std::move(found->second));
            lossesSaid.erase(found);
        }
    }
    const std::optional<MachineID> machine = fileSystem.machine();
    for (const Refiling &one : refilings) {
        // The buffer takes its new key before it is inserted, because the insert is given the
        // buffer alone.
        one.buffer->move(FileLocation{machine, one.resolved}, FileLocation{machine, one.opened},
                         one.key);
        insert(one.buffer);
        if (auto found = movedHolders.find(one.old); found != movedHolders.end())
            holders_[one.key] = std::move(found->second);
        if (auto found = movedLosses.find(one.old); found != movedLosses.end())
            lossesSaid[one.key] = std::move(found->second);
        // Saving all at quit skips buffers by key, so the mark has to follow; a buffer that had
        // none gets none.
        if (unsaveableAtQuit.erase(one.old) > 0)
            unsaveableAtQuit.insert(one.key);
        result.emplace(one.old, one.buffer);
    }
    if (shared) {
        for (const Refiling &one : refilings)
            watchFolder(one.buffer, shared);
    } else {
        // Weak, so that waiting for the file system does not keep a closed buffer alive.
        std::vector<std::weak_ptr<EditorBuffer>> moved;
        for (const Refiling &one : refilings)
            moved.push_back(one.buffer);
        detach(watchLater(this, std::move(moved), machine), "watching moved files' folders");
    }
    return result;
}

// Watches moved buffers once their machine's file system answers. The store may be gone by then,
// and without a file system the buffers stay unwatched.
QCoro::Task<> BufferStore::watchLater(QPointer<BufferStore> self,
                                      std::vector<std::weak_ptr<EditorBuffer>> buffers,
                                      std::optional<MachineID> machine) {
    const FileSystems::FileSystem fileSystem = co_await self->fileSystems_.fileSystem(machine);
    if (!self || !fileSystem)
        co_return;
    for (const std::weak_ptr<EditorBuffer> &weak : buffers) {
        const Buffer buffer = weak.lock();
        // Only a buffer still open under its key and not registered meanwhile.
        if (buffer && self->buffer(buffer->id()) == buffer && !self->watchKey(*buffer))
            self->watchFolder(buffer, fileSystem);
    }
}

// Finds an open buffer that the move would land on, or null. For a move of /a/x to /b/x, a buffer
// at /b/x/n.txt is in the way, while one under /a/x is not, as it moves along.
BufferStore::Buffer BufferStore::bufferInTheWay(const FileMove &move,
                                                const core::ProjectFileSystem &fileSystem) const {
    for (const auto &[key, buffer] : buffers_) {
        const std::string &path = buffer->resolvedLocation().path;
        if (isOn(*buffer, fileSystem) && fileSystem.isAtOrUnder(path, move.to) &&
            !fileSystem.isAtOrUnder(path, move.from))
            return buffer;
    }
    return nullptr;
}

// Includes a buffer at the path itself as well as those below it, in the order of the store's
// table.
std::vector<BufferStore::Buffer>
BufferStore::buffers(const std::string &under, const core::ProjectFileSystem &fileSystem) const {
    std::vector<Buffer> found;
    for (const auto &[key, buffer] : buffers_)
        if (isOn(*buffer, fileSystem) &&
            fileSystem.isAtOrUnder(buffer->resolvedLocation().path, under))
            found.push_back(buffer);
    return found;
}

} // namespace corvane::ui
