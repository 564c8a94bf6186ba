/*
 * Keeps a worktree current through the services of its machine: a watch on git's files, a regular
 * pulse, and a stream of written paths. Watch events go through receive like those of the local
 * watcher, while the pulse and the writes ask for counts directly. The pulse functions need
 * machine_ to be set, and startPulse must come first because armPulse reads lastPulse.
 */
#include "CorvaneCore/CoreConfiguration.h"
#include "CorvaneCore/Git/GitService.h"
#include "CorvaneCore/Git/GitServiceWorktree.h"
#include "model/Log.h"

namespace corvane::core {

namespace {

// The slash keeps siblings apart: "/a/b" holds "/a/b/c" but not "/a/bc". The root "/" already ends
// in one.
bool holdsUnderRoot(const std::string &rootKey, const std::string &path) {
    if (path == rootKey)
        return true;
    const std::string prefix = rootKey == "/" ? "/" : rootKey + "/";
    return path.starts_with(prefix);
}

} // namespace

// Blocks its thread until the stream ends. The token is the watch token, not the worktree's id, so
// events from a replaced watch are dropped by receive.
void GitService::runMachineWatch(const std::string &key, std::uint64_t token,
                                 const GitWorktreeLocation &location, GitRefFormat format,
                                 std::stop_token stop) {
    const std::shared_ptr<GitMachineWatching> watcher = machine_ ? machine_->watcher : nullptr;
    if (!watcher) {
        Log::git().info("a worktree's watch on its machine ended; the pulse goes on");
        return;
    }
    const GitMachineWatch::Lists watched = GitMachineWatch::lists(location, format);
    Stream<ProjectFileEvent> events = watcher->gitEvents(watched.folders, watched.files);
    streamStarted(key, token, {});
    while (auto event = events.next(stop))
        receive(GitMachineWatch::fileEvent(*event), key, token);
    if (!stop.stop_requested())
        watchEnded(key, token);
}

GitService::Timing::Duration GitService::pulseInterval() const {
    const bool fast = machine_->watcher && machine_->watcher->isAtFastTick();
    return fast ? machine_->pulse.fast : machine_->pulse.slow;
}

void GitService::startPulse(Worktree &worktree) {
    worktree.lastPulse = clock_.now();
    armPulse(worktree);
}

// Wakes at the next look, and at least every fast interval, so that a switch of the computer's
// watch to its fast tick is noticed soon.
void GitService::armPulse(Worktree &worktree) {
    const Instant now = clock_.now();
    const Instant due = std::min(*worktree.lastPulse + pulseInterval(), now + machine_->pulse.fast);
    rearm(worktree, &Worktree::pulseTimer, due,
          [this](Worktree &current, Outbox &) { pulseWoke(current); });
}

void GitService::pulseWoke(Worktree &worktree) {
    const Instant now = clock_.now();
    // Not every wake is a look. With a fast interval of 2 s and a slow one of 10 s, the wakes at 2
    // and 4 s only arm the timer again, unless the watch has turned fast by then.
    if (now >= *worktree.lastPulse + pulseInterval()) {
        worktree.lastPulse = now;
        if (!worktree.subscribers.empty()) {
            // A pulse does not set awaitingSince, so a routine count does not itself turn the
            // status to checking.
            worktree.pulsePending = true;
            scheduleChanges(worktree);
        }
    }
    armPulse(worktree);
}

void GitService::startWrites(Worktree &worktree) {
    // The former stream is stopped even when no new one can follow, so two loops do not go on
    // marking the same worktree.
    if (worktree.writesStop)
        worktree.writesStop->request_stop();
    if (!machine_->writes)
        return;
    auto writesStop = std::make_shared<std::stop_source>();
    worktree.writesStop = writesStop;
    scheduler_.spawn([this, key = worktree.key(), token = worktree.id, writes = machine_->writes,
                      writesStop](std::stop_token stop) {
        std::stop_callback onStop(stop, [writesStop] { writesStop->request_stop(); });
        std::optional<Stream<std::string>> written = writes();
        if (!written)
            return;
        while (auto path = written->next(writesStop->get_token())) {
            if (!holdsUnderRoot(key, *path))
                continue;
            updateWorktree(key, token,
                           [this](Worktree &current, Outbox &) { markChanges(current, false); });
        }
    });
}

} // namespace corvane::core
