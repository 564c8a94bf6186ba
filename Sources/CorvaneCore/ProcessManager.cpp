/*
 * Keeps the table of executions, tells subscribers of their starts, activity and ends, and runs
 * handed-back work in order on one thread. The table and the set of launches sit behind lock_, and
 * the lookups give out copies taken under it. Events pass through the hub, which can hold back an
 * execution's events until its start is announced, so that nothing held reaches a subscriber
 * before it. Work given to later() reaches the manager through a weak pointer and is dropped once
 * the manager is gone. Taking the manager apart stops the work thread before the table is emptied.
 */
#include "CorvaneCore/ProcessManager.h"

#include "CorvaneCore/ShellLaunch.h"
#include "CorvaneCore/System/ProcessExitQueue.h"
#include "model/Log.h"

#include <algorithm>
#include <pthread.h>

namespace corvane::core {

// --- Task ---

ProcessManager::Task::Task(std::function<void(std::stop_token)> body) : thread_(std::move(body)) {}

// Blocks the releasing thread until the body has returned, so a Task must not be released under a
// lock that its body takes.
ProcessManager::Task::~Task() {
    if (!thread_.joinable())
        return;
    // Asked before the join: a body that loops until it is stopped, such as the hosted sweep,
    // would otherwise keep the join waiting.
    thread_.request_stop();
    // The sweep's body holds the manager while it looks at the panes. If that was the last
    // reference, the manager and this Task are destroyed on the Task's own thread, which cannot
    // join itself.
    if (thread_.get_id() == std::this_thread::get_id()) {
        // Released by its own body: the thread ends by itself right after.
        thread_.detach();
    } else {
        thread_.join();
    }
}

// Only asks. The body goes on until it next looks at its stop token, and nothing here waits for
// that.
void ProcessManager::Task::cancel() {
    thread_.request_stop();
}

bool ProcessManager::Task::isCancelled() const {
    return thread_.get_stop_token().stop_requested();
}

// --- The task thread ---

// Runs handed-back work one item at a time on a thread of its own. The thread holds the queue's
// state, not the manager, so the manager may be released from within a work item.
class ProcessManager::TaskQueue {
public:
    TaskQueue() : state_(std::make_shared<State>()) {
        std::thread thread([state = state_] { state->run(); });
        ::pthread_setname_np(thread.native_handle(), "cv-processes");
        thread_ = std::move(thread);
    }

    // Work still queued is dropped, but an item already running is finished before the join
    // returns.
    ~TaskQueue() {
        {
            std::lock_guard guard(state_->lock);
            state_->stopping = true;
            state_->work.clear();
        }
        state_->changed.notify_all();
        // True when a work item let go of the last reference to the manager. The detached thread
        // returns from that item into run(), finds `stopping` set and ends, on the state that its
        // own lambda keeps alive.
        if (thread_.get_id() == std::this_thread::get_id())
            thread_.detach();
        else
            thread_.join();
    }

    // Work posted after the stop is dropped without a word to the caller.
    void post(std::function<void()> work) {
        {
            std::lock_guard guard(state_->lock);
            if (state_->stopping)
                return;
            state_->work.push_back(std::move(work));
        }
        state_->changed.notify_one();
    }

private:
    struct State {
        std::mutex lock;
        std::condition_variable changed;
        std::deque<std::function<void()>> work;
        bool stopping = false;

        void run() {
            for (;;) {
                // Lives for one round of the loop, so whatever the item captured is released
                // before the thread waits again, and outside the lock.
                std::function<void()> next;
                {
                    std::unique_lock guard(lock);
                    changed.wait(guard, [this] { return stopping || !work.empty(); });
                    // Looked at before the queue, so a stop wins over work that is still waiting.
                    if (stopping)
                        return;
                    next = std::move(work.front());
                    work.pop_front();
                }
                // Runs without the lock, so an item may post more work.
                next();
            }
        }
    };

