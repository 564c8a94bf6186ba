/*
 * Cancels coroutines by counter: a slot and its tokens share one generation, and a token is alive
 * only while the generation's value equals the one it was given. Beginning, cancelling or
 * destroying a slot raises the value and posts the registered watchers to the event loop, which is
 * how a sleep ends early. Blocking jobs go to a thread pool and wake the awaiting coroutine
 * afterwards. Detached tasks are counted, and at quit the slots are cancelled again and again
 * while events run, until the count is zero or the patience is spent.
 */
#include "CorvaneUI/Kit/MainTask.h"

#include "CorvaneUI/Kit/DetachedTasks.h"
#include "CorvaneUI/Kit/Park.h"

#include "model/Log.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QThreadPool>
#include <QTimer>

#include <mutex>
#include <string>
#include <unordered_set>
#include <vector>

namespace corvane::ui {

struct TaskGeneration {
    std::uint64_t value = 0;
    // Starts at 1 because handle 0 means that nothing was registered.
    std::uint64_t nextHandle = 1;
    std::vector<std::pair<std::uint64_t, std::function<void()>>> endWatchers;

    void advance() {
        ++value;
        auto watchers = std::move(endWatchers);
        endWatchers.clear();
        // At exit the application may be gone already; nothing waits on a loop then.
        if (!QCoreApplication::instance())
            return;
        // Queued, not called here: cancelEverySlot() advances while holding the slots' lock, and a
        // watcher run on the spot could create or destroy a slot and lock it again.
        for (auto &watcher : watchers)
            QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(watcher.second),
                                      Qt::QueuedConnection);
    }
};

namespace {

// The generations of every slot that exists, so that quitting can cancel them all.
struct LiveSlots {
    std::mutex lock;
    std::unordered_set<TaskGeneration *> generations;
};

LiveSlots &liveSlots() {
    // Never destroyed: a slot of a static object may go after every other static.
    static LiveSlots *slots = new LiveSlots;
    return *slots;
}

void cancelEverySlot() {
    LiveSlots &slots = liveSlots();
    std::lock_guard guard(slots.lock);
    for (TaskGeneration *generation : slots.generations)
        generation->advance();
}

// A plain counter, so detached tasks must begin and end on one thread.
std::size_t detachedCount = 0;

// Counts a detached task for as long as its frame runs.
struct DetachedRun {
    DetachedRun() { ++detachedCount; }
    ~DetachedRun() { --detachedCount; }
    DetachedRun(const DetachedRun &) = delete;
    DetachedRun &operator=(const DetachedRun &) = delete;
};

} // namespace

// A QPointer is null both when no owner was given and when the owner died; hasOwner_ tells the two
// apart. Example: begin() takes the value from 0 to 1 and the token keeps 1; the next begin()
// makes it 2, and the first token is dead.
bool Token::alive() const {
    if (!generation_ || generation_->value != mine_)
        return false;
    return !hasOwner_ || !owner_.isNull();
}

std::uint64_t Token::onEnd(std::function<void()> ended) const {
    if (!alive()) {
        QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(ended),
                                  Qt::QueuedConnection);
        return 0;
    }
    const std::uint64_t handle = generation_->nextHandle++;
    generation_->endWatchers.emplace_back(handle, std::move(ended));
    return handle;
}

void Token::forget(std::uint64_t handle) const {
    if (!generation_ || handle == 0)
        return;
    std::erase_if(generation_->endWatchers,
                  [handle](const auto &watcher) { return watcher.first == handle; });
}

TaskSlot::TaskSlot(QObject *owner)
    : owner_(owner), hasOwner_(owner != nullptr), generation_(std::make_shared<TaskGeneration>()) {
    LiveSlots &slots = liveSlots();
    std::lock_guard guard(slots.lock);
    slots.generations.insert(generation_.get());
}

