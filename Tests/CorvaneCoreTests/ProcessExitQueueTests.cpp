/*
 * Checks a queue that calls a handler when a watched process ends, using real sleep processes
 * which the tests kill and then collect with waitpid. The watch returned for a process decides
 * whether its handler may still run: cancelling it, letting go of it or destroying the queue ends
 * it.
 */
#include "CorvaneCore/System/ProcessExitQueue.h"
#include "CorvaneCore/System/SystemError.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

using namespace std::chrono_literals;

namespace corvane::core {
namespace {

pid_t sleeper() {
    // In the child, _exit is reached only if execl fails, and it skips the exit handlers copied
    // from the test process.
    const pid_t child = ::fork();
    if (child == 0) {
        ::execl("/bin/sleep", "sleep", "30", static_cast<char *>(nullptr));
        ::_exit(127);
    }
    return child;
}

void collect(pid_t child) {
    int status = 0;
    ::waitpid(child, &status, 0);
}

class Signal {
public:
    void set() {
        std::lock_guard guard(lock_);
        ++count_;
        changed_.notify_all();
    }
    // Calls that came before the wait count too. After 15 seconds it gives false, so a handler
    // that never runs fails the test instead of hanging it.
    bool waitFor(int count) {
        std::unique_lock guard(lock_);
        return changed_.wait_for(guard, 15s, [&] { return count_ >= count; });
    }
    int count() {
        std::lock_guard guard(lock_);
        return count_;
    }

private:
    std::mutex lock_;
    std::condition_variable changed_;
    int count_ = 0;
};

TEST(ProcessExitQueue, RunsEachHandlerOnceWhenItsProcessEnds) {
    ProcessExitQueue queue("test-exits");
    const pid_t first = sleeper();
    const pid_t second = sleeper();
    Signal firstEnded;
    Signal secondEnded;
    const auto firstWatch = queue.watch(first, [&] { firstEnded.set(); });
    const auto secondWatch = queue.watch(second, [&] { secondEnded.set(); });

    ::kill(first, SIGTERM);
    EXPECT_TRUE(firstEnded.waitFor(1));
    // A watch that has fired reads as cancelled, while the one whose process still runs does not.
    EXPECT_TRUE(firstWatch->isCancelled());
    EXPECT_EQ(secondEnded.count(), 0);
    EXPECT_FALSE(secondWatch->isCancelled());

    ::kill(second, SIGKILL);
    EXPECT_TRUE(secondEnded.waitFor(1));
    collect(first);
    collect(second);
    // Counted again after waitpid, since collecting the child must not set off its handler a
    // second time.
    EXPECT_EQ(firstEnded.count(), 1);
}

TEST(ProcessExitQueue, ACancelledOrReleasedWatchStaysSilent) {
    ProcessExitQueue queue("test-exits");
    const pid_t cancelled = sleeper();
    const pid_t released = sleeper();
    const pid_t witness = sleeper();
    std::atomic<int> silent = 0;
    Signal witnessed;
    auto cancelledWatch = queue.watch(cancelled, [&] { ++silent; });
    // Dropping the returned pointer ends the watch, so a caller has to keep it for as long as it
    // wants the call.
    queue.watch(released, [&] { ++silent; }).reset();
    const auto witnessWatch = queue.watch(witness, [&] { witnessed.set(); });
    cancelledWatch->cancel();

    ::kill(cancelled, SIGKILL);
    ::kill(released, SIGKILL);
    collect(cancelled);
    collect(released);
    // Handlers run one at a time in the order the exits arrive: once the witness has run, the
    // two earlier exits were seen and passed over.
    ::kill(witness, SIGKILL);
    EXPECT_TRUE(witnessed.waitFor(1));
    collect(witness);
    EXPECT_EQ(silent.load(), 0);
}

TEST(ProcessExitQueue, RefusesAProcessThatIsGone) {
    ProcessExitQueue queue("test-exits");
    const pid_t child = sleeper();
    ::kill(child, SIGKILL);
    // A killed child keeps its pid as a zombie until it is collected; only after this is there no
    // process left to watch.
    collect(child);
    EXPECT_THROW(queue.watch(child, [] {}), SystemError);
}

TEST(ProcessExitQueue, AWatchOutlivingItsQueueIsHarmless) {
    std::shared_ptr<ProcessExitWatch> watch;
    const pid_t child = sleeper();
    {
        ProcessExitQueue queue("test-exits");
        // The watch outlives the queue, whose end has to mark it cancelled; the later cancel then
        // runs without a queue behind it.
        watch = queue.watch(child, [] {});
    }
    EXPECT_TRUE(watch->isCancelled());
    watch->cancel();
    ::kill(child, SIGKILL);
    collect(child);
}

} // namespace
} // namespace corvane::core
