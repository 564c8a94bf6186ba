/*
 * Turns a machine's watch updates into change events for its subscribers. events() puts paths on
 * the watch lists and stores a subscriber; receive() takes an update through three steps under one
 * lock: folder statuses, a batch per subscriber, then the deliveries. Pace changes and yields wait
 * until the lock is released. When a consumer stops, ended() drops the subscriber and releases the
 * paths that were retained for it.
 */
#include "CorvaneCore/Remote/Watch/RemoteFileWatcher.h"

#include "CorvaneCore/Files/FilePathText.h"

#include <algorithm>

namespace corvane::core {

RemoteFileWatcher::RemoteFileWatcher(std::shared_ptr<RemoteWatchLists> lists,
                                     std::function<Date()> now)
    : lists_(lists ? std::move(lists) : std::make_shared<RemoteWatchLists>()),
      now_(now ? std::move(now) : [] { return std::chrono::system_clock::now(); }) {}

// A path comes once per batch, at the place where it was first mentioned, with the flags of all
// its mentions joined. A folder that is both baselined and unframed thus gives one change.
void RemoteFileWatcher::Batch::add(const std::string &path, FileChangeFlags flag) {
    const auto found = flags.find(path);
    if (found != flags.end()) {
        found->second |= flag;
        return;
    }
    order.push_back(path);
    flags.emplace(path, flag);
}

bool RemoteFileWatcher::anyKeepsFastTick() const {
    return std::any_of(subscribers_.begin(), subscribers_.end(),
                       [](const auto &item) { return item.second.keepsFastTick; });
}

// MARK: - Subscriptions

Stream<ProjectFileEvent> RemoteFileWatcher::events(const std::vector<std::string> &folders,
                                                   const std::vector<std::string> &files,
                                                   bool keepsFastTick) {
    auto [stream, continuation] = Stream<ProjectFileEvent>::make();
    // The lists answer with the paths they accepted. Only these are used from here on, so that the
    // release in ended() matches what was retained.
    const std::vector<std::string> acceptedFolders =
        folders.empty() ? std::vector<std::string>{} : lists_->retainFolders(folders);
    const std::vector<std::string> acceptedFiles =
        files.empty() ? std::vector<std::string>{} : lists_->retainFiles(files);
    if (acceptedFolders.empty() && acceptedFiles.empty()) {
        continuation.finish();
        return std::move(stream);
    }
    std::function<void()> changed;
    std::uint64_t key = 0;
    {
        std::lock_guard guard(lock_);
        // Compared with the answer after the insertion, so the callback runs only when it flips: a
        // first fast subscriber turns false into true, a second one changes nothing.
        const bool before = anyKeepsFastTick();
        key = nextSubscriber_++;
        subscribers_.emplace(key, Subscriber{{acceptedFolders.begin(), acceptedFolders.end()},
                                             {acceptedFiles.begin(), acceptedFiles.end()},
                                             keepsFastTick,
                                             continuation});
        for (const std::string &folder : acceptedFolders) {
            // Keeps the count and listing of a folder that is already known; a new one starts with
            // no count and not listed.
            folders_.try_emplace(folder);
        }
        if (before != anyKeepsFastTick()) {
            // Copied under the lock but called after it, as the callback may ask keepsFastTick(),
            // which locks again.
            changed = watchingChanged_;
        }
    }
    // The watcher stores the continuation, so the handler holds the watcher weakly; a strong
    // pointer could keep both alive. Once the watcher is gone there is nothing left to undo.
    continuation.onCancel([weak = weak_from_this(), key, acceptedFolders, acceptedFiles] {
        if (const auto watcher = weak.lock()) {
            watcher->ended(key, acceptedFolders, acceptedFiles);
        }
    });
    if (changed) {
        changed();
    }
    return std::move(stream);
}

void RemoteFileWatcher::ended(std::uint64_t key, const std::vector<std::string> &folders,
                              const std::vector<std::string> &files) {
    std::function<void()> changed;
    {
        std::lock_guard guard(lock_);
        const bool before = anyKeepsFastTick();
        // The subscriber goes before its paths are released, so no later update is batched for it.
        // Folder statuses stay until an update reports the path as unwatched.
        subscribers_.erase(key);
        if (before != anyKeepsFastTick()) {
            changed = watchingChanged_;
        }
    }
    lists_->releaseFolders(folders);
    lists_->releaseFiles(files);
    if (changed) {
        changed();
    }
}

// What the channel does, as last told through setChannelTicksFast(); keepsFastTick() tells what
// the subscribers ask for.
bool RemoteFileWatcher::isAtFastTick() const {
    std::lock_guard guard(lock_);
    return channelTicksFast_;
}

bool RemoteFileWatcher::keepsFastTick() const {
    std::lock_guard guard(lock_);
    return anyKeepsFastTick();
}

void RemoteFileWatcher::setWatchingChanged(std::function<void()> callback) {
    std::lock_guard guard(lock_);
    watchingChanged_ = std::move(callback);
}

void RemoteFileWatcher::setChannelTicksFast(bool fast) {
    std::lock_guard guard(lock_);
    channelTicksFast_ = fast;
}

std::optional<RemoteFileWatcher::FolderStatus>
RemoteFileWatcher::status(const std::string &folder) const {
    const std::string key = FilePathText::trimmed(folder);
    // Copied out under the lock, so that the lists are asked below with it released.
    std::optional<Folder> known;
    std::optional<std::uint64_t> echoed;
    {
        std::lock_guard guard(lock_);
        if (const auto found = folders_.find(key); found != folders_.end()) {
            known = found->second;
        }
        echoed = lastDirsGeneration_;
    }
    if (!known) {
        return std::nullopt;
    }
    FolderStatus answer;
    answer.entryCount = known->entryCount;
    answer.isMissing = known->isMissing;
    // Listed only once the channel has read a dirs list that holds the folder: a listing from
    // before would be of a folder it did not watch.
    answer.isListed = known->isListed && echoed && lists_->isAuthoritative(key, *echoed);
    answer.listedEvery = lists_->isSlow(key) ? RemoteWatchLists::slowEvery : 1;
    return answer;
}

void RemoteFileWatcher::connected(std::shared_ptr<RemoteRunning> remote,
                                  std::optional<std::string> runtimeFolder) {
    lists_->connected(std::move(remote), std::move(runtimeFolder));
}

void RemoteFileWatcher::disconnected() {
    lists_->disconnected();
}

// MARK: - Updates

void RemoteFileWatcher::addToHolders(Batches &batches, const std::string &folder,
                                     FileChangeFlags flag) const {
    for (const auto &[key, subscriber] : subscribers_) {
        if (subscriber.folders.contains(folder)) {
            batches[key].add(folder, flag);
        }
    }
}

void RemoteFileWatcher::receive(const RemoteWatchUpdate &update) {
    if (!update.watched) {
        return;
    }
    const RemoteWatchedUpdate &part = *update.watched;
    lists_->noteEchoed(part.dirsGeneration, part.filesGeneration);
    const Date observedAt = now_();
    Paces paces;
    Deliveries deliveries;
    {
        std::lock_guard guard(lock_);
        lastDirsGeneration_ = part.dirsGeneration;
        std::set<std::string> newlyMissing;
        // Statuses come before batches: only applyFolders() sees the old isMissing before it is
        // overwritten, and so can tell a new loss from a repeated one.
        paces = applyFolders(part, newlyMissing);
        deliveries = deliveriesOf(batchesOf(part, newlyMissing), observedAt);
    }
    // Outside the lock: the lists and the subscribers may call back in.
    for (const auto &[folder, slow] : paces) {
        lists_->setSlow(folder, slow);
    }
    for (auto &[continuation, changes] : deliveries) {
        continuation.yield(ProjectFileEvent::changes(std::move(changes)));
    }
}

RemoteFileWatcher::Paces RemoteFileWatcher::applyFolders(const RemoteWatchedUpdate &part,
                                                         std::set<std::string> &newlyMissing) {
    Paces paces;
    for (const auto &[folder, count] : part.baselines) {
        // A baseline replaces the whole status, so a folder that was missing is present and listed
        // again.
        folders_[folder] = Folder{count, false, true};
        paces.emplace_back(folder, count > bigFolder);
    }
    for (const auto &[folder, count] : part.counts) {
        const auto found = folders_.find(folder);
        if (found == folders_.end()) {
            continue;
        }
        found->second.entryCount = count;
        // Between the two limits the pace stays as it was, so a folder near them does not switch
        // back and forth: it turns slow at 5001 entries, stays slow at 4800 and returns at 4499.
        if (count > bigFolder) {
            paces.emplace_back(folder, true);
        } else if (count < smallAgain) {
            paces.emplace_back(folder, false);
        }
    }
    for (const std::string &folder : part.missing) {
        // An unknown folder gets a new status here, with isMissing false, and so counts as newly
        // missing. One already missing is not reported again.
        Folder &status = folders_[folder];
        if (!status.isMissing) {
            newlyMissing.insert(folder);
        }
        status = Folder{std::nullopt, true, false};
    }
    const std::set<std::string> listed = lists_->folders();
    for (const std::string &path : part.unwatched) {
        const auto found = folders_.find(path);
        // The status is kept when the path is on the lists, as a subscriber may hold it again, and
        // when the folder is missing, so that status() can still say so.
        if (!listed.contains(path) && found != folders_.end() && !found->second.isMissing) {
            folders_.erase(found);
        }
    }
    return paces;
}

RemoteFileWatcher::Batches
RemoteFileWatcher::batchesOf(const RemoteWatchedUpdate &part,
                             const std::set<std::string> &newlyMissing) const {
    Batches batches;
    if (part.isFirstOfChannel) {
        // Nothing was delivered while no channel ran: everything may have changed.
        for (const auto &[key, subscriber] : subscribers_) {
            for (const std::string &folder : subscriber.folders) {
                batches[key].add(folder, FileChangeFlags::mustRescan);
            }
            for (const std::string &file : subscriber.files) {
                batches[key].add(file, FileChangeFlags::mustRescan);
            }
        }
    } else {
        // A baseline brings a count but not which entries differ, so the folder's holders must
        // rescan.
        for (const auto &[folder, count] : part.baselines) {
            addToHolders(batches, folder, FileChangeFlags::mustRescan);
        }
    }
    for (const std::string &folder : newlyMissing) {
        addToHolders(batches, folder, FileChangeFlags::rootChanged);
    }
    for (const std::string &folder : part.unframed) {
        addToHolders(batches, folder, FileChangeFlags::mustRescan);
    }
    auto entryChanged = [&](const std::string &path) {
        const std::string folder = remoteParentFolder(path);
        for (const auto &[key, subscriber] : subscribers_) {
            // Only the direct parent counts: a change to /a/b/c reaches holders of /a/b, not those
            // of /a alone.
            if (subscriber.folders.contains(folder)) {
                batches[key].add(path, {});
            }
        }
    };
    // Changed and removed entries give the same change without flags; the event does not tell them
    // apart.
    std::for_each(part.changedEntries.begin(), part.changedEntries.end(), entryChanged);
    std::for_each(part.removedEntries.begin(), part.removedEntries.end(), entryChanged);
    auto fileChanged = [&](const std::string &path) {
        for (const auto &[key, subscriber] : subscribers_) {
            // A subscriber that holds both the folder /a and the file /a/x gets one change for
            // /a/x, as the batch joins the two.
            if (subscriber.files.contains(path)) {
                batches[key].add(path, {});
            }
        }
    };
    std::for_each(part.changedFiles.begin(), part.changedFiles.end(), fileChanged);
    std::for_each(part.removedFiles.begin(), part.removedFiles.end(), fileChanged);
    return batches;
}

RemoteFileWatcher::Deliveries RemoteFileWatcher::deliveriesOf(const Batches &batches,
                                                              Date observedAt) const {
    Deliveries deliveries;
    for (const auto &[key, batch] : batches) {
        const auto subscriber = subscribers_.find(key);
        if (subscriber == subscribers_.end() || batch.order.empty()) {
            continue;
        }
        std::vector<ProjectFileChange> changes;
        for (const std::string &path : batch.order) {
            changes.push_back({path, observedAt, batch.flags.at(path)});
        }
        // The continuation is copied, so receive() can yield after unlocking even if the
        // subscriber has been erased by then.
        deliveries.emplace_back(subscriber->second.continuation, std::move(changes));
    }
    return deliveries;
}

} // namespace corvane::core
