#pragma once

// The git service's record of one live worktree; only the service's own sources include this.

#include "CorvaneCore/Git/GitService.h"

#include <algorithm>

namespace corvane::core {

struct GitService::Worktree {
    // The token of this instance: delayed work names the worktree by key and token and does
    // nothing when the key holds another instance by then.
    std::uint64_t id = 0;
    GitWorktreeLocation location;
    std::set<SubscriberId> subscribers;

    // Watch and stop.
    bool watchesWorkingTree = true;
    std::optional<std::uint64_t> watchToken;
    std::shared_ptr<std::stop_source> watchStop;
    std::optional<TimerId> stopTask;

    // HEAD.
    std::optional<GitHeadAnswer> headAnswer;
    std::optional<GitObservation> headFailure;
    std::int64_t generation = 0;
    bool headRunning = false;
    std::optional<Instant> headFirstPending;
    std::optional<Instant> headLastPending;
    std::optional<TimerId> headTimer;
    int headRetries = 0;
    std::optional<TimerId> headRetryTimer;
    std::optional<Instant> lastHeadStarted;
    std::optional<Instant> headRetryDue;
    std::set<std::string> foldersAtStart;
    std::set<std::string> topLevelSeen;

    // Changes.
    ChangeState changes = ChangeState::checking();
    std::optional<GitUpstream> upstream;
    bool changesRunning = false;
    std::optional<Instant> changesPendingSince;
    std::optional<Instant> awaitingSince;
    bool nudgePending = false;
    bool headMoved = false;
    std::optional<Instant> lastRunEnded;
    std::optional<Timing::Duration> estimate;
    int consecutiveTimeouts = 0;
    bool givenUp = false;
    std::optional<TimerId> changesTimer;
    std::optional<TimerId> checkingTimer;
    int machineFailures = 0;

    // Another computer: the pulse and the follower of written paths.
    bool pulsePending = false;
    std::optional<TimerId> pulseTimer;
    std::optional<Instant> lastPulse;
    std::shared_ptr<std::stop_source> writesStop;

    // Publishing.
    std::optional<GitObservation> published;
    bool holdingFirstAnswer = true;
    std::optional<TimerId> holdTask;

    GitRefFormat refFormat = GitRefFormat::files;

    std::string key() const;
};

template <typename Change> void GitService::update(Change &&change) {
    Outbox outbox;
    std::unique_lock state(lock_);
    if (stopped_)
        return;
    change(outbox);
    std::unique_lock delivery(deliveryLock_);
    state.unlock();
    deliver(outbox);
}

// The pause after `failures` failures in a row: the base, doubling up to 2^8 times, at most cap.
inline std::chrono::nanoseconds retryPause(std::chrono::nanoseconds base, int failures,
                                           std::chrono::nanoseconds cap) {
    const int exponent = std::clamp(failures - 1, 0, 8);
    return std::min(std::chrono::nanoseconds(base.count() * (1LL << exponent)), cap);
}

} // namespace corvane::core