    std::shared_ptr<State> state_;
    std::thread thread_;
};

// --- Event ---

ExecutionID ProcessManager::Event::executionID() const {
    // The payload is either a whole execution or an activity that just names one; both lead to the
    // identity under which the hub holds events back.
    if (const auto *execution = std::get_if<Execution>(&payload_))
        return execution->id();
    return std::get<Activity>(payload_).execution;
}

// Only activity carries a moment of its own.
std::optional<Date> ProcessManager::Event::at() const {
    if (const auto *activity = std::get_if<Activity>(&payload_))
        return activity->at;
    return std::nullopt;
}

// --- Event hub ---

Stream<ProcessManager::Event> ProcessManager::EventHub::subscribe() {
    auto [stream, continuation] = Stream<Event>::make();
    std::uint64_t subscription = 0;
    {
        std::lock_guard guard(lock_);
        subscription = nextSubscription_++;
        continuations_.emplace(subscription, continuation);
    }
    // A subscriber that stops reading leaves the hub, if the hub is still there.
    continuation.onCancel([weak = weak_from_this(), subscription] {
        if (const auto hub = weak.lock()) {
            std::lock_guard guard(hub->lock_);
            hub->continuations_.erase(subscription);
        }
    });
    return std::move(stream);
}

std::vector<StreamContinuation<ProcessManager::Event>>
ProcessManager::EventHub::receiversLocked() const {
    // The caller holds lock_. The copies let it yield after letting go of that lock, which a
    // subscriber's cancel handler needs too.
    std::vector<StreamContinuation<Event>> receivers;
    receivers.reserve(continuations_.size());
    for (const auto &[subscription, continuation] : continuations_)
        receivers.push_back(continuation);
    return receivers;
}

void ProcessManager::EventHub::post(const Event &event) {
    // Held for the whole delivery, so that events posted from several threads reach the
    // subscribers in one order. It is taken before lock_ here and in release(); the reverse order
    // in one place could deadlock.
    std::lock_guard delivering(delivery_);
    std::vector<StreamContinuation<Event>> receivers;
    {
        std::lock_guard guard(lock_);
        if (const auto held = held_.find(event.executionID()); held != held_.end()) {
            held->second.push_back(event);
            return;
        }
        receivers = receiversLocked();
    }
    for (auto &continuation : receivers)
        continuation.yield(event);
}

void ProcessManager::EventHub::holdBack(const ExecutionID &execution) {
    std::lock_guard guard(lock_);
    // The empty list is itself the mark that events are held. A second call keeps what has already
    // been gathered.
    held_.try_emplace(execution);
}

void ProcessManager::EventHub::release(const ExecutionID &execution,
                                       const std::optional<Event> &first) {
    // A post for the same execution waits here until the backlog is out, so a newer event cannot
    // overtake the held ones. For example, after holdBack(X) and a posted activity, release(X,
    // started) yields the start and then the activity.
    std::lock_guard delivering(delivery_);
    std::vector<Event> events;
    std::vector<StreamContinuation<Event>> receivers;
    {
        std::lock_guard guard(lock_);
        if (first)
            events.push_back(*first);
        // An execution that was not held back just gets its first event sent, if there is one.
        if (const auto held = held_.find(execution); held != held_.end()) {
            events.insert(events.end(), held->second.begin(), held->second.end());
            held_.erase(held);
        }
        receivers = receiversLocked();
    }
    for (const auto &event : events) {
        for (auto &continuation : receivers)
            continuation.yield(event);
    }
}

// Drops the gathered events and ends the holding too: later events of this execution go straight
// to the subscribers.
void ProcessManager::EventHub::discardHeld(const ExecutionID &execution) {
    std::lock_guard guard(lock_);
    held_.erase(execution);
}

std::size_t ProcessManager::EventHub::subscriberCount() const {
    std::lock_guard guard(lock_);
    return continuations_.size();
}

// --- Activity throttle ---

ProcessManager::ActivityThrottle::ActivityThrottle(std::shared_ptr<const WallClock> clock,
                                                   std::chrono::nanoseconds interval)
    : clock_(std::move(clock)), interval_(interval) {}

// The first call reports. With an interval of 1 s and a report at 10.0, a call at 10.4 gives
// nothing and one at 11.0 reports again. Quiet calls do not move the mark, so steady activity
// still gets through once an interval.
std::optional<Date> ProcessManager::ActivityThrottle::moment() {
    const Date now = clock_->now();
    std::lock_guard guard(lock_);
    // A clock that went back stays quiet until it is an interval past the last report again.
    if (lastReportedAt_ && now < *lastReportedAt_ + interval_)
        return std::nullopt;
    lastReportedAt_ = now;
    return now;
}

// --- Construction ---

std::shared_ptr<ProcessManager>
ProcessManager::create(std::shared_ptr<Clock> clock, std::shared_ptr<ShellEnvironment> environment,
                       CoreConfiguration configuration, std::optional<TmuxServer> tmux,
                       std::chrono::nanoseconds stallLimit) {
    // A shared pointer has to own the manager, because later() and the sweep find it through
    // weak_from_this().
    return std::shared_ptr<ProcessManager>(
        new ProcessManager(std::move(clock), std::move(environment), std::move(configuration),
                           std::move(tmux), stallLimit));
}

ProcessManager::ProcessManager(std::shared_ptr<Clock> clock,
                               std::shared_ptr<ShellEnvironment> environment,
                               CoreConfiguration configuration, std::optional<TmuxServer> tmux,
                               std::chrono::nanoseconds stallLimit)
    : clock_(std::move(clock)), environment_(std::move(environment)),
      configuration_(std::move(configuration)), tmux_(std::move(tmux)), stallLimit_(stallLimit),
      hub_(std::make_shared<EventHub>()),
      exitQueue_(std::make_shared<ProcessExitQueue>("cv-hosted-exits")),
      tasks_(std::make_shared<TaskQueue>()) {
    // The first word is the program and the rest are its arguments: {"zsh", "-i"} runs zsh with
    // {"-i"}. An empty list counts as none, since front() needs a word, and leads to the login
    // shell.
    if (configuration_.shellCommand && !configuration_.shellCommand->empty()) {
        const auto &words = *configuration_.shellCommand;
        shellProgram_ = words.front();
        shellArguments_.assign(words.begin() + 1, words.end());
    } else {
        shellProgram_ = ShellLaunch::loginShell(ShellLaunch::processEnvironment());
        shellArguments_ = {"-l"};
    }
}

ProcessManager::~ProcessManager() {
    // Tasks first: none of them may run against a manager that is half taken apart.
    tasks_.reset();
    // Swapped into locals outside the locked block, so that their destructors, which may join a
    // Task's thread, run after lock_ is released.
    std::unordered_map<ExecutionID, Entry> entries;
    std::shared_ptr<Task> sweep;
    {
        std::lock_guard guard(lock_);
        entries.swap(entries_);
        sweep.swap(hostedSweep_);
    }
}

void ProcessManager::later(std::function<void(ProcessManager &)> work) {
    later(weak_from_this(), std::move(work));
}

// For callers that have just a weak pointer. The manager is looked up twice, now to reach its
// queue and again when the item's turn comes, as it may be gone by then. The item must not hold it
// strongly, or the queue would keep its own owner alive.
void ProcessManager::later(const std::weak_ptr<ProcessManager> &manager,
                           std::function<void(ProcessManager &)> work) {
    const auto self = manager.lock();
    if (!self)
        return;
    self->tasks_->post([manager, work = std::move(work)] {
        if (const auto self = manager.lock())
            work(*self);
    });
}

// --- State and event stream ---

Stream<ProcessManager::Event> ProcessManager::events() {
    return hub_->subscribe();
}

std::optional<Execution> ProcessManager::execution(const ExecutionID &id) const {
    std::lock_guard guard(lock_);
    const auto found = entries_.find(id);
    if (found == entries_.end())
        return std::nullopt;
    return found->second.execution;
}

std::optional<ProcessManager::Entry> ProcessManager::entry(const ExecutionID &id) const {
    std::lock_guard guard(lock_);
    const auto found = entries_.find(id);
    if (found == entries_.end())
        return std::nullopt;
    return found->second;
}

std::shared_ptr<ExecutionIO> ProcessManager::io(const ExecutionID &id) const {
    std::lock_guard guard(lock_);
    const auto found = entries_.find(id);
    if (found == entries_.end())
        return nullptr;
    return found->second.io;
}

std::vector<Execution> ProcessManager::live() const {
    std::vector<Execution> result;
    {
        // Copied under the lock and sorted after it, so the sort does not hold up other threads.
        std::lock_guard guard(lock_);
        for (const auto &[id, entry] : entries_) {
            if (entry.execution.isLive())
                result.push_back(entry.execution);
        }
    }
    // The table has no order of its own; equal launch times fall back to the identity so that
    // the answer does not change from one call to the next.
    std::stable_sort(result.begin(), result.end(), [](const Execution &a, const Execution &b) {
        if (a.launchedAt() != b.launchedAt())
            return a.launchedAt() < b.launchedAt();
        return a.id().description() < b.id().description();
    });
    return result;
}

std::vector<Execution> ProcessManager::liveExecutions() const {
    auto all = live();
    std::erase_if(all, [](const Execution &e) { return e.role() != ExecutionRole::agent; });
    return all;
}

std::vector<Execution> ProcessManager::liveShells() const {
    auto all = live();
    std::erase_if(all, [](const Execution &e) { return e.role() != ExecutionRole::shell; });
    return all;
}

// A snapshot: the lock is free again once live() returns, so an execution that starts or ends
// meanwhile is not reflected.
std::set<std::string> ProcessManager::remoteControlNamesInUse() const {
    std::set<std::string> names;
    for (const auto &execution : live()) {
        if (execution.remoteControlName())
            names.insert(*execution.remoteControlName());
    }
    return names;
}

bool ProcessManager::isLaunching(const ExecutionID &id) const {
    std::lock_guard guard(lock_);
    return launching_.contains(id);
}

// --- Announcements ---

void ProcessManager::postStarted(const Execution &execution) {
    // Shells and consoles are never announced; what waited for them goes out all the same.
    std::optional<Event> started;
    if (execution.role() == ExecutionRole::agent)
        started = Event::started(execution);
    // Called for each role, with no first event for shells and consoles; otherwise their held
    // events would stay in the hub.
    hub_->release(execution.id(), started);
}

// Unlike starts, ends are announced for shells and consoles too. They go through post(), so the
// end of an execution still held back waits and follows its start.
void ProcessManager::postEnded(const Execution &execution) {
    switch (execution.role()) {
    case ExecutionRole::agent:
        hub_->post(Event::exited(execution));
        break;
    case ExecutionRole::shell:
        hub_->post(Event::shellEnded(execution));
        break;
    case ExecutionRole::console:
        hub_->post(Event::consoleEnded(execution));
        break;
    }
}

} // namespace corvane::core
