/*
 * Watches a worktree's files and turns their events into HEAD reads, change counts, new watches or
 * a fresh resolve. startWatching gives each watch a token and a thread, runWatch picks the folders
 * and reads the stream, and receive acts on each event. The token is compared with the worktree's
 * current one before an event has any effect, so a replaced watch cannot disturb its successor.
 * Disk listings and git runs are done without holding the lock.
 */
#include "CorvaneCore/CoreConfiguration.h"
#include "CorvaneCore/Git/GitService.h"
#include "CorvaneCore/Git/GitServiceWorktree.h"
#include "CorvaneCore/System/StoppableWorker.h"
#include "model/Log.h"
#include "model/Unicode.h"

#include <sys/vfs.h>

namespace corvane::core {

namespace {

constexpr std::size_t checkedNamesLimit = 1000;
constexpr std::size_t examinedIgnoredLimit = 12;
constexpr std::size_t leftOutLimit = 7;

// Strictly inside: a path does not lie inside itself. The test for a slash after the parent keeps
// "/ab" out of "/a", and "/" is handled apart because it already ends in one.
bool liesInside(const std::string &key, const std::string &parent) {
    if (parent == "/")
        return key != "/";
    return key.size() > parent.size() && key.starts_with(parent) && key[parent.size()] == '/';
}

// File systems whose changes may come from other computers, so that inotify misses them.
bool isNetworkFileSystem(long type) {
    // Where long has 32 bits, the CIFS and SMB2 values arrive as negative numbers; the cast lets
    // them match.
    switch (static_cast<unsigned long>(type)) {
    case 0x6969:     // NFS
    case 0xFF534D42: // CIFS
    case 0xFE534D42: // SMB2
    case 0x517B:     // SMB
    case 0x65735546: // FUSE
    case 0x01021997: // 9P
    case 0x5346414F: // AFS
    case 0x00C36400: // Ceph
        return true;
    default:
        return false;
    }
}

} // namespace

bool GitService::isLocalVolume(const std::filesystem::path &path) {
    struct statfs info {};
    // A path that cannot be examined counts as local.
    if (::statfs(path.c_str(), &info) != 0)
        return true;
    return !isNetworkFileSystem(info.f_type);
}

std::vector<std::string> GitService::topLevelFolders(const std::filesystem::path &root) {
    std::vector<std::string> names;
    std::error_code error;
    std::filesystem::directory_iterator entries(root, error);
    if (error)
        return {};
    for (const auto &entry : entries) {
        std::error_code entryError;
        // is_directory follows links, so links are ruled out first; a linked folder is not listed.
        // An entry that cannot be examined is skipped without ending the listing.
        if (entry.is_symlink(entryError) || entryError)
            continue;
        if (entry.is_directory(entryError) && !entryError)
            names.push_back(entry.path().filename().string());
    }
    return names;
}

// With a home of "/home/u", this holds for "/home/u", "/home" and "/", but not for "/home/u/src".
// If home cannot be resolved, the path is compared as given.
bool GitService::isHomeOrAbove(const std::filesystem::path &folder,
                               const std::filesystem::path &home) {
    std::error_code error;
    std::filesystem::path resolvedHome = std::filesystem::canonical(home, error);
    const std::string homeKey = pathKey(error ? home : resolvedHome);
    const std::string key = pathKey(folder);
    return key == homeKey || key == "/" || liesInside(homeKey, key);
}

// Drops paths that another one already covers, and keeps the first of equal paths. "/r", "/r/.git"
// and "/r/.git" become "/r", while a linked worktree at "/w" with its git folders under "/r/.git"
// keeps both "/w" and "/r/.git".
std::vector<std::filesystem::path>
GitService::outermost(const std::vector<std::filesystem::path> &paths) {
    std::vector<std::filesystem::path> kept;
    std::vector<std::string> keptKeys;
    for (const auto &path : paths) {
        const std::string key = pathKey(path);
        // Equal paths do not lie inside each other, so duplicates need this separate test.
        bool inside = std::find(keptKeys.begin(), keptKeys.end(), key) != keptKeys.end();
        for (const auto &other : paths)
            inside = inside || liesInside(key, pathKey(other));
        if (!inside) {
            kept.push_back(path);
            keptKeys.push_back(key);
        }
    }
    return kept;
}

// For the root "/r", the path "/r/src/a.c" gives "src". The root itself, paths outside it and
// anything in ".git" give nothing. The name may be that of a file as well as a folder.
std::optional<std::string> GitService::topLevelName(std::string_view path,
                                                    std::string_view rootKey) {
    const std::string prefix = rootKey == "/" ? "/" : std::string(rootKey) + "/";
    if (!path.starts_with(prefix))
        return std::nullopt;
    std::string_view rest = path.substr(prefix.size());
    while (rest.starts_with('/'))
        rest.remove_prefix(1);
    std::string_view name = rest.substr(0, rest.find('/'));
    if (name.empty() || name == ".git")
        return std::nullopt;
    return std::string(name);
}

void GitService::startWatching(Worktree &worktree) {
    // The new token is in place before the old watch is asked to stop, so events it still delivers
    // no longer match.
    const std::uint64_t token = nextToken_++;
    worktree.watchToken = token;
    if (worktree.watchStop)
        worktree.watchStop->request_stop();
    auto watchStop = std::make_shared<std::stop_source>();
    worktree.watchStop = watchStop;
    // The thread gets its own copies of the location and format, so it need not read the worktree
    // while others change it.
    scheduler_.spawn([this, key = worktree.key(), token, location = worktree.location,
                      format = worktree.refFormat, watchStop](std::stop_token stop) {
        // Either the service stopping or this watch being replaced ends the watch.
        std::stop_callback onStop(stop, [watchStop] { watchStop->request_stop(); });
        runWatch(key, token, location, format, watchStop->get_token());
    });
}

void GitService::runWatch(std::string key, std::uint64_t token, GitWorktreeLocation location,
                          GitRefFormat format, std::stop_token stop) {
    if (!watcher_) {
        runMachineWatch(key, token, location, format, stop);
        return;
    }
    std::set<std::string> topLevel;
    std::vector<std::filesystem::path> roots;
    std::vector<std::filesystem::path> excluded;
    // Watching a home folder or one above it would take in far more than the project, so only the
    // git folders are watched there.
    if (isHomeOrAbove(location.root, homeDirectory_)) {
        roots = outermost({location.gitDirectory, location.commonGitDirectory});
    } else {
        roots = outermost({location.root, location.gitDirectory, location.commonGitDirectory});
        std::vector<std::string> names = topLevelFolders_(location.root);
        topLevel.insert(names.begin(), names.end());
        excluded = ignoredFolders(names, location.root, stop);
    }
    // New object files alone change neither HEAD nor the counts, so their folder is left out.
    excluded.push_back(location.commonGitDirectory / "objects");
    // Finding the ignored folders may have run several git commands, and the watch may have been
    // replaced meanwhile.
    if (stop.stop_requested())
        return;

    Stream<FileWatchEvent> events = watcher_->events(roots, excluded);
    // Called once the stream exists: the count it asks for covers changes made before the watch
    // began.
    streamStarted(key, token, topLevel);
    while (auto event = events.next(stop))
        receive(*event, key, token);
    if (!stop.stop_requested())
        watchEnded(key, token);
}

// Finds top-level folders that need no watch. A folder is left out only when git says it is
// ignored and a second command shows that it holds no tracked files; after an error or a missing
// command it stays watched. The limits bound the names sent, the folders examined and the folders
// left out.
std::vector<std::filesystem::path>
GitService::ignoredFolders(const std::vector<std::string> &topNames,
                           const std::filesystem::path &root, std::stop_token stop) {
    // git refuses "-z" with names on the command line ("-z only makes sense with --stdin"), so
    // the names go in on standard input, NUL-separated like the answer.
    std::string names;
    std::size_t nameCount = 0;
    for (const std::string &name : topNames) {
        if (name == ".git")
            continue;
        if (nameCount == checkedNamesLimit)
            break;
        names += name;
        names += '\0';
        ++nameCount;
    }
    if (nameCount == 0)
        return {};
    std::optional<Command> command = commands_.command(
        std::vector<std::string>{"check-ignore", "-z", "--stdin"}, root, timing_.callDeadline);
    if (!command)
        return {};
    command->standardInput = Bytes(names.begin(), names.end());
    CommandResult result;
    try {
        result = runner_.run(*command, stop);
    } catch (...) {
        return {};
    }
    // git check-ignore also exits with 1 when none of the names is ignored, so this is not only
    // the error case.
    if (result.exitCode != 0)
        return {};

    std::vector<std::string> ignored;
    const std::string output(result.standardOutput.begin(), result.standardOutput.end());
    std::string_view rest = output;
    // The answer "build", NUL, "out", NUL gives two names and leaves nothing, which ends the loop.
    // A last piece without a NUL is still taken.
    while (!rest.empty() && ignored.size() < examinedIgnoredLimit) {
        std::size_t end = rest.find('\0');
        std::string_view piece = rest.substr(0, end);
        if (!piece.empty())
            ignored.push_back(unicode::repairUtf8(piece));
        if (end == std::string_view::npos)
            break;
        rest.remove_prefix(end + 1);
    }

    // A folder git ignores may still hold tracked files, whose changes count: those stay watched.
    std::vector<WorkerAnswer<bool>> checks;
    for (const std::string &name : ignored) {
        // All checks are started before the first answer is collected. They keep the order of the
        // names, so the same index fits both lists below.
        checks.push_back(WorkerAnswer<bool>::start([this, name, root, stop] {
            std::optional<Command> listing =
                commands_.command(std::vector<std::string>{"ls-files", "-z", "--", name}, root,
                                  timing_.callDeadline, 1024);
            if (!listing)
                return false;
            try {
                CommandResult answer = runner_.run(*listing, stop);
                // Success with empty output means that git tracks nothing under this name.
                return answer.exitCode == 0 && answer.standardOutput.empty();
            } catch (...) {
                return false;
            }
        }));
    }
    std::vector<std::filesystem::path> leftOut;
    for (std::size_t index = 0; index < checks.size(); ++index) {
        // get comes first in the condition, so each check's answer is collected even after the
        // limit is reached.
        if (checks[index].get() && leftOut.size() < leftOutLimit)
            leftOut.push_back(root / ignored[index]);
    }
    return leftOut;
}

void GitService::streamStarted(const std::string &key, std::uint64_t token,
                               const std::set<std::string> &topLevel) {
    update([&](Outbox &) {
        auto found = worktrees_.find(key);
        if (found == worktrees_.end() || found->second->watchToken != token)
            return;
        Worktree &worktree = *found->second;
        // foldersAtStart stays fixed for this watch, while topLevelSeen grows with each new name.
        // receive uses the first to decide on a new watch and the second to avoid repeated
        // listings.
        worktree.foldersAtStart = topLevel;
        worktree.topLevelSeen = topLevel;
        markChanges(worktree, false);
        if (worktree.headAnswer)
            runHeadSoon(worktree, false);
    });
}

// Works in two locked steps with the disk listing between them. The watch can be replaced during
// that gap, so the second step looks the worktree up and compares the token again.
void GitService::receive(const FileWatchEvent &event, const std::string &key, std::uint64_t token) {
    if (const auto *failed = std::get_if<FileWatchEvent::StartFailed>(&event.value)) {
        Log::git().error("a worktree's watch did not start: {}", Log::pub(failed->reason));
        return;
    }
    const auto &changes = std::get<FileWatchEvent::Changes>(event.value).changes;
    // Listing the root's folders reads the disk: done before taking the lock, only when an
    // event names a top-level entry not seen since the watch started.
    bool needsListing = false;
    std::string rootKey;
    {
        std::lock_guard guard(lock_);
        auto found = worktrees_.find(key);
        if (found == worktrees_.end() || found->second->watchToken != token)
            return;
        rootKey = pathKey(found->second->location.root);
        for (const FileChange &change : changes) {
            auto name = topLevelName(pathKey(change.path), rootKey);
            needsListing = needsListing || (name && !found->second->topLevelSeen.contains(*name));
        }
        needsListing = needsListing && found->second->watchesWorkingTree;
    }
    std::optional<std::vector<std::string>> listed;
    if (needsListing)
        listed = topLevelFolders_(rootKey);

    update([&](Outbox &) {
        auto found = worktrees_.find(key);
        if (found == worktrees_.end() || found->second->watchToken != token)
            return;
        // Holds the worktree for the whole step, even if its entry leaves the map on the way.
        WorktreePtr keep = found->second;
        Worktree &worktree = *keep;
        GitEventClassifier classifier{pathKey(worktree.location.root),
                                      pathKey(worktree.location.gitDirectory),
                                      pathKey(worktree.location.commonGitDirectory),
                                      GitEventClassifier::upstreamReferencesFor(worktree.upstream)};
        using Targets = GitEventClassifier::Targets;
        Targets targets;
        bool rootGone = false;
        bool newName = false;
        for (const FileChange &change : changes) {
            const std::string path = pathKey(change.path);
            // The watcher may have lost events here, so the path alone cannot tell what changed,
            // and both are refreshed.
            if (change.flags.contains(FileChangeFlags::mustRescan))
                targets.insert(Targets{Targets::head | Targets::changes});
            targets.insert(classifier.classify(path));
            if (machine_ && (path == classifier.gitDirectory + "/ORIG_HEAD" ||
                             path == classifier.commonGitDirectory + "/ORIG_HEAD"))
                targets.insert(Targets{Targets::head});
            if (change.flags.contains(FileChangeFlags::rootChanged))
                rootGone = true;
            // The insert stands before the "or", so each name is recorded; the other way round,
            // the names after the first new one would be skipped.
            if (auto name = topLevelName(path, classifier.root))
                newName = worktree.topLevelSeen.insert(*name).second || newName;
        }
        if (rootGone) {
            reresolve(worktree);
            return;
        }
        // A new file in the root brings a listing but no new watch. With "src" known at the start,
        // an event in a new folder "gen" starts another watch, which decides afresh what to leave
        // out.
        if (newName && worktree.watchesWorkingTree && listed) {
            for (const std::string &folder : *listed) {
                if (!worktree.foldersAtStart.contains(folder))
                    targets.insert(Targets{Targets::watchedFolders});
            }
        }
        if (targets.contains(Targets::watchedFolders))
            startWatching(worktree);
        if (targets.contains(Targets::head)) {
            runHeadSoon(worktree, false);
        } else if (worktree.headFailure &&
                   worktree.headFailure != GitObservation::notARepository() && !targets.isEmpty()) {
            // Activity in a failing worktree brings the retry forward, but not closer than the
            // minimum gap after the last read began. With a read begun at 20 s and a retry due at
            // 60 s, an event at 20.3 s moves it to 21 s, and one at 30 s makes it due at once.
            const Instant now = clock_.now();
            const Instant due = worktree.lastHeadStarted.value_or(now) + timing_.changesMinimumGap;
            if (!worktree.headRetryDue || *worktree.headRetryDue > due)
                scheduleHeadRetry(worktree, std::max(now, due));
        }
        // A change to an upstream reference matters only while the last count named an upstream.
        if (targets.contains(Targets::changes) ||
            (targets.contains(Targets::upstream) && worktree.upstream))
            markChanges(worktree, false);
    });
}

void GitService::watchEnded(const std::string &key, std::uint64_t token) {
    update([&](Outbox &outbox) {
        auto found = worktrees_.find(key);
        if (found == worktrees_.end() || found->second->watchToken != token)
            return;
        // On a machine the pulse still finds changes. Without one, the status is published again
        // to show that the working tree is no longer watched.
        if (machine_) {
            Log::git().info("a worktree's watch on its machine ended; the pulse goes on");
            return;
        }
        found->second->watchesWorkingTree = false;
        publish(*found->second, outbox);
    });
}

} // namespace corvane::core
