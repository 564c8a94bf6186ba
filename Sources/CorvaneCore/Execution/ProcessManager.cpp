#include "CorvaneCore/Execution/ProcessManager.h"

#include "CorvaneCore/Execution/ShellLaunch.h"
#include "CorvaneCore/System/ProcessExitQueue.h"
#include "CorvaneCore/System/StoppableWorker.h"
#include "CorvaneCore/System/SystemClock.h"
#include "model/Log.h"

#include <algorithm>
#include <map>
#include <pthread.h>
#include <set>

namespace corvane::core {

// --- The task lanes ---

// Runs handed-back work on a few threads of its own. Work of one lane (one execution) runs one
// item at a time and in posting order; lanes run side by side, so that an execution whose tmux
// does not answer holds up only its own lane. The threads hold the queue's state, not the
// manager, so the manager may be released from within a work item.
class ProcessManager::TaskQueue {
public:
    // Lanes that may wait at the same time; more waiting lanes queue behind them.
    static constexpr std::size_t threadLimit = 8;

    TaskQueue() : state_(std::make_shared<State>()) {}

    ~TaskQueue() {
        std::vector<StoppableWorker> threads;
        {
            std::lock_guard guard(state_->lock);
            state_->stopping = true;
            state_->lanes.clear();
            state_->ready.clear();
            threads.swap(state_->threads);
        }
        state_->changed.notify_all();
        // A queue released from one of its own work items lets that thread finish by itself.
        for (auto &thread : threads)
            thread.join();
    }

    void post(const std::string &lane, std::function<void()> work) {
        {
            std::lock_guard guard(state_->lock);
            if (state_->stopping)
                return;
            auto &queued = state_->lanes[lane];
            queued.push_back(std::move(work));
            if (queued.size() == 1 && !state_->running.contains(lane))
                state_->ready.push_back(lane);
            if (state_->idle == 0 && state_->threads.size() < threadLimit) {
                state_->threads.push_back(StoppableWorker::start([state = state_](std::stop_token) {
                    ::pthread_setname_np(::pthread_self(), "cv-processes");
                    state->run();
                }));
            }
        }
        state_->changed.notify_one();
    }

private:
    struct State {
        std::mutex lock;
        std::condition_variable changed;
        std::map<std::string, std::deque<std::function<void()>>> lanes;
        // Lanes with work and no thread on them, in the order they became so.
        std::deque<std::string> ready;
        std::set<std::string> running;
        std::vector<StoppableWorker> threads;
        std::size_t idle = 0;
        bool stopping = false;

        void run() {
            std::unique_lock guard(lock);
            for (;;) {
                ++idle;
                changed.wait(guard, [this] { return stopping || !ready.empty(); });
                --idle;
                if (stopping)
                    return;
                const std::string lane = std::move(ready.front());
                ready.pop_front();
                auto &queued = lanes[lane];
                std::function<void()> next = std::move(queued.front());
                queued.pop_front();
                running.insert(lane);
                guard.unlock();
                next();
                next = nullptr;
                guard.lock();
                running.erase(lane);
                if (stopping)
                    return;
                // The lane goes to the back, so that a busy lane does not starve the others.
                if (const auto found = lanes.find(lane); found != lanes.end()) {
                    if (found->second.empty())
                        lanes.erase(found);
                    else
                        ready.push_back(lane);
                }
            }
        }
    };

    std::shared_ptr<State> state_;
};

// --- The timer ---

// Calls each scheduled item once its delay has passed on the manager's clock, all from one
// thread. Items only hand work on (to a lane), so none of them waits.
class ProcessManager::Timer {
public:
    explicit Timer(std::shared_ptr<Clock> clock) : state_(std::make_shared<State>()) {
        state_->clock = std::move(clock);
        worker_ = StoppableWorker::start([state = state_](std::stop_token) {
            ::pthread_setname_np(::pthread_self(), "cv-process-time");
            state->run();
        });
    }

    ~Timer() {
        {
            std::lock_guard guard(state_->lock);
            state_->stopping = true;
            state_->items.clear();
            state_->sleep.request_stop();
        }
        state_->changed.notify_all();
        // A timer released from one of its own items lets its thread finish by itself.
        worker_.join();
    }

    void schedule(std::chrono::nanoseconds delay, std::function<void()> item) {
        {
            std::lock_guard guard(state_->lock);
            if (state_->stopping)
                return;
            const Date due = state_->clock->now() + delay;
            state_->items.emplace(due, std::move(item));
            // A sleep towards a later item is cut short, to sleep again towards this one.
            if (state_->sleepingUntil && due < *state_->sleepingUntil)
                state_->sleep.request_stop();
        }
        state_->changed.notify_one();
    }

private:
    struct State {
        std::shared_ptr<Clock> clock;
        std::mutex lock;
        std::condition_variable changed;
        std::multimap<Date, std::function<void()>> items;
        std::stop_source sleep;
        std::optional<Date> sleepingUntil;
        bool stopping = false;

