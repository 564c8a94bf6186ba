#pragma once

namespace corvane::ui::EventLoop {

// Runs the main thread's posted events, queued calls, zero timers and deferred deletions
// until a whole round delivers nothing more. For tests: it never waits for time to pass.
void drain();

} // namespace corvane::ui::EventLoop
