/*
 * Connects streams of git observations to shared worktrees. A subscriber's folder is resolved by a
 * git run on a scheduler thread, and the answer either attaches the subscriber to a worktree, new
 * or already live, or is sent as a failure that may be retried later. Subscribers and worktrees
 * refer to each other by id and key, and both maps are guarded by one lock. Methods given a
 * Worktree or an Outbox expect that lock to be held, while those that call `update` take it
 * themselves and must be called without it.
 */
#include "CorvaneCore/Git/GitService.h"

#include "CorvaneCore/CoreConfiguration.h"
#include "CorvaneCore/Git/GitServiceWorktree.h"

#include <algorithm>

namespace corvane::core {

std::string GitService::Worktree::key() const {
    return pathKey(location.root);
}

GitService::GitService(CommandRunning &runner, FileSystemWatching *watcher, GitCommands commands,
                       Clock &clock, Timing timing, std::filesystem::path homeDirectory,
                       TopLevelFolders topLevelFolders, IsLocalVolume isLocalVolume,
                       std::optional<Machine> machine)
    : runner_(runner), watcher_(watcher), commands_(std::move(commands)), clock_(clock),
      timing_(timing), homeDirectory_(std::move(homeDirectory)),
      topLevelFolders_(std::move(topLevelFolders)), isLocalVolume_(std::move(isLocalVolume)),
      machine_(std::move(machine)), scheduler_(clock) {}

// The constructor is private, so make_shared cannot reach it. The service must be owned by a
// shared_ptr because observe hands out weak references to it.
std::shared_ptr<GitService> GitService::local(CommandRunning &runner, FileSystemWatching &watcher,
                                              GitCommands commands, Clock &clock,
                                              std::filesystem::path homeDirectory, Timing timing,
                                              TopLevelFolders topLevelFolders,
                                              IsLocalVolume isLocalVolume) {
    return std::shared_ptr<GitService>(new GitService(
        runner, &watcher, std::move(commands), clock, timing, std::move(homeDirectory),
        std::move(topLevelFolders), std::move(isLocalVolume), std::nullopt));
}

// The home folder and the two callbacks are fillers: attach looks at `machine_` first and then
// asks neither for the home folder nor for the kind of volume.
std::shared_ptr<GitService> GitService::remote(Machine machine, CommandRunning &runner,
                                               GitCommands commands, Clock &clock, Timing timing) {
    return std::shared_ptr<GitService>(new GitService(
        runner, nullptr, std::move(commands), clock, timing, "/",
        [](const std::filesystem::path &) { return std::vector<std::string>(); },
        [](const std::filesystem::path &) { return false; }, std::move(machine)));
}

GitService::~GitService() {
    stop();
}

void GitService::stop() {
    std::vector<StreamContinuation<GitObservation>> streams;
    {
        std::lock_guard guard(lock_);
        if (stopped_)
            return;
        stopped_ = true;
        for (auto &[key, worktree] : worktrees_) {
            if (worktree->watchStop)
                worktree->watchStop->request_stop();
        }
        // With both maps empty, work that still gets the lock finds no worktree or subscriber and
        // changes nothing.
        worktrees_.clear();
        for (auto &[id, subscriber] : subscribers_)
            streams.push_back(subscriber.continuation);
        subscribers_.clear();
    }
    // This waits for threads that may themselves be waiting for the state lock, so it must come
    // after the lock is released.
    scheduler_.stop();
    for (auto &stream : streams)
        stream.finish();
}

void GitService::deliver(Outbox &outbox) {
    for (auto &[stream, observation] : outbox)
        stream.yield(std::move(observation));
}

// The key alone is not enough, since a worktree may be stopped and another made for the same root
// while a run or timer is under way. Ids are not reused, so an answer meant for the old instance
// finds nothing here.
GitService::WorktreePtr GitService::find(const std::string &key, std::uint64_t token) const {
    auto found = worktrees_.find(key);
    if (found == worktrees_.end() || found->second->id != token)
        return nullptr;
    return found->second;
}

// The callback keeps the key and id instead of the reference, because the worktree may be gone
// when the timer fires. The member pointer tells it which field to clear; clearing comes first so
// that `work` can arm the same timer again.
void GitService::rearm(Worktree &worktree, std::optional<TimerId> Worktree::*timer, Instant due,
                       std::function<void(Worktree &, Outbox &)> work) {
    cancelTimer(worktree.*timer);
    worktree.*timer = scheduler_.at(
        due, [this, key = worktree.key(), token = worktree.id, timer, work = std::move(work)] {
            updateWorktree(key, token, [&](Worktree &current, Outbox &outbox) {
                (current.*timer).reset();
                work(current, outbox);
            });
        });
}

// If the instance is gone, `work` is silently left out, so callers must not count on it having
// run.
void GitService::updateWorktree(const std::string &key, std::uint64_t token,
                                const std::function<void(Worktree &, Outbox &)> &work) {
    update([&](Outbox &outbox) {
        if (WorktreePtr current = find(key, token))
            work(*current, outbox);
    });
}

void GitService::cancelTimer(std::optional<TimerId> &timer) {
    if (timer)
        scheduler_.cancel(*timer);
    timer.reset();
}

// Subscriptions.

Stream<GitObservation> GitService::observe(const std::filesystem::path &folder) {
    auto [stream, continuation] = Stream<GitObservation>::make();
    SubscriberId id;
    {
        std::lock_guard guard(lock_);
        // A stream asked for after the stop ends at once without an observation.
        if (stopped_) {
            continuation.finish();
            return std::move(stream);
        }
        id = nextSubscriber_++;
        Subscriber subscriber{folder, continuation, std::nullopt, false, std::nullopt,
                              0,      std::nullopt};
        subscribers_.emplace(id, std::move(subscriber));
    }
    // The weak reference keeps an open stream from holding the service alive, and a cancel after
    // the service is gone does nothing.
    continuation.onCancel([weak = weak_from_this(), id] {
        if (auto service = weak.lock())
            service->unsubscribe(id);
    });
    connect(id);
    return std::move(stream);
}

void GitService::nudge(const std::filesystem::path &folder) {
    const std::string key = pathKey(folder);
    std::vector<SubscriberId> toConnect;
    update([&](Outbox &) {
        // Several subscribers may look at the same folder. With three of them on one worktree, the
        // worktree is woken once, not three times.
        std::set<std::string> handled;
        for (auto &[id, subscriber] : subscribers_) {
            if (pathKey(subscriber.directory) != key)
                continue;
            if (subscriber.worktree) {
                if (!handled.insert(*subscriber.worktree).second)
                    continue;
                auto found = worktrees_.find(*subscriber.worktree);
                if (found == worktrees_.end())
                    continue;
                // This copy keeps the worktree alive while reresolve takes it out of the map.
                WorktreePtr worktree = found->second;
                if (worktree->headFailure == GitObservation::notARepository())
                    reresolve(*worktree);
                else
                    wake(*worktree, true);
            } else if (!subscriber.isConnecting) {
                toConnect.push_back(id);
            }
        }
    });
    // connect takes the state lock itself, so it has to wait until the update above has released
    // it.
    for (SubscriberId id : toConnect)
        connect(id);
}

// Leaving does not end a resolve that is under way; its answer finds no subscriber later and is
// dropped. A worktree that loses its last subscriber is kept for a grace period, so that closing
// and reopening a folder need not start it afresh.
void GitService::unsubscribe(SubscriberId id) {
    update([&](Outbox &) {
        auto found = subscribers_.find(id);
        if (found == subscribers_.end())
            return;
        cancelTimer(found->second.reconnect);
        std::optional<std::string> key = found->second.worktree;
        subscribers_.erase(found);
        if (!key)
            return;
        auto worktree = worktrees_.find(*key);
        if (worktree == worktrees_.end())
            return;
        worktree->second->subscribers.erase(id);
        if (worktree->second->subscribers.empty())
            scheduleStop(*worktree->second);
    });
}

// Calling this again while a resolve is under way does nothing, so a subscriber has at most one at
// a time. A subscriber that already has a worktree leaves it first, which may start that
// worktree's grace period.
void GitService::connect(SubscriberId id) {
    std::optional<std::filesystem::path> folder;
    update([&](Outbox &) {
        auto found = subscribers_.find(id);
        if (found == subscribers_.end() || found->second.isConnecting)
            return;
        Subscriber &subscriber = found->second;
        if (subscriber.worktree) {
            auto worktree = worktrees_.find(*subscriber.worktree);
            if (worktree != worktrees_.end()) {
                worktree->second->subscribers.erase(id);
                if (worktree->second->subscribers.empty())
                    scheduleStop(*worktree->second);
            }
        }
        subscriber.worktree.reset();
        subscriber.isConnecting = true;
        folder = subscriber.directory;
        // Only the start of the thread happens under the lock. The git run works on a copy of the
        // folder without the lock, and the answer is applied in an update of its own.
        scheduler_.spawn([this, id, folder = *folder](std::stop_token stop) {
            Resolution resolution = resolve(folder, stop);
            // A run cut off by the stop may look like a failure of git, so its result is not
            // passed on.
            if (stop.stop_requested())
                return;
            update([&](Outbox &outbox) { connected(id, resolution, outbox); });
        });
    });
}

// Relies on resolve filling either the location or the observation: without a location, the
// observation is read unchecked.
void GitService::connected(SubscriberId id, const Resolution &resolution, Outbox &outbox) {
    auto found = subscribers_.find(id);
    if (found == subscribers_.end())
        return;
    Subscriber &subscriber = found->second;
    subscriber.isConnecting = false;
    if (resolution.location) {
        subscriber.failedResolves = 0;
        cancelTimer(subscriber.reconnect);
        attach(id, *resolution.location, resolution.format, outbox);
        return;
    }
    send(*resolution.observation, id, outbox);
    scheduleReconnect(id, *resolution.observation);
}

// Blocks for the length of a git run, so it must not be called under the state lock. Errors thrown
// by the run become observations here. The format given along with a failure has no meaning, as it
// is read only together with a location.
GitService::Resolution GitService::resolve(const std::filesystem::path &folder,
                                           std::stop_token stop) {
    std::optional<Command> command =
        machine_
            ? commands_.command(GitCommands::machineResolveArguments, folder, timing_.callDeadline)
            : commands_.command(GitCommands::resolveArguments, folder, timing_.callDeadline);
    if (!command)
        return Resolution{std::nullopt, GitRefFormat::files, GitObservation::gitNotFound()};
    CommandResult result;
    try {
        result = call(*command, stop);
    } catch (const std::exception &error) {
        // An absent computer is looked for first, so that its own message wins over the general
        // one for a failed run.
        GitObservation observation =
            machineAway(error).value_or(GitCommands::failure(error, timing_.callDeadline));
        return Resolution{std::nullopt, GitRefFormat::files, std::move(observation)};
    }
    if (result.exitCode != 0)
        return Resolution{std::nullopt, GitRefFormat::files, GitCommands::failure(result)};
    if (machine_) {
        if (auto answer = GitCommands::machineLocation(result))
            return Resolution{answer->location, answer->format, std::nullopt};
    } else if (auto location = GitCommands::location(result)) {
        return Resolution{*location, GitRefFormat::files, std::nullopt};
    }
    return Resolution{
        std::nullopt, GitRefFormat::files,
        GitObservation::unavailable("Git answered in a shape Corvane does not understand.")};
}

// Only refused and unavailable answers are tried again by timer. After any other failure the
// subscriber stays without a worktree until a nudge for its folder connects it again.
void GitService::scheduleReconnect(SubscriberId id, const GitObservation &observation) {
    if (observation.kind() != GitObservation::Kind::refused &&
        observation.kind() != GitObservation::Kind::unavailable)
        return;
    auto found = subscribers_.find(id);
    if (found == subscribers_.end())
        return;
    Subscriber &subscriber = found->second;
    // Counts failures in a row, since a successful resolve sets it back to 0. The pause is worked
    // out from this count and limited by the cap.
    const int failures = ++subscriber.failedResolves;
    const auto delay = retryPause(timing_.headRetry, failures, timing_.headRetryCap);
    cancelTimer(subscriber.reconnect);
    subscriber.reconnect = scheduler_.at(clock_.now() + delay, [this, id] {
        bool due = false;
        update([&](Outbox &) {
            auto found = subscribers_.find(id);
            if (found == subscribers_.end())
                return;
            found->second.reconnect.reset();
            // The subscriber may have been attached by another route while the timer waited, and
            // connecting again would take it off its worktree. The flag carries the decision out
            // of the update, because connect needs the lock for itself.
            due = !found->second.worktree;
        });
        if (due)
            connect(id);
    });
}

// Subscribers whose folders lie in the same worktree meet here, as the key comes from the root and
// not from the folder they asked for. A latecomer gets the last published status at once, if there
// is one, and the worktree is woken for a fresh look.
void GitService::attach(SubscriberId id, const GitWorktreeLocation &location, GitRefFormat format,
                        Outbox &outbox) {
    const std::string key = pathKey(location.root);
    if (auto subscriber = subscribers_.find(id); subscriber != subscribers_.end())
        subscriber->second.worktree = key;

    if (auto live = worktrees_.find(key); live != worktrees_.end()) {
        Worktree &worktree = *live->second;
        worktree.subscribers.insert(id);
        // The worktree may be in its grace period with no subscribers; the new one calls off the
        // pending stop.
        cancelTimer(worktree.stopTask);
        if (worktree.published)
            send(*worktree.published, id, outbox);
        wake(worktree, true);
        return;
    }

    auto worktree = std::make_shared<Worktree>();
    worktree->id = nextToken_++;
    worktree->location = location;
    worktree->refFormat = format;
    worktree->subscribers.insert(id);
    worktrees_[key] = worktree;

    // A local working tree is left unwatched when its root is the home folder or above it, or when
    // it is not on a local volume.
    if (machine_)
        worktree->watchesWorkingTree = true;
    else if (isHomeOrAbove(location.root, homeDirectory_))
        worktree->watchesWorkingTree = false;
    else
        worktree->watchesWorkingTree = isLocalVolume_(location.root);

    startWatching(*worktree);
    if (machine_) {
        startPulse(*worktree);
        startWrites(*worktree);
    }
    markChanges(*worktree, false);
    const Instant now = clock_.now();
    // The first wait is dated back by the whole cap, so the cap has already run out for the first
    // HEAD read. With a cap of 2 seconds and a clock at 10, the pending time starts at 8 and its
    // limit is 10, which is now.
    worktree->headFirstPending = now - timing_.headDebounceCap;
    worktree->headLastPending = now;
    scheduleHead(*worktree);
}

// An observation equal to the last one is not repeated. The last one is noted when the sending is
// decided, not when it is delivered, so two equal ones in the same update also go out once.
void GitService::send(const GitObservation &observation, SubscriberId id, Outbox &outbox) {
    auto found = subscribers_.find(id);
    if (found == subscribers_.end() || found->second.last == observation)
        return;
    found->second.last = observation;
    // The outbox gets its own copy of the continuation, as the subscriber may be gone by the time
    // of delivery.
    outbox.emplace_back(found->second.continuation, observation);
}

// The check is made again when the timer fires, because a subscriber may have joined during the
// grace period.
void GitService::scheduleStop(Worktree &worktree) {
    rearm(worktree, &Worktree::stopTask, clock_.now() + timing_.grace,
          [this](Worktree &current, Outbox &) {
              if (current.subscribers.empty())
                  stopWorktree(current);
          });
}

// Taking the worktree out of the map may release its last owner, so a caller without a pointer of
// its own must not touch the reference afterwards. Runs still under way are not waited for; their
// answers fail the id check in find.
void GitService::stopWorktree(Worktree &worktree) {
    for (std::optional<TimerId> *timer :
         {&worktree.stopTask, &worktree.headTimer, &worktree.headRetryTimer, &worktree.changesTimer,
          &worktree.checkingTimer, &worktree.holdTask, &worktree.pulseTimer})
        cancelTimer(*timer);
    if (worktree.watchStop)
        worktree.watchStop->request_stop();
    if (worktree.writesStop)
        worktree.writesStop->request_stop();
    worktree.watchToken.reset();
    auto found = worktrees_.find(worktree.key());
    // The entry is removed only if it is this very object, so a successor under the same key
    // stays.
    if (found != worktrees_.end() && found->second.get() == &worktree)
        worktrees_.erase(found);
}

// Used when the folder may have become a repository, or belongs to another one, since the old
// location no longer holds. The ids are copied first because the set may go away together with the
// worktree.
void GitService::reresolve(Worktree &worktree) {
    const std::set<SubscriberId> subscribers = worktree.subscribers;
    stopWorktree(worktree);
    for (SubscriberId id : subscribers) {
        auto found = subscribers_.find(id);
        if (found == subscribers_.end())
            continue;
        found->second.worktree.reset();
        // connect takes the lock itself, so it runs once this change is done.
        scheduler_.at(clock_.now(), [this, id] { connect(id); });
    }
}

// Does nothing for the service of this computer. Subscribers waiting for a retry connect now
// instead of at the end of their pause, and worktrees whose HEAD could not be read try again.
// Those found not to be a repository are left alone, as a new connection does not change that.
void GitService::machineConnected() {
    if (!machine_)
        return;
    std::vector<SubscriberId> toConnect;
    update([&](Outbox &) {
        for (auto &[id, subscriber] : subscribers_) {
            // A pending reconnect timer marks a failure worth repeating; subscribers without one
            // either are connecting or had an answer that is not retried.
            if (!subscriber.worktree && !subscriber.isConnecting && subscriber.reconnect) {
                cancelTimer(subscriber.reconnect);
                toConnect.push_back(id);
            }
        }
        for (auto &[key, worktree] : worktrees_) {
            if (worktree->headFailure && worktree->headFailure != GitObservation::notARepository())
                runHeadSoon(*worktree, true);
        }
    });
    for (SubscriberId id : toConnect)
        connect(id);
}

CommandResult GitService::call(const Command &command, std::stop_token stop) {
    return runner_.run(command, stop);
}

// Gives nothing when the error does not mean that the computer is away, and the caller then treats
// it as a failed git run. The callbacks are optional: without `isUnreachable` the computer counts
// as reachable, and without `name` a general wording is used.
std::optional<GitObservation> GitService::machineAway(const std::exception &error) {
    if (!machine_ || !machine_->awayWords)
        return std::nullopt;
    const bool unreachable = machine_->isUnreachable && machine_->isUnreachable();
    const std::string name = machine_->name ? machine_->name() : "the computer";
    if (auto words = machine_->awayWords(error, name, unreachable))
        return GitObservation::unavailable(*words);
    return std::nullopt;
}

} // namespace corvane::core
