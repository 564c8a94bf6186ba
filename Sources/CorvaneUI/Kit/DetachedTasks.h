#pragma once

#include <chrono>
#include <cstddef>

namespace corvane::ui {

// The end of the tasks that detach() lets run on by themselves (defined beside it, with the task
// slots they cancel).

// How many detached tasks have not returned yet. Main thread only.
std::size_t detachedTasksRunning();

// Ends the detached tasks before the program's application object goes: a task still parked
// then is never resumed, so its frame and everything it holds would never be destroyed. Cancels
// every task slot, so that every token is dead and every sleep wakes at once, and runs the event
// loop until every detached task has returned or `patience` has passed (work on other threads may
// still have to hand its answer back). Call it once the windows and models are gone, so that
// what they closed on their way out reaches the tasks waiting on it. Answers how many are left.
std::size_t endDetachedTasks(std::chrono::nanoseconds patience);

} // namespace corvane::ui
