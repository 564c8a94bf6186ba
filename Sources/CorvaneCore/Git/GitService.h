#pragma once

#include "CorvaneCore/Git/GitCommands.h"
#include "CorvaneCore/Git/GitEventClassifier.h"
#include "CorvaneCore/Git/GitMachineWatching.h"
#include "CorvaneCore/Git/GitObserving.h"
#include "CorvaneCore/Git/GitScheduler.h"
#include "CorvaneCore/Git/GitServiceTiming.h"
#include "model/CommandRunning.h"
#include "model/FileSystemWatching.h"
#include "model/GitStatus.h"
#include "model/WallClock.h"

#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace corvane::core {

// Keeps the git state of watched folders live: each folder is resolved to its worktree, and each
// worktree, however many folders and windows look at it, has one watch, one HEAD reader, one
// change counter and one published status. One service serves this computer; one per remote
// computer runs git through that computer's command runner.
//
// All state is behind one lock; git runs, watches and timers work on the scheduler's threads and
// take the lock only to read what they need and to apply their answer. Observations are handed to
// the streams after the state lock is released, in the order they were decided.
class GitService final : public GitObserving, public std::enable_shared_from_this<GitService> {
public:
    using Timing = GitServiceTiming;
    using TopLevelFolders = std::function<std::vector<std::string>(const std::filesystem::path &)>;
    using IsLocalVolume = std::function<bool(const std::filesystem::path &)>;

    // How often a worktree on another computer is counted without a file event: every `fast`
    // while the computer's watch ticks fast, every `slow` otherwise.
    struct Pulse {
        Timing::Duration fast = std::chrono::seconds(4);
        Timing::Duration slow = std::chrono::seconds(30);
    };

    // What a service for another computer knows of it.
    struct Machine {
        // The computer's name as the user knows it, for messages.
        std::function<std::string()> name;
        // Whether the computer is known to be unreachable now.
        std::function<bool()> isUnreachable;
        // How to tell a run that failed because the computer is away: the message for the error,
        // nothing for any other error. Absent: every thrown run counts as a failed git run.
        std::function<std::optional<std::string>(const std::exception &, const std::string &name,
                                                 bool unreachable)>
            awayWords;
        // The computer's watch of its git directories; absent: only the pulse and the written
        // paths bring changes to light.
        std::shared_ptr<GitMachineWatching> watcher;
        // The paths written on the computer through the application; absent, or answering
        // nothing: none are followed.
        std::function<std::optional<Stream<std::string>>()> writes;
        Pulse pulse;
    };

    // The service of this computer.
    static std::shared_ptr<GitService>
    local(CommandRunning &runner, FileSystemWatching &watcher, GitCommands commands, Clock &clock,
          std::filesystem::path homeDirectory, Timing timing = Timing::standard(),
          TopLevelFolders topLevelFolders = &GitService::topLevelFolders,
          IsLocalVolume isLocalVolume = &GitService::isLocalVolume);
    // The service of another computer: no local watch, the working tree always counts as
    // watched, and the resolve also reads the reference format.
    static std::shared_ptr<GitService> remote(Machine machine, CommandRunning &runner,
                                              GitCommands commands, Clock &clock,
                                              Timing timing = Timing::standard());

    ~GitService() override;
    GitService(const GitService &) = delete;
    GitService &operator=(const GitService &) = delete;

    Stream<GitObservation> observe(const std::filesystem::path &folder) override;
    void nudge(const std::filesystem::path &folder) override;
    // The other computer connected again: retry what waited for it at once.
    void machineConnected();
    // Stops every timer, run and watch; the service answers nothing afterwards.
    void stop();

    // The names of a root's top-level folders (hidden ones too, no symbolic links).
    static std::vector<std::string> topLevelFolders(const std::filesystem::path &root);
    // statfs: false for network and user-space file systems; true when it cannot tell.
    static bool isLocalVolume(const std::filesystem::path &path);
    static bool isHomeOrAbove(const std::filesystem::path &folder,
                              const std::filesystem::path &home);
    // The paths not inside another path of the list, each once, in the given order.
    static std::vector<std::filesystem::path>
    outermost(const std::vector<std::filesystem::path> &paths);
    static std::optional<std::string> topLevelName(std::string_view pathKey,
                                                   std::string_view rootKey);

private:
    using Instant = Date;
    using SubscriberId = std::uint64_t;
    using TimerId = GitScheduler::TimerId;

    struct Subscriber {
        std::filesystem::path directory;
        StreamContinuation<GitObservation> continuation;
        std::optional<std::string> worktree;
        bool isConnecting = false;
        std::optional<GitObservation> last;
        int failedResolves = 0;
        std::optional<TimerId> reconnect;
    };

    struct Worktree;
    using WorktreePtr = std::shared_ptr<Worktree>;

    struct Resolution {
        std::optional<GitWorktreeLocation> location;
        GitRefFormat format = GitRefFormat::files;
        std::optional<GitObservation> observation;
    };

    // Observations decided under the lock, handed out once it is released.
    using Outbox = std::vector<std::pair<StreamContinuation<GitObservation>, GitObservation>>;

