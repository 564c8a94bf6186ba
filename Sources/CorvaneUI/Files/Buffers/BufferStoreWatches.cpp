// The watches that tell open buffers their files changed on disk: one per folder of this
// computer that holds an open file, one per open file of another computer, each shared by every
// buffer that maps to it. Events only wake the buffers they name; the disk checks themselves are
// the buffers' own.
#include "CorvaneUI/Files/Buffers/BufferStore.h"

#include "CorvaneUI/Machines/StreamFeed.h"

#include "CorvaneCore/Files/FilePathText.h"
#include "CorvaneCore/Files/FilePaths.h"

#include "model/Log.h"
#include "model/Unicode.h"

#include <QDir>
#include <QRunnable>
#include <QThreadPool>

#include <algorithm>

namespace corvane::ui {

namespace {

// Lower-cased as the file systems' match keys are, so that events and buffers meet.
std::string foldedIf(std::string text, bool folding) {
    return folding ? unicode::lowercased(text) : text;
}

} // namespace

// A running watch: its feed reads the file system's events on a thread of its own. The file
// system is kept so that a move can watch the new folder through it.
struct BufferStore::Watch {
    FileSystems::FileSystem fileSystem;
    std::shared_ptr<StreamFeed<ProjectFileEvent>> feed;
    TaskSlot slot;
};

std::optional<BufferStore::FolderHint> BufferStore::hint(const ProjectFileEvent &event,
                                                         const std::string &folder, bool folding) {
    if (const auto *failed = std::get_if<ProjectFileEvent::StartFailed>(&event.value)) {
        Log::files().error("an open file's folder could not be watched: {}",
                           Log::pub(failed->reason));
        return std::nullopt;
    }
    const auto &changes = std::get<ProjectFileEvent::Changes>(event.value).changes;
    const std::string reference = foldedIf(core::FilePathText::trimmed(folder), folding);
    FolderHint result;
    for (const ProjectFileChange &change : changes) {
        if (change.flags.contains(FileChangeFlags::mustRescan) ||
            change.flags.contains(FileChangeFlags::rootChanged)) {
            result.whole = true;
            continue;
        }
        std::string key = foldedIf(core::FilePathText::trimmed(change.path), folding);
        if (key == reference)
            result.whole = true;
        else if (core::FilePathText::parent(key) == reference)
            result.names.insert(std::move(key));
    }
    if (!result.whole && result.names.empty())
        return std::nullopt;
    return result;
}

void BufferStore::watchFolder(const Buffer &buffer, const FileSystems::FileSystem &fileSystem) {
    if (!fileSystem)
        return;
    const FileLocation resolved{buffer->id().machine, buffer->resolvedLocation().path};
    const Watched watched = watchOf(resolved, *fileSystem);
    watched_[buffer->id()] = watched;
    startWatchIfNone(watched, resolved, fileSystem);
}

BufferStore::Watched BufferStore::watchOf(const FileLocation &resolved,
                                          const core::ProjectFileSystem &fileSystem) {
    // Another computer's watcher follows single files; this one's follows folders.
    const std::string watched =
        resolved.machine ? resolved.path : core::FilePathText::parent(resolved.path);
    return Watched{FileKey{resolved.machine, fileSystem.matchKey(watched)},
                   fileSystem.matchKey(resolved.path)};
}

void BufferStore::startWatchIfNone(const Watched &watched, const FileLocation &resolved,
                                   const FileSystems::FileSystem &fileSystem) {
    if (watches_.contains(watched.folder))
        return;
    const std::string folder = core::FilePathText::parent(resolved.path);
    if (!resolved.machine) {
        if (!fileSystems_.watchesLocal)
            return;
        // A watch of the home folder would follow every file the user has.
        const std::filesystem::path home = QDir::homePath().toStdString();
        if (core::FilePaths::isHomeOrAbove(std::filesystem::path(folder), home))
            return;
    }
    startWatch(watched.folder, resolved.machine ? resolved.path : folder, fileSystem);
}

void BufferStore::startWatch(const FileKey &folder, const std::string &path,
                             const FileSystems::FileSystem &fileSystem) {
    auto watch = std::make_shared<Watch>();
    watch->fileSystem = fileSystem;
    const bool remote = folder.machine.has_value();
    // The stream is opened on the feed's own thread: setting a watch up walks the folder.
    watch->feed = std::make_shared<StreamFeed<ProjectFileEvent>>([fileSystem, path, remote] {
        return remote ? fileSystem->eventsForFiles({path}) : fileSystem->eventsUnder({path});
    });
    watches_[folder] = watch;
    detach(follow(this, watch, folder, !fileSystem->isCaseSensitive()),
           "following an open file's folder");
}

// Ends with its stream; the ended watch stays filed until its last buffer goes, so nothing
// restarts it meanwhile.
QCoro::Task<> BufferStore::follow(QPointer<BufferStore> self, std::shared_ptr<Watch> watch,
                                  FileKey folder, bool folding) {
    const Token token = watch->slot.begin();
    AsyncQueue<ProjectFileEvent> queue = watch->feed->queue();
    const Park inPlace = watch->feed->opened();
    watch.reset();
    // No event tells what changed before the watch was in place (since the files were read, or
    // while a move left their folder unwatched): its buffers look once it is.
    co_await inPlace;
    if (!token.alive() || !self)
        co_return;
    self->checkFolder(folder);
    while (true) {
        std::optional<ProjectFileEvent> event = co_await queue.next();
        if (!event || !token.alive() || !self)
            co_return;
        if (std::optional<FolderHint> hint = BufferStore::hint(*event, folder.path, folding))
            self->receive(*hint, folder);
    }
}

void BufferStore::unwatchFolder(const EditorBuffer &buffer) {
    auto found = watched_.find(buffer.id());
    if (found == watched_.end())
        return;
    const FileKey folder = found->second.folder;
    watched_.erase(found);
    stopWatchIfUnused(folder);
}

void BufferStore::stopWatchIfUnused(const FileKey &folder) {
    for (const auto &[key, watched] : watched_)
        if (watched.folder == folder)
            return;
    for (const auto &[holder, card] : cards_)
        if (card.watched.folder == folder)
            return;
    auto watch = watches_.find(folder);
    if (watch == watches_.end())
        return;
    watch->second->slot.cancel();
    // Stopping the feed joins its reader, which may still be walking a slow folder: that wait
    // belongs off the main thread.
    std::shared_ptr<StreamFeed<ProjectFileEvent>> feed = std::move(watch->second->feed);
    watches_.erase(watch);
    if (feed && fileSystems_.background)
        fileSystems_.background->pool().start([feed = std::move(feed)]() mutable { feed.reset(); });
}

void BufferStore::receive(const FolderHint &hint, const FileKey &folder) {
    for (const auto &[key, buffer] : buffers_) {
        auto found = watched_.find(key);
        if (found == watched_.end() || !(found->second.folder == folder))
            continue;
        if (hint.whole || hint.names.contains(found->second.file))
            lookAgain(key, buffer, watchDebounce);
    }
    std::vector<Uuid> cards;
    for (const auto &[holder, card] : cards_)
        if (card.watched.folder == folder && (hint.whole || hint.names.contains(card.watched.file)))
            cards.push_back(holder);
    for (const Uuid &holder : cards)
        lookAtCard(holder, watchDebounce);
}

void BufferStore::checkFolder(const FileKey &folder) {
    for (const auto &[key, buffer] : buffers_) {
        auto found = watched_.find(key);
        if (found == watched_.end() || !(found->second.folder == folder))
            continue;
        lookAgain(key, buffer, Duration::zero());
    }
    std::vector<Uuid> cards;
    for (const auto &[holder, card] : cards_)
        if (card.watched.folder == folder)
            cards.push_back(holder);
    for (const Uuid &holder : cards)
        lookAtCard(holder, Duration::zero());
}

// A file of another computer is looked at through its stat first and read only when it no longer
// holds what the buffer read: the watch's first word on a file just opened is the state the open
// read, and a large file need not cross the connection again to learn that.
void BufferStore::lookAgain(const FileKey &key, const Buffer &buffer, Duration debounce) {
    if (key.machine)
        buffer->scheduleStatCheck();
    else
        buffer->scheduleCheck(debounce);
}

std::vector<FileKey> BufferStore::watchKeys() const {
    std::vector<FileKey> keys;
    for (const auto &[key, watch] : watches_)
        keys.push_back(key);
    std::sort(keys.begin(), keys.end());
    return keys;
}

std::optional<FileKey> BufferStore::watchKey(const EditorBuffer &buffer) const {
    auto found = watched_.find(buffer.id());
    if (found == watched_.end())
        return std::nullopt;
    return found->second.folder;
}

FileSystems::FileSystem BufferStore::owning(const core::ProjectFileSystem &fileSystem) const {
    if (fileSystems_.local.get() == &fileSystem)
        return fileSystems_.local;
    for (const auto &[key, watch] : watches_)
        if (watch->fileSystem.get() == &fileSystem)
            return watch->fileSystem;
    return nullptr;
}

} // namespace corvane::ui