TaskSlot::~TaskSlot() {
    {
        // Tokens may keep the generation after the slot, so it leaves the set here and is advanced
        // once more below, which ends them.
        LiveSlots &slots = liveSlots();
        std::lock_guard guard(slots.lock);
        slots.generations.erase(generation_.get());
    }
    generation_->advance();
}

Token TaskSlot::begin() {
    // Must come before the value is copied: earlier tokens fall behind and the new one matches.
    generation_->advance();
    Token token;
    token.owner_ = owner_;
    token.hasOwner_ = hasOwner_;
    token.generation_ = generation_;
    token.mine_ = generation_->value;
    return token;
}

void TaskSlot::cancel() {
    generation_->advance();
}

Background::Background(int maxThreads) : pool_(std::make_unique<QThreadPool>()) {
    pool_->setMaxThreadCount(maxThreads);
}

Background::~Background() {
    pool_->waitForDone();
}

void Background::waitForRunning() {
    // A job that does not end is said once a while has passed, then still waited for: what it
    // uses must not go under it.
    constexpr int patienceMilliseconds = 2'000;
    if (pool_->waitForDone(patienceMilliseconds))
        return;
    Log::ui().error("the background work is still running after {} ms; waiting for it",
                    Log::pub(patienceMilliseconds));
    pool_->waitForDone();
}

QCoro::Task<> detail::onPool(Background &background, std::function<void()> job) {
    if (background.isClosed())
        throw Background::Closed();
    Park done;
    // The job must not throw, or wake() is skipped and the awaiting coroutine never resumes;
    // offMain() catches everything inside its job.
    background.pool().start([job = std::move(job), done] {
        job();
        done.wake();
    });
    co_await done;
}

QCoro::Task<bool> TimerSleeper::sleep(Duration duration, const Token &given) {
    // Copied into the coroutine frame, as the caller's token may be gone by the time the sleep
    // resumes.
    const Token token = given;
    if (!token.alive())
        co_return false;
    Park wakeUp;
    const auto watcher = token.onEnd([wakeUp] { wakeUp.wake(); });
    // Rounded up: 1,500,000 ns becomes 2 ms, not 1.
    QTimer::singleShot(std::chrono::ceil<std::chrono::milliseconds>(duration),
                       QCoreApplication::instance(), [wakeUp] { wakeUp.wake(); });
    co_await wakeUp;
    // After a full sleep the watcher is still registered and would pile up in a long-lived slot;
    // after a cancel it is already gone and this does nothing.
    token.forget(watcher);
    co_return token.alive();
}

namespace {

QCoro::Task<> runDetached(QCoro::Task<> task, std::string what) {
    // Lives in the coroutine frame, so the count drops however the task ends.
    const DetachedRun counted;
    try {
        co_await std::move(task);
    } catch (const std::exception &error) {
        Log::ui().error("{} failed: {}", Log::pub(what), Log::priv(std::string(error.what())));
    } catch (...) {
        Log::ui().error("{} failed with an unknown error", Log::pub(what));
    }
}

} // namespace

void detach(QCoro::Task<> &&task, std::string_view what) {
    runDetached(std::move(task), std::string(what));
}

std::size_t detachedTasksRunning() {
    return detachedCount;
}

std::size_t endDetachedTasks(std::chrono::nanoseconds patience) {
    QTimer deadline;
    deadline.setSingleShot(true);
    deadline.start(std::chrono::ceil<std::chrono::milliseconds>(patience));
    while (detachedCount > 0 && deadline.isActive()) {
        // Again each round: a task that returns may have begun another one on its way out.
        cancelEverySlot();
        // Blocks until an event arrives; the deadline timer's own event ends the last wait.
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        // Deferred deletions are sent explicitly because processEvents() alone may leave them
        // pending.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    if (detachedCount > 0)
        Log::ui().notice("{} detached tasks were still running at quit", Log::pub(detachedCount));
    return detachedCount;
}

} // namespace corvane::ui
