// The cards handed to tabs follow their files: a card has no buffer to read its file again, so
// the store watches the file for the card's holder, through the watches its buffers share, and
// tells the holder when the file no longer is what the card describes.
#include "CorvaneUI/Files/Buffers/BufferStore.h"

namespace corvane::ui {

void BufferStore::followCard(const Uuid &holder) {
    auto read = cardsRead_.find(holder);
    if (read == cardsRead_.end() || !read->second.fileSystem)
        return;
    const ReadCard &card = read->second;
    const Watched watched = watchOf(card.resolved, *card.fileSystem);
    auto [entry, fresh] = cards_.try_emplace(holder);
    FollowedCard &followed = entry->second;
    // A card read again elsewhere, after a move, leaves the watch of its old place.
    std::optional<FileKey> before;
    if (!fresh && !(followed.watched.folder == watched.folder))
        before = followed.watched.folder;
    // A look under way compared with the card it was started for.
    followed.look.cancel();
    followed.read = card;
    followed.watched = watched;
    if (before)
        stopWatchIfUnused(*before);
    startWatchIfNone(watched, card.resolved, card.fileSystem);
}

void BufferStore::unfollowCard(const Uuid &holder) {
    cardsRead_.erase(holder);
    auto found = cards_.find(holder);
    if (found == cards_.end())
        return;
    const FileKey folder = found->second.watched.folder;
    cards_.erase(found);
    stopWatchIfUnused(folder);
}

void BufferStore::lookAtCard(const Uuid &holder, Duration debounce) {
    auto found = cards_.find(holder);
    if (found != cards_.end())
        detach(lookAtCard(this, holder, found->second.look.begin(), debounce),
               "looking at a card's file");
}

// A stat, not a read: most changes the watch tells of are to other files of the folder, and a
// card's file may be large, or on another computer.
QCoro::Task<> BufferStore::lookAtCard(QPointer<BufferStore> self, Uuid holder, Token token,
                                      Duration after) {
    if (!self)
        co_return;
    if (after > Duration::zero()) {
        Sleeper *sleeper = self->fileSystems_.sleeper;
        if (!co_await sleeper->sleep(after, token))
            co_return;
    }
    if (!self || !token.alive())
        co_return;
    const FileLocation resolved = self->cards_.at(holder).read.resolved;
    Background *background = self->fileSystems_.background;
    const FileSystems::FileSystem fileSystem =
        co_await self->fileSystems_.fileSystem(resolved.machine);
    if (!self || !token.alive() || !fileSystem)
        co_return;
    std::optional<FileStat> stat;
    try {
        auto look = [fileSystem, path = resolved.path] { return fileSystem->stat(path); };
        stat = co_await offMain(*background, std::move(look));
    } catch (const std::exception &) {
        co_return;
    }
    if (!self || !token.alive())
        co_return;
    // A file gone keeps its card, as a buffer keeps its text; it is read again once it is back.
    if (!stat || stat->kind == FileStat::Kind::missing)
        co_return;
    const FileCard &card = self->cards_.at(holder).read.card;
    if (stat->size == card.size && core::dateOf(stat->modified) == card.modifiedAt)
        co_return;
    Q_EMIT self->cardFileChanged(holder);
}

} // namespace corvane::ui
