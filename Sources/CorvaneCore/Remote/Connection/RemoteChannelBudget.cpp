/*
 * Shares out a limited number of channels among kinds of work. lease() takes one at once when the
 * rules allow, or queues a waiter and blocks until grant() or giveUpExpired() fills in its
 * outcome. Held leases, terminals and lingering entries all count as used; a lingering entry keeps
 * a place occupied for a time after a timeout or a refusal. A timer thread wakes for the earliest
 * deadline or lingering end. The budget's lock_ guards this state, and its private helpers expect
 * it to be held.
 */
#include "CorvaneCore/Remote/Connection/RemoteChannelBudget.h"

#include "CorvaneCore/Remote/Scripts/RemoteError.h"
#include "model/Log.h"
#include "model/ProjectFileError.h"

#include <algorithm>

namespace corvane::core {

namespace {

// How many channels must be free before this kind gets one. With a limit of 10 and 9 used, a
// script may take the last place, but a fetch or file may not, since it has to leave one over.
int reserve(RemoteChannelKind kind) {
    switch (kind) {
    case RemoteChannelKind::script:
        return 1;
    case RemoteChannelKind::fetch:
    case RemoteChannelKind::file:
        return 2;
    default:
        return 0;
    }
}

std::exception_ptr gaveUp(RemoteChannelKind kind) {
    if (kind == RemoteChannelKind::file)
        return std::make_exception_ptr(ProjectFileError::tooManyChannels());
    return std::make_exception_ptr(
        RemoteError::refused("every channel the computer allows was in use"));
}

} // namespace

RemoteChannelLease::RemoteChannelLease(std::shared_ptr<RemoteChannelBudget> budget,
                                       RemoteChannelKind kind)
    : kind_(kind), budget_(std::move(budget)) {}

// Only the first call counts; later ones do nothing, even with another `timedOut`. The lease's own
// lock is let go before the budget takes its lock, so the two are not held together.
void RemoteChannelLease::release(bool timedOut) {
    {
        std::lock_guard guard(lock_);
        if (released_)
            return;
        released_ = true;
    }
    budget_->release(kind_, timedOut);
}

// Clamped at zero, because use can exceed the limit: some kinds are granted regardless of it, and
// it can be lowered while leases are out.
int RemoteChannelBudget::Usage::free() const {
    return std::max(0, limit - inUse());
}

int RemoteChannelBudget::Usage::inUse() const {
    int sum = terminals + lingering;
    for (const auto &[kind, count] : held)
        sum += count;
    return sum;
}

// lease() hands out shared_from_this(), which works only when a shared_ptr owns the budget.
std::shared_ptr<RemoteChannelBudget> RemoteChannelBudget::make(int limit,
                                                               std::chrono::nanoseconds lingerFor,
                                                               std::shared_ptr<Clock> clock) {
    return std::shared_ptr<RemoteChannelBudget>(
        new RemoteChannelBudget(limit, lingerFor, std::move(clock)));
}

// The limit is at least 2 because a fetch or file needs two free channels; with 1 it could not be
// granted even on an idle budget.
RemoteChannelBudget::RemoteChannelBudget(int limit, std::chrono::nanoseconds lingerFor,
                                         std::shared_ptr<Clock> clock)
    : clock_(std::move(clock)), lingerFor_(lingerFor), limit_(std::max(limit, 2)) {
    timer_ = std::jthread([this](std::stop_token stop) { runTimer(stop); });
}

// The timer thread may be in its condition wait or in a clock sleep, so both are woken.
RemoteChannelBudget::~RemoteChannelBudget() {
    timer_.request_stop();
    {
        std::lock_guard guard(lock_);
        timerWake_.request_stop();
    }
    timerWoken_.notify_all();
}

int RemoteChannelBudget::used() const {
    int sum = terminals_ + static_cast<int>(lingering_.size());
    for (const auto &[kind, count] : held_)
        sum += count;
    return sum;
}

// `ahead` holds the waiters that go first. Terminals, watches and probes pass even beyond the
// limit. A script queues only behind other scripts, while a fetch or file queues behind any
// waiter.
bool RemoteChannelBudget::allows(RemoteChannelKind kind, const std::vector<Waiter> &ahead) const {
    switch (kind) {
    case RemoteChannelKind::terminal:
    case RemoteChannelKind::watch:
    case RemoteChannelKind::probe:
        return true;
    case RemoteChannelKind::script:
        if (std::any_of(ahead.begin(), ahead.end(),
                        [](const Waiter &w) { return w.kind == RemoteChannelKind::script; }))
            return false;
        break;
    case RemoteChannelKind::fetch:
    case RemoteChannelKind::file:
        if (!ahead.empty())
            return false;
        break;
    }
    return limit_ - used() >= reserve(kind);
}

// Passes the whole queue as `ahead`, so a newcomer cannot overtake a waiter its kind must queue
// behind.
bool RemoteChannelBudget::take(RemoteChannelKind kind) {
    pruneLingering();
    if (!allows(kind, waiters_))
        return false;
    ++held_[kind];
    return true;
}

void RemoteChannelBudget::pruneLingering() {
    const Date now = clock_->now();
    std::erase_if(lingering_, [now](Date until) { return until <= now; });
}

// Scripts are tried first, then the rest, each group in order of arrival. With a fetch waiting
// before a script and two places free, the script gets one; the fetch then finds one free, needs
// two and stays.
void RemoteChannelBudget::grant() {
    pruneLingering();
    std::vector<Waiter> candidates;
    for (const auto &waiter : waiters_)
        if (waiter.kind == RemoteChannelKind::script)
            candidates.push_back(waiter);
    for (const auto &waiter : waiters_)
        if (waiter.kind != RemoteChannelKind::script)
            candidates.push_back(waiter);
    std::vector<Waiter> stayers;
    bool grantedAny = false;
    for (const auto &candidate : candidates) {
        if (allows(candidate.kind, stayers)) {
            // Counted here and not when the waiting thread wakes, so the next candidate sees the
            // place as taken and nobody else can claim it in between.
            ++held_[candidate.kind];
            outcomes_[candidate.id].granted = true;
            grantedAny = true;
        } else {
            stayers.push_back(candidate);
        }
    }
    std::erase_if(waiters_, [&](const Waiter &waiter) {
        return std::none_of(stayers.begin(), stayers.end(),
                            [&](const Waiter &stayer) { return stayer.id == waiter.id; });
    });
    if (grantedAny)
        changed_.notify_all();
}

void RemoteChannelBudget::giveUpExpired() {
    const Date now = clock_->now();
    bool gaveUpAny = false;
    std::erase_if(waiters_, [&](const Waiter &waiter) {
        if (waiter.deadline > now)
            return false;
        outcomes_[waiter.id].error = gaveUp(waiter.kind);
        gaveUpAny = true;
        return true;
    });
    if (gaveUpAny)
        changed_.notify_all();
}

void RemoteChannelBudget::addLingering() {
    lingering_.push_back(clock_->now() + std::chrono::duration_cast<Date::duration>(lingerFor_));
    wakeTimer();
}

// The timer is either asleep on the clock, where the stop source ends the sleep, or in the
// condition wait, where the flag does. Both are set because the caller does not know which.
void RemoteChannelBudget::wakeTimer() {
    timerDue_ = true;
    timerWake_.request_stop();
    timerWoken_.notify_all();
}

void RemoteChannelBudget::runTimer(std::stop_token stop) {
    std::unique_lock guard(lock_);
    while (!stop.stop_requested()) {
        // Runs before grant(), so a waiter past its deadline gets its error even if a place has
        // just come free.
        giveUpExpired();
        grant();
        std::optional<Date> next;
        for (Date until : lingering_)
            next = next ? std::min(*next, until) : until;
        for (const auto &waiter : waiters_)
            next = next ? std::min(*next, waiter.deadline) : waiter.deadline;
        timerDue_ = false;
        if (!next) {
            timerWoken_.wait(guard, stop, [this] { return timerDue_; });
            continue;
        }
        // A stop request cannot be taken back, so each sleep needs a fresh source. It is stored
        // while the lock is held; a wake that comes between the unlock and the sleep is therefore
        // kept in the token.
        std::stop_source wake;
        timerWake_ = wake;
        const auto remaining = *next - clock_->now();
        guard.unlock();
        {
            std::stop_callback onStop(stop, [wake]() mutable { wake.request_stop(); });
            if (remaining > Date::duration::zero())
                clock_->sleep(remaining, wake.get_token());
        }
        guard.lock();
    }
}

std::shared_ptr<RemoteChannelLease> RemoteChannelBudget::lease(RemoteChannelKind kind,
                                                               std::chrono::nanoseconds wait,
                                                               std::stop_token stop) {
    std::unique_lock guard(lock_);
    if (stop.stop_requested())
        throw RemoteCancelled();
    if (kind == RemoteChannelKind::file) {
        const auto watches =
            held_.count(RemoteChannelKind::watch) ? held_.at(RemoteChannelKind::watch) : 0;
        // Fails at once instead of queueing: while these terminals and watches stay, two places
        // cannot come free. With a limit of 10, 7 terminals and 2 watches, one is left and the
        // call throws.
        if (limit_ - (terminals_ + watches) <= 1)
            throw ProjectFileError::tooManyChannels();
    }
    if (take(kind))
        return std::make_shared<RemoteChannelLease>(shared_from_this(), kind);
    const std::uint64_t id = nextID_++;
    waiters_.push_back(
        {id, kind, clock_->now() + std::chrono::duration_cast<Date::duration>(wait)});
    outcomes_[id] = {};
    // The timer may be sleeping towards a later time than this waiter's deadline.
    wakeTimer();
    changed_.wait(guard, stop, [&] {
        const auto &outcome = outcomes_[id];
        return outcome.granted || outcome.error;
    });
    const Outcome outcome = outcomes_[id];
    outcomes_.erase(id);
    // Checked before anything else, even if a stop came too: the channel is already counted, and
    // without a lease nothing would give it back.
    if (outcome.granted)
        return std::make_shared<RemoteChannelLease>(shared_from_this(), kind);
    if (outcome.error)
        std::rethrow_exception(outcome.error);
    // Reached only on a stop. Left in the queue, the waiter could later be granted a channel that
    // nobody holds.
    std::erase_if(waiters_, [id](const Waiter &waiter) { return waiter.id == id; });
    throw RemoteCancelled();
}

// After a timeout the place moves from held to lingering, so the total does not drop yet: 10 used
// stays 10 until the entry expires.
void RemoteChannelBudget::release(RemoteChannelKind kind, bool timedOut) {
    std::lock_guard guard(lock_);
    if (auto found = held_.find(kind); found != held_.end()) {
        if (found->second <= 1)
            held_.erase(found);
        else
            --found->second;
    }
    if (timedOut)
        addLingering();
    grant();
}

void RemoteChannelBudget::noteRefused() {
    {
        std::lock_guard guard(lock_);
        addLingering();
    }
    Log::remote().notice(
        "a machine refused a channel the budget had free; one more is counted for a while");
}

// nullopt restores the default. Lowering the limit takes no lease back; new requests wait until
// enough have been released.
void RemoteChannelBudget::setLimit(std::optional<int> limit) {
    std::lock_guard guard(lock_);
    limit_ = std::max(limit.value_or(defaultLimit), 2);
    grant();
}

void RemoteChannelBudget::setTerminals(int count) {
    std::lock_guard guard(lock_);
    count = std::max(count, 0);
    if (count == terminals_)
        return;
    terminals_ = count;
    grant();
}

// Held counts stay, because the leases behind them are still out and will lower them through
// release().
void RemoteChannelBudget::newMaster() {
    std::lock_guard guard(lock_);
    lingering_.clear();
    terminals_ = 0;
    grant();
}

// Drops expired lingering entries first, so the snapshot does not count them.
RemoteChannelBudget::Usage RemoteChannelBudget::usage() {
    std::lock_guard guard(lock_);
    pruneLingering();
    Usage usage;
    usage.limit = limit_;
    usage.terminals = terminals_;
    usage.held = held_;
    usage.lingering = static_cast<int>(lingering_.size());
    usage.waiting = static_cast<int>(waiters_.size());
    return usage;
}

} // namespace corvane::core
