/*
 * Keeps numbered subscribers and passes announced paths to those whose roots cover them. Opening a
 * stream adds an entry and cancelling it removes the entry. Nothing here looks at the disk:
 * subscribers hear only what announce is given, and paths are compared as text.
 */
#include "CorvaneCore/Remote/Mirror/MirrorWatcher.h"

#include "CorvaneCore/Remote/Scripts/MirrorPath.h"

#include <algorithm>

namespace corvane::core {

namespace {

std::vector<std::string> normalisedAll(const std::vector<std::filesystem::path> &paths) {
    std::vector<std::string> result;
    for (const auto &path : paths) {
        result.push_back(MirrorWatcher::normalised(path));
    }
    return result;
}

} // namespace

std::string MirrorWatcher::normalised(const std::filesystem::path &path) {
    return MirrorPath::canonical(path.string());
}

// The folder itself counts as under it. The check for a slash after the prefix keeps /ab out of /a
// while letting /a/b in.
bool MirrorWatcher::isUnder(const std::string &path, const std::string &folder) {
    return folder == "/" || path == folder ||
           (path.size() > folder.size() && path.starts_with(folder) && path[folder.size()] == '/');
}

// The watcher must be owned by a shared_ptr, or the cancel callback finds nothing to lock and the
// entry stays. The callback holds a weak pointer so that an open stream does not keep the watcher
// alive. The lock is released before onCancel because the callback takes it too.
template <typename T>
void MirrorWatcher::subscribe(StreamContinuation<T> &continuation, Subscriber subscriber) {
    std::uint64_t key = 0;
    {
        std::lock_guard guard(lock_);
        key = next_++;
        subscribers_.emplace(key, std::move(subscriber));
    }
    continuation.onCancel([weak = weak_from_this(), key] {
        if (auto watcher = weak.lock()) {
            std::lock_guard guard(watcher->lock_);
            watcher->subscribers_.erase(key);
        }
    });
}

Stream<FileChange> MirrorWatcher::changes(const std::vector<std::filesystem::path> &roots) {
    auto [stream, continuation] = Stream<FileChange>::make();
    // Exactly one of the two continuations is set, and announce picks the form of delivery by it.
    subscribe(continuation, {normalisedAll(roots), {}, continuation, std::nullopt});
    return std::move(stream);
}

Stream<FileWatchEvent> MirrorWatcher::events(const std::vector<std::filesystem::path> &roots,
                                             const std::vector<std::filesystem::path> &excluding) {
    auto [stream, continuation] = Stream<FileWatchEvent>::make();
    subscribe(continuation,
              {normalisedAll(roots), normalisedAll(excluding), std::nullopt, continuation});
    return std::move(stream);
}

// The paths must already be in normalised form, since only roots and exclusions are normalised
// here. Subscribers are copied so that yield runs without the lock; one cancelled after the copy
// may still be yielded to.
void MirrorWatcher::announce(const std::set<std::string> &paths, Date at) {
    if (paths.empty()) {
        return;
    }
    std::vector<Subscriber> subscribers;
    {
        std::lock_guard guard(lock_);
        for (const auto &[key, subscriber] : subscribers_) {
            subscribers.push_back(subscriber);
        }
    }
    for (Subscriber &subscriber : subscribers) {
        std::vector<FileChange> changes;
        for (const std::string &path : paths) {
            auto under = [&](const std::string &folder) { return isUnder(path, folder); };
            if (std::any_of(subscriber.roots.begin(), subscriber.roots.end(), under) &&
                std::none_of(subscriber.excluded.begin(), subscriber.excluded.end(), under)) {
                changes.push_back({std::filesystem::path(path), at, {}});
            }
        }
        if (changes.empty()) {
            continue;
        }
        if (subscriber.changes) {
            for (FileChange &change : changes) {
                subscriber.changes->yield(std::move(change));
            }
        } else if (subscriber.events) {
            // This kind of subscriber gets all its paths in one event, the other kind one value
            // per path.
            subscriber.events->yield(FileWatchEvent::changes(std::move(changes)));
        }
    }
}

} // namespace corvane::core