    GitService(CommandRunning &runner, FileSystemWatching *watcher, GitCommands commands,
               Clock &clock, Timing timing, std::filesystem::path homeDirectory,
               TopLevelFolders topLevelFolders, IsLocalVolume isLocalVolume,
               std::optional<Machine> machine);

    // Runs `change` under the state lock, then delivers what it decided, in order.
    template <typename Change> void update(Change &&change);
    void deliver(Outbox &outbox);

    // Subscriptions and resolving.
    void unsubscribe(SubscriberId id);
    void connect(SubscriberId id);
    Resolution resolve(const std::filesystem::path &folder, std::stop_token stop);
    void connected(SubscriberId id, const Resolution &resolution, Outbox &outbox);
    void scheduleReconnect(SubscriberId id, const GitObservation &observation);
    void attach(SubscriberId id, const GitWorktreeLocation &location, GitRefFormat format,
                Outbox &outbox);
    void send(const GitObservation &observation, SubscriberId id, Outbox &outbox);
    void scheduleStop(Worktree &worktree);
    void stopWorktree(Worktree &worktree);
    void reresolve(Worktree &worktree);
    WorktreePtr find(const std::string &key, std::uint64_t token) const;

    // The watch.
    void startWatching(Worktree &worktree);
    void runWatch(std::string key, std::uint64_t token, GitWorktreeLocation location,
                  GitRefFormat format, std::stop_token stop);
    std::vector<std::filesystem::path> ignoredFolders(const std::vector<std::string> &names,
                                                      const std::filesystem::path &root,
                                                      std::stop_token stop);
    void streamStarted(const std::string &key, std::uint64_t token,
                       const std::set<std::string> &topLevel);
    void receive(const FileWatchEvent &event, const std::string &key, std::uint64_t token);
    void watchEnded(const std::string &key, std::uint64_t token);
    // Another computer: its watch of the git directories, the pulse that counts the working
    // tree, and the paths written there.
    void runMachineWatch(const std::string &key, std::uint64_t token,
                         const GitWorktreeLocation &location, GitRefFormat format,
                         std::stop_token stop);
    void startPulse(Worktree &worktree);
    void armPulse(Worktree &worktree);
    void pulseWoke(Worktree &worktree);
    Timing::Duration pulseInterval() const;
    void startWrites(Worktree &worktree);

    // HEAD.
    void wake(Worktree &worktree, bool nudged);
    void runHeadSoon(Worktree &worktree, bool immediately);
    void scheduleHead(Worktree &worktree);
    void runHead(const std::string &key, std::uint64_t token);
    struct HeadOutcome {
        std::optional<GitHeadAnswer> answer;
        std::optional<GitObservation> failure;
    };
    HeadOutcome readHead(const std::filesystem::path &root, std::stop_token stop);
    void apply(const HeadOutcome &outcome, Worktree &worktree, Outbox &outbox);
    void scheduleHeadRetry(Worktree &worktree);
    void scheduleHeadRetry(Worktree &worktree, Instant due);
    void retryHead(const std::string &key, std::uint64_t token);

    // Change counting.
    void markChanges(Worktree &worktree, bool nudged);
    Timing::Duration gap(const Worktree &worktree) const;
    void scheduleChanges(Worktree &worktree);
    void runChanges(const std::string &key, std::uint64_t token);
    void finishCount(Worktree &worktree, Outbox &outbox);
    void scheduleChecking(Worktree &worktree);

    // Publishing.
    void publish(Worktree &worktree, Outbox &outbox);
    void holdFirstAnswer(Worktree &worktree);

    // Running git here or on the other computer.
    CommandResult call(const Command &command, std::stop_token stop);
    std::optional<GitObservation> machineAway(const std::exception &error);

    // Arms `work` at `due` in the worktree's timer field, replacing the timer held there. When
    // it fires (under the lock, for the worktree's very instance only) the field is cleared
    // before `work` runs.
    void rearm(Worktree &worktree, std::optional<TimerId> Worktree::*timer, Instant due,
               std::function<void(Worktree &, Outbox &)> work);
    // Runs `work` under the lock on the worktree, when that very instance still exists.
    void updateWorktree(const std::string &key, std::uint64_t token,
                        const std::function<void(Worktree &, Outbox &)> &work);
    void cancelTimer(std::optional<TimerId> &timer);

    CommandRunning &runner_;
    FileSystemWatching *watcher_;
    GitCommands commands_;
    Clock &clock_;
    Timing timing_;
    std::filesystem::path homeDirectory_;
    TopLevelFolders topLevelFolders_;
    IsLocalVolume isLocalVolume_;
    std::optional<Machine> machine_;

    mutable std::mutex lock_;
    // Taken before the state lock is released and held while delivering, so that observations
    // reach each stream in the order they were decided.
    std::mutex deliveryLock_;
    std::map<SubscriberId, Subscriber> subscribers_;
    std::map<std::string, WorktreePtr> worktrees_;
    SubscriberId nextSubscriber_ = 1;
    std::uint64_t nextToken_ = 1;
    bool stopped_ = false;

    // Last, so that its threads stop before the state they use goes.
    GitScheduler scheduler_;
};

} // namespace corvane::core