        void run() {
            std::unique_lock guard(lock);
            for (;;) {
                changed.wait(guard, [this] { return stopping || !items.empty(); });
                if (stopping)
                    return;
                const Date now = clock->now();
                const auto first = items.begin();
                if (first->first <= now) {
                    auto item = std::move(first->second);
                    items.erase(first);
                    guard.unlock();
                    item();
                    item = nullptr;
                    guard.lock();
                    continue;
                }
                sleep = std::stop_source();
                const auto token = sleep.get_token();
                sleepingUntil = first->first;
                const auto wait = first->first - now;
                guard.unlock();
                clock->sleep(wait, token);
                guard.lock();
                sleepingUntil.reset();
            }
        }
    };

    std::shared_ptr<State> state_;
    StoppableWorker worker_;
};

// --- Activity throttle ---

ProcessManager::ActivityThrottle::ActivityThrottle(std::shared_ptr<const WallClock> clock,
                                                   std::chrono::nanoseconds interval)
    : clock_(std::move(clock)), interval_(interval) {}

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
                       std::chrono::nanoseconds stallLimit,
                       std::shared_ptr<const WallClock> monotonic) {
    return std::shared_ptr<ProcessManager>(
        new ProcessManager(std::move(clock), std::move(environment), std::move(configuration),
                           std::move(tmux), stallLimit, std::move(monotonic)));
}

ProcessManager::ProcessManager(std::shared_ptr<Clock> clock,
                               std::shared_ptr<ShellEnvironment> environment,
                               CoreConfiguration configuration, std::optional<TmuxServer> tmux,
                               std::chrono::nanoseconds stallLimit,
                               std::shared_ptr<const WallClock> monotonic)
    : clock_(std::move(clock)),
      monotonic_(monotonic ? std::move(monotonic) : std::make_shared<MonotonicClock>()),
      environment_(std::move(environment)), configuration_(std::move(configuration)),
      tmux_(std::move(tmux)), stallLimit_(stallLimit), hub_(std::make_shared<EventHub>()),
      exitQueue_(std::make_shared<ProcessExitQueue>("cv-hosted-exits")),
      tasks_(std::make_shared<TaskQueue>()), timer_(std::make_unique<Timer>(clock_)) {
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
    // The timer and the tasks first: none of them may run against a manager that is half taken
    // apart.
    timer_.reset();
    tasks_.reset();
    // The entries go outside the table's lock: their terminals and tasks end as they go.
    const auto entries = table_.takeAll();
}

void ProcessManager::later(const ExecutionID &lane, std::function<void(ProcessManager &)> work) {
    later(weak_from_this(), lane, std::move(work));
}

void ProcessManager::later(const std::weak_ptr<ProcessManager> &manager, const ExecutionID &lane,
                           std::function<void(ProcessManager &)> work) {
    post(manager, lane.description(), std::move(work));
}

void ProcessManager::post(const std::weak_ptr<ProcessManager> &manager, const std::string &lane,
                          std::function<void(ProcessManager &)> work) {
    const auto self = manager.lock();
    if (!self)
        return;
    self->tasks_->post(lane, [manager, work = std::move(work)] {
        if (const auto self = manager.lock())
            work(*self);
    });
}

void ProcessManager::afterWait(std::chrono::nanoseconds delay, const ExecutionID &lane,
                               std::function<void(ProcessManager &)> work) {
    timer_->schedule(delay, [manager = weak_from_this(), lane, work = std::move(work)] {
        later(manager, lane, work);
    });
}

// --- The hosts' context ---

std::weak_ptr<const void> ProcessManager::lifetime() const {
    return weak_from_this();
}

void ProcessManager::holdBack(const ExecutionID &id) {
    hub_->holdBack(id);
}

void ProcessManager::discardHeld(const ExecutionID &id) {
    hub_->discardHeld(id);
}

void ProcessManager::runLater(std::chrono::nanoseconds delay, const std::string &lane,
                              std::function<void()> work) {
    timer_->schedule(delay, [manager = weak_from_this(), lane, work = std::move(work)] {
        post(manager, lane, [work](ProcessManager &) { work(); });
    });
}

// --- State and event stream ---

Stream<ProcessManager::Event> ProcessManager::events() {
    return hub_->subscribe();
}

std::optional<Execution> ProcessManager::execution(const ExecutionID &id) const {
    return table_.read(id, [](const Entry &entry) { return entry.execution; });
}

std::optional<ProcessManager::Entry> ProcessManager::entry(const ExecutionID &id) const {
    return table_.find(id);
}

std::shared_ptr<ExecutionIO> ProcessManager::io(const ExecutionID &id) const {
    return table_
        .read(id, [](const Entry &entry) -> std::shared_ptr<ExecutionIO> { return entry.io; })
        .value_or(nullptr);
}

std::vector<Execution> ProcessManager::live() const {
    auto result = table_.executions([](const Execution &execution) { return execution.isLive(); });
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

std::set<std::string> ProcessManager::remoteControlNamesInUse() const {
    std::set<std::string> names;
    for (const auto &execution : live()) {
        if (execution.remoteControlName())
            names.insert(*execution.remoteControlName());
    }
    return names;
}

// --- Announcements ---

void ProcessManager::postStarted(const Execution &execution) {
    // Shells and consoles are never announced; what waited for them goes out all the same.
    std::optional<Event> started;
    if (execution.role() == ExecutionRole::agent)
        started = Event::started(execution);
    hub_->release(execution.id(), started);
}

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
